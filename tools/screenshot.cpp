// screenshot: the pictures of CONFNODO's screens for the manual, drawn by its own
// dialogs on the headless screen and written as SVG, one file a screen.
//
//   screenshot OUT_DIR
//
// Run in a directory that holds a sample VRKNODE1.IMG and the help file hlp/esempio
// (tools/pictures.sh sets one up). Keys are typed by a script, one at each wait for a
// key, and a picture is taken at the waits the script names; each picture must show
// its text, so that a change of the dialogs is told instead of drawn wrong.
// Status 0 when every picture was written, 1 otherwise.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "confnodo/dialogs.h"
#include "confnodo/imagefile.h"
#include "confnodo/nodeconfig.h"
#include "forms/commands.h"
#include "forms/form.h"
#include "platform/console/cp437.h"
#include "platform/pc/headless.h"
#include "platform/pc/screenbuffer.h"
#include "platform/terminal/palette.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/screenstack.h"

namespace {

// The PC's colour as SVG gives it: #rrggbb.
std::string Colour(int pc) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(terminal::PcRgb(pc)));
  return text;
}
constexpr int Black = 0;
constexpr int Grey = 7;
constexpr int White = 15;

// A cell in px. A monospace font of 16.6 px advances 10 px a glyph (the text's length
// is fitted to the cells too, where the viewer honours it), and its line-drawing
// glyphs reach from one row to the next.
constexpr int CellWidth = 10;
constexpr int CellHeight = 19;
constexpr int Baseline = 15;  // below the cell's top

// What a cell shows: palette indices and the blink bit (attribute bit 7).
struct Look {
  int foreground;
  int background;
  bool blink;
};

// On the monochrome screen as the presenter shows it: reverse video black on grey,
// other text grey or bright white on black.
Look CellLook(std::uint8_t attribute, bool monochrome) {
  const bool blink = (attribute & 0x80) != 0;
  if (!monochrome) return {attribute & 0x0F, (attribute >> 4) & 0x07, blink};
  const terminal::MonochromeLook look = terminal::MonochromeCell(attribute);
  if (look.blank) return {Black, Black, blink};
  if (look.reverse) return {Black, Grey, blink};
  return {look.bright ? White : Grey, Black, blink};
}

bool Blank(std::uint8_t character, const Look& look) {
  return character == ' ' || character == 0 || character == 0xFF || look.foreground == look.background;
}

std::string Escaped(std::uint8_t character) {
  switch (character) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return Cp437GlyphUtf8(character);
  }
}

