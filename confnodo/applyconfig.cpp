#include "confnodo/applyconfig.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "confnodo/exitstatus.h"
#include "confnodo/gridchecks.h"
#include "confnodo/jsonconfig.h"
#include "confnodo/settings.h"
#include "platform/console/ioerror.h"
#include "platform/console/text.h"
#include "platform/console/errorreason.h"

namespace {

std::string_view Trimmed(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A value beginning with a blank or a quote is shown in quotes: read back, it is the
// same value.
std::string Quoted(const std::string& value) {
  if (!value.empty() && (value[0] == ' ' || value[0] == '"')) return '"' + value + '"';
  return value;
}

// A value as a line of --show (or of what changed) holds it: in quotes when it begins
// with a blank or a quote or holds a control character (an image can hold any byte),
// and inside the quotes each control as \xHH and a backslash as \\, so that it stays
// on its line, cannot drive the terminal, and reads back as the same value.
std::string Written(const std::string& value) {
  if (Quoted(value) == value && std::none_of(value.begin(), value.end(), IsControl)) return value;
  constexpr char Hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(c))
      out += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 0x0F];
    else
      out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return out + '"';
}

// In the lines of what changes an empty value is seen as "".
std::string Changed(const std::string& value) { return value.empty() ? "\"\"" : Written(value); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value inside its quotes, with \xHH and \\ read back; a backslash before
// anything else is a backslash.
std::string Unquoted(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x' && HexDigit(value[i + 2]) >= 0 &&
               HexDigit(value[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(value[i + 2]) * 16 + HexDigit(value[i + 3]));
      i += 3;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::vector<std::string> ShownValues() {
  std::vector<std::string> values;
  for (const Setting& s : Settings()) values.push_back(ShownValue(s));
  return values;
}

// The image up to the end of its block in a file in memory, where the store of F2
// can be tried out and read back without touching the image. -1, with errno in
// `error`, when the file in memory cannot be made or written (a file size limit
// below the block's end holds for it too).
int BlockInMemory(ImageFile& image, int& error) {
  ImageFile copy;
  copy.fd = ::memfd_create("VRKNODE1.IMG", MFD_CLOEXEC);
  error = errno;
  if (copy.fd < 0) return -1;
  std::string block(BlockEnd, '\0');
  constexpr auto Count = static_cast<std::uint16_t>(BlockEnd);  // the block ends below 64 KiB
  ReadAt(image, block.data(), Count, 0);
  if (image.failed) IoErrorExit(image.name, image.error);
  WriteAt(copy, block.data(), Count, 0);
  if (!copy.failed) return copy.fd;
  error = copy.error;
  ::close(copy.fd);
  return -1;
}

// What the image would hold after the store: stored into the copy and loaded back,
// so that every byte rule of the store shows (a speed in steps of 1600). False, with
// errno in `error`, when the trial could not be made.
bool ValuesAfterStore(ImageFile& image, std::vector<std::string>& values, int& error) {
  ImageFile copy;
  copy.fd = BlockInMemory(image, error);
  if (copy.fd < 0) return false;
  copy.name = image.name;
  const bool tried = StoreConfig(copy) && LoadConfig(copy);
  error = copy.error;
  ::close(copy.fd);
  if (tried) values = ShownValues();
  return tried;
}

}  // namespace

std::string ChangeLine(const ValueChange& change) {
  return change.setting->name + ": " + Changed(change.before) + " -> " + Changed(change.after);
}

ConsoleLine& UnknownName(ConsoleLine& line, std::string_view name) {
  line.Text("nome sconosciuto: ").Name(name);
  const std::vector<std::string> nearest = NearestNames(name);
  for (std::size_t i = 0; i < nearest.size(); ++i)
    line.Text(i == 0 ? "; forse " : i + 1 == nearest.size() ? " o " : ", ").Name(nearest[i]);
  if (!nearest.empty()) line.Text("?");
  return line;
}

ConsoleLine ErrorLine() { return ConsoleLine().Text("CONFNODO: "); }

void AddAssignment(AssignmentList& list, std::string_view text, const std::string& file, int line) {
  std::size_t eq = text.find('=');
  Assignment a{std::string(Trimmed(text.substr(0, eq))), {}, file, line, eq == std::string_view::npos, {}, list.layer};
  if (!a.noValue) a.value = Unquoted(Trimmed(text.substr(eq + 1)));
  list.assignments.push_back(std::move(a));
}

void AddAssignmentLines(AssignmentList& list, std::string_view text, const std::string& fileName) {
  // The byte-order mark some editors put before the first line of a UTF-8 file.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (int number = 1; !text.empty(); ++number) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view content = Trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    AddAssignment(list, line, fileName, number);
  }
}

void AddApplyInput(AssignmentList& list, std::string_view text, const std::string& fileName) {
  if (IsJsonInput(text)) AddJsonAssignments(list, text, fileName);
  else AddAssignmentLines(list, text, fileName);
}

std::string ShowConfig() {
  std::string out;
  for (const Setting& s : Settings()) {
    if (!s.group.empty()) out += "# " + std::string(s.group) + "\n";
    out += ShowLine(s) + "\n";
  }
  return out;
}

std::string ShowLine(const Setting& setting) {
  const std::string value = WrittenValue(setting);
  return setting.name + (value.empty() ? " =" : " = " + value);
}

std::string WrittenValue(const Setting& setting) { return Written(ShownValue(setting)); }

ApplyReport ApplyAssignments(ImageFile& image, const AssignmentList& list, bool dryRun) {
  ApplyReport report;
  const std::vector<std::string> before = ShownValues();

  // A line that names the place, the setting and the value as the user gave them.
  auto said = [](const Assignment& a) {
    ConsoleLine line = ErrorLine();
    if (!a.file.empty()) line.Name(a.file).Text(":" + std::to_string(a.line) + ": ");
    return line;
  };
  // The place, the setting and the value as given, before why it is refused.
  auto given = [&](const Assignment& a) { return said(a).Name(a.name).Text(" = ").Name(Quoted(a.value)).Text(": "); };
  auto refuse = [&](ConsoleLine line, int status) {
    report.errors.push_back(std::move(line));
    if (report.status != StatusWrongUsage) report.status = status;
  };
  for (const ConsoleLine& line : list.malformed) refuse(line, StatusWrongUsage);
  report.usageHint = !list.malformed.empty();
  // Where each setting was first given in the layer at hand: a second value there
  // would silently undo the first.
  std::vector<const Assignment*> first(Settings().size(), nullptr);
  // The last value given to each setting: the one that counts.
  std::vector<const Assignment*> last(Settings().size(), nullptr);
  int layer = list.assignments.empty() ? 0 : list.assignments.front().layer;
  for (const Assignment& a : list.assignments) {
    if (a.layer != layer) {
      layer = a.layer;
      std::fill(first.begin(), first.end(), nullptr);
    }
    if (a.noValue) {
      refuse(said(a).Text("manca il valore (NOME=VALORE): ").Name(a.name), StatusWrongUsage);
      report.usageHint = true;
      continue;
    }
    const Setting* setting = FindSetting(a.name);
    if (setting == nullptr) {
      ConsoleLine line = said(a);
      refuse(UnknownName(line, a.name), StatusWrongUsage);
      continue;
    }
    const auto index = static_cast<std::size_t>(setting - Settings().data());
    const Assignment*& earlier = first[index];
    if (earlier != nullptr) {
      ConsoleLine line = said(a).Name(a.name);
      if (a.file.empty()) line.Text(": nome dato due volte");
      else line.Text(": nome gi\x85 dato alla riga " + std::to_string(earlier->line));
      refuse(line, StatusRefused);
      continue;
    }
    earlier = &a;
    last[index] = &a;
    if (!a.refusal.empty()) {
      refuse(given(a).Text(a.refusal), StatusRefused);
      continue;
    }
    bool exact = false;
    // A flag's word read as typed: "SÌ" has no code page 437 of its own.
    const std::string value =
        Utf8ToCp437(setting->shown == Setting::Shown::Flag ? FlagWord(a.value) : a.value, exact);
    if (!exact) {
      refuse(given(a).Text(IsUtf8(a.value) ? "contiene un carattere che non esiste in code page 437" : "non \x8A testo UTF-8"),
             StatusRefused);
      continue;
    }
    Taken taken = TakeValue(*setting, value);
    if (taken.refused) refuse(given(a).Text(taken.why), StatusRefused);
  }
  // The first transparent call that ends with a new value, as its last assignment gave it.
  std::optional<ConsoleLine> transparentChanged;
  for (std::size_t i = 0; i < Settings().size() && !transparentChanged; ++i) {
    const Assignment* a = last[i];
    if (a != nullptr && Settings()[i].place == Setting::Place::TransparentCall && ShownValue(Settings()[i]) != before[i])
      transparentChanged = given(*a);
  }
  if (report.status != StatusDone) return report;

  // The checks the dialogs make before they let the sysop go on.
  GridCheck check = CheckPortGrid(EditTexts.PortTexts);
  for (const GridFinding& finding : check.findings) report.errors.push_back(ErrorLine().Text(finding.message));
  if (transparentChanged && !AsksTransparentCalls(check.kissPorts))
    report.errors.push_back(
        transparentChanged->Text("le calls trasparenti si impostano solo con una porta in KISS (la 3 o la 4)"));
  if (!report.errors.empty()) {
    report.status = StatusRefused;
    return report;
  }

  std::vector<std::string> after;
  if (int error = 0; !ValuesAfterStore(image, after, error)) {
    // Nothing was written: the store would have met the same failure.
    report.errors.push_back(ErrorLine()
                                .Text("prova della scrittura di ")
                                .Name(image.name)
                                .Text(" in memoria non riuscita: " + ErrorReason(error)));
    report.status = IoErrorStatus;
    return report;
  }
  const std::vector<Setting>& settings = Settings();
  for (std::size_t i = 0; i < settings.size(); ++i)
    if (before[i] != after[i]) report.changes.push_back({&settings[i], before[i], after[i]});
  if (dryRun || report.changes.empty()) return report;
  // The texts are now those loaded back from the copy, which store the same bytes.
  report.store = StoreIntoImage(image);
  return report;
}