// The screen as SVG: one rectangle for each run of cells with the same background
// (stretched down over the rows below while they have the very same run), one text
// element for each run of glyphs with the same colour (blanks join any run).
std::string ScreenSvg() {
  const bool monochrome = CurrentTextMode() == 7;
  struct Rect {
    int column, row, width, height, colour;
  };
  std::vector<Rect> rects;
  std::vector<std::size_t> open;  // the rects that reach the row above
  std::string texts;
  bool blinks = false;
  for (int row = 1; row <= ScreenRows; ++row) {
    std::vector<std::size_t> reaching;
    for (int column = 1; column <= ScreenColumns;) {
      int colour = CellLook(headless::AttrAt(column, row), monochrome).background;
      int end = column;
      while (end <= ScreenColumns && CellLook(headless::AttrAt(end, row), monochrome).background == colour) ++end;
      if (colour != Black) {
        std::size_t found = rects.size();
        for (std::size_t i : open) {
          const Rect& r = rects[i];
          if (r.column == column && r.width == end - column && r.colour == colour) found = i;
        }
        if (found == rects.size()) rects.push_back({column, row, end - column, 0, colour});
        ++rects[found].height;
        reaching.push_back(found);
      }
      column = end;
    }
    open = reaching;

    for (int column = 1; column <= ScreenColumns;) {
      Look look = CellLook(headless::AttrAt(column, row), monochrome);
      if (Blank(headless::CharAt(column, row), look)) {
        ++column;
        continue;
      }
      std::string glyphs;
      int last = column - 1;  // the run's last glyph so far
      for (int c = column; c <= ScreenColumns; ++c) {
        std::uint8_t character = headless::CharAt(c, row);
        Look other = CellLook(headless::AttrAt(c, row), monochrome);
        if (Blank(character, other)) continue;
        if (other.foreground != look.foreground || other.blink != look.blink) break;
        glyphs += std::string(static_cast<std::size_t>(c - last - 1), ' ') + Escaped(character);
        last = c;
      }
      blinks = blinks || look.blink;
      const int length = last - column + 1;
      texts += "<text x=\"" + std::to_string((column - 1) * CellWidth) + "\" y=\"" +
               std::to_string((row - 1) * CellHeight + Baseline) + "\"" +
               (length > 1 ? " textLength=\"" + std::to_string(length * CellWidth) +
                                 "\" lengthAdjust=\"spacingAndGlyphs\""
                           : "") +
               " fill=\"" + Colour(look.foreground) + "\"" + (look.blink ? " class=\"blink\"" : "") + ">" +
               glyphs + "</text>\n";
      column = last + 1;
    }
  }

  const std::string width = std::to_string(ScreenColumns * CellWidth);
  const std::string height = std::to_string(ScreenRows * CellHeight);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
                    "\" viewBox=\"0 0 " + width + " " + height +
                    "\" font-family=\"DejaVu Sans Mono, Liberation Mono, Consolas, monospace\" font-size=\"16.6\" "
                    "xml:space=\"preserve\">\n";
  if (blinks) svg += "<style>.blink{animation:blink 1s steps(1) infinite}@keyframes blink{50%{opacity:0}}</style>\n";
  svg += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" + Colour(Black) + "\"/>\n";
  for (const Rect& r : rects) {
    svg += "<rect x=\"" + std::to_string((r.column - 1) * CellWidth) + "\" y=\"" +
           std::to_string((r.row - 1) * CellHeight) + "\" width=\"" + std::to_string(r.width * CellWidth) +
           "\" height=\"" + std::to_string(r.height * CellHeight) + "\" fill=\"" + Colour(r.colour) + "\"/>\n";
  }
  return svg + texts + "</svg>\n";
}

// One step of a script: a key to type, a picture to take at this wait, or the help
// topic to set for the help key that follows (the dialogs' fields name none).
struct Step {
  enum Kind { Key, Extended, Picture, Topic } kind;
  std::uint8_t code = 0;
  std::string name;   // the picture's file name without .svg, or the topic
  std::string shows;  // text (UTF-8) the picture's screen must show
};

Step Type(std::uint8_t code) { return {Step::Key, code, "", ""}; }
Step F(int n) { return {Step::Extended, static_cast<std::uint8_t>(58 + n), "", ""}; }
Step Picture(std::string name, std::string shows) { return {Step::Picture, 0, std::move(name), std::move(shows)}; }
Step HelpFor(std::string topic) { return {Step::Topic, 0, std::move(topic), ""}; }
void AddText(std::vector<Step>& steps, std::string_view text) {
  for (char c : text) steps.push_back(Type(static_cast<std::uint8_t>(c)));
}
constexpr std::uint8_t Tab = 9, Enter = 13, HelpKey = '|';
constexpr int KissText = 8;  // a port's KISS text, counted from 0, in the grid's Tab order

// Tab from the grid's first field to the KISS text of port p (1..4), type the value.
void SetKiss(std::vector<Step>& steps, int port, std::string_view value, int& field) {
  int target = (port - 1) * PortTextCount + KissText;
  for (; field < target; ++field) steps.push_back(Type(Tab));
  AddText(steps, value);
  steps.push_back(Type(Enter));
  ++field;
}

bool Shows(std::string_view text) {
  for (int row = 1; row <= ScreenRows; ++row)
    if (headless::RowUtf8(row).find(text) != std::string::npos) return true;
  return false;
}

// Runs the dialogs in text mode `mode` with the script; false (said why) when the
// script and the screens part ways.
bool Take(int mode, const std::vector<Step>& steps, const std::string& outDir) {
  ImageFile image;
  if (OpenImage(image, "VRKNODE1.IMG", ImageAccess::Read) != ImageOpen::Opened || !LoadConfig(image)) {
    std::fprintf(stderr, "screenshot: no sample image VRKNODE1.IMG to load here\n");
    return false;
  }
  CloseImage(image);  // each run starts from the image, not from what the last one typed
  headless::Reset();
  SwitchTextMode(mode);
  OpenForms.Init();
  ScreenStack.Init();
  DetectDisplay();
  LastCommand = CmdNone;
  HelpTopic = "";
  std::size_t next = 0;
  bool good = true;
  headless::SetExhaustedHandler([&] {
    for (; next < steps.size(); ++next) {
      const Step& s = steps[next];
      if (s.kind == Step::Topic) {
        HelpTopic = s.name;
      } else if (s.kind == Step::Picture) {
        if (!Shows(s.shows)) {
          std::fprintf(stderr, "screenshot: %s: the screen does not show \"%s\":\n%s\n", s.name.c_str(),
                       s.shows.c_str(), headless::Screen().c_str());
          good = false;
        }
        std::ofstream file(outDir + "/" + s.name + ".svg", std::ios::binary | std::ios::trunc);
        file << ScreenSvg();
        if (!file.flush()) {
          std::fprintf(stderr, "screenshot: %s/%s.svg cannot be written\n", outDir.c_str(), s.name.c_str());
          good = false;
        }
      } else {
        if (s.kind == Step::Key) headless::AddKey(s.code);
        if (s.kind == Step::Extended) headless::AddExtended(s.code);
        ++next;
        return;
      }
    }
    std::fprintf(stderr, "screenshot: the dialogs want more keys than the script has:\n%s\n",
                 headless::Screen().c_str());
    std::exit(1);
  });
  EditConfig();
  headless::SetExhaustedHandler({});
  if (next != steps.size()) {
    std::fprintf(stderr, "screenshot: the dialogs ended with %zu steps of the script left\n", steps.size() - next);
    return false;
  }
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot OUT_DIR   (in a directory with VRKNODE1.IMG and hlp/esempio)\n");
    return 2;
  }
  const std::string outDir = argv[1];

  // The four screens in order, with a message box: port 1 put in KISS, then port 3.
  std::vector<Step> screens = {Picture("identity", "Call"), F(7), Picture("portgrid", "KissMode")};
  int field = 0;
  SetKiss(screens, 1, "SI", field);
  screens.push_back(F(7));
  screens.push_back(Picture("messagebox", "Le porte in KISS possono essere solo la 3 o la 4"));
  screens.push_back(Type(Enter));  // closes the box; the grid starts again on its first field
  field = 0;
  SetKiss(screens, 1, "NO", field);
  SetKiss(screens, 3, "SI", field);
  screens.push_back(F(7));
  AddText(screens, "IR3AB");
  screens.push_back(Type(Tab));
  AddText(screens, "IW1QRP");
  screens.push_back(Type(Tab));
  screens.push_back(Picture("transparent", "IW1QRP"));
  screens.push_back(F(7));
  screens.push_back(Picture("question", "Non aggiorna"));
  screens.push_back(F(8));

  // A help page of the example help file, then the key where no topic is named.
  const std::vector<Step> help = {HelpFor("esempio"), Type(HelpKey), Picture("helppage", "Schermo di aiuto"),
                                  Type(Enter),        HelpFor(""),   Type(HelpKey),
                                  Picture("nohelp", "Aiuto non disponibile"),
                                  Type(Enter),        F(7),          F(1)};

  const std::vector<Step> monochrome = {F(7), Picture("monochrome", "KissMode"), F(1)};

  constexpr int ColourMode = 3, MonochromeMode = 7;
  bool good = Take(ColourMode, screens, outDir);
  good = Take(ColourMode, help, outDir) && good;
  good = Take(MonochromeMode, monochrome, outDir) && good;
  return good ? 0 : 1;
}
