#include "confnodo/commandline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "confnodo/applyconfig.h"
#include "confnodo/configcheck.h"
#include "confnodo/exitstatus.h"
#include "confnodo/jsonconfig.h"
#include "confnodo/nodeconfig.h"
#include "confnodo/settings.h"
#include "platform/console/exitsteps.h"
#include "platform/console/helpversion.h"
#include "platform/console/ioerror.h"
#include "platform/console/links.h"
#include "platform/console/text.h"
#include "platform/console/errorreason.h"

namespace {

constexpr std::string_view UsageLine =
    "Uso: confnodo [--image FILE] [--show [NAME...] | --get NAME... | [--apply FILE|-]... [--set NAME=VALUE...]"
    " | --check] [--json] [--dry-run] [--backup[=CONTROL]] [--suffix SUFFIX]; vedere confnodo --help";

constexpr std::string_view OneMode = "una sola tra --show, --get, --check e --set o --apply (che vanno insieme)";

constexpr const char* Usage =
    "Usage: confnodo [--image FILE] [BACKUP]\n"
    "       confnodo --show [NAME...] [--json] [--image FILE]\n"
    "       confnodo --get NAME... [--json] [--image FILE]\n"
    "       confnodo --set NAME=VALUE... [--image FILE] [--json] [--dry-run] [BACKUP]\n"
    "       confnodo --apply FILE|-... [--set NAME=VALUE...] [--image FILE] [--json]\n"
    "                [--dry-run] [BACKUP]\n"
    "       confnodo --check [--image FILE]\n"
    "       where BACKUP is --backup[=CONTROL] and --suffix SUFFIX\n"
    "Without options, the full-screen editor of the configuration block in the node\n"
    "image. --show prints the configuration, one \"name = value\" line each (the\n"
    "lines of the names given, in that order, when some are); --get prints the\n"
    "values of the names given, one a line, in that order; with --json either\n"
    "prints one JSON object (numbers as numbers, SI/NO as true/false). --set and\n"
    "--apply (lines like those of --show, or that JSON object; - for standard\n"
    "input) take each value as its field in the forms would, refuse a number its\n"
    "place in the image cannot hold, run the checks of the port grid and write the\n"
    "image only when everything passes. --apply may come more than once: the files\n"
    "apply in order, a later one's value winning, then the values of --set; a name\n"
    "given twice in one file or one --set is refused. A flag takes SI/NO, yes/no,\n"
    "true/false, on/off or 1/0, in any case. An unknown name is told the nearest\n"
    "names. --dry-run writes nothing and tells by its status whether anything\n"
    "would change. With --json, --set and --apply print one object instead of the\n"
    "change lines:\n"
    "{\"changed\": BOOL, \"changes\": {NAME: {\"old\": VALUE, \"new\": VALUE}}}. These\n"
    "never use the terminal. What they print and read is UTF-8 whatever the locale\n"
    "(control characters as \\xHH); messages are in the locale's character set\n"
    "(UTF-8 where it is C, POSIX or unset).\n"
    "--backup keeps the image as it was before a store that changes it, named as\n"
    "cp, mv and install name their backups, by CONTROL (else VERSION_CONTROL, else\n"
    "existing): none or off, no backup; numbered or t, VRKNODE1.IMG.~N~, N one more\n"
    "than the highest there; existing or nil, numbered where numbered backups are\n"
    "there, else simple; simple or never, the image's name with SUFFIX (--suffix,\n"
    "else SIMPLE_BACKUP_SUFFIX, else ~: VRKNODE1.IMG~), replaced whole like the\n"
    "image. --suffix alone asks for a backup as --backup does.\n"
    "--check says whether the image holds a configuration the editor could have\n"
    "stored, one \"name = value: why\" line for each finding (status 1 if any).\n"
    "-- ends the options; an option given twice must have the same value.\n"
    "Names: call alias key1..key5 cpu_speed transparent1..transparent4\n"
    "and, for each port N (1-4), portN.clock .baud .txdelay .txdecay .txinfradelay\n"
    "  .txrandommin .txrandommax .ignoredcd .kiss .frack .watchdog .maxframe\n"
    "\n"
    "Files: VRKNODE1.IMG in the current directory, or the image --image names\n"
    "(locked against other writers while in use, not against --show; a store\n"
    "writes a whole new image beside it and renames it over, so its directory\n"
    "must allow making a file); the editor's help pages hlp/ and screen dumps\n"
    "Schermo.NNN in the current directory. No node image at hand:\n"
    "kobrax-mkimage VRKNODE1.IMG writes a sample one to try the editor on.\n"
    "\n"
    "Exit status:\n"
    "  0   done; --dry-run: the image already holds every value; the editor: every\n"
    "      orderly end\n"
    "  1   a value refused or a check failed, nothing written; --check: a finding;\n"
    "      the editor: not in a terminal\n"
    "  2   a wrong command line (unknown option or name, a missing value)\n"
    "  3   --dry-run: something would be written (each change listed)\n"
    "  65  the image is too short to hold the configuration\n"
    "  66  the image cannot be opened (missing; read-only for --set and --apply)\n"
    "  71  memory ran out\n"
    "  74  an I/O error (reported on standard error); --set and --apply: also a\n"
    "      stored image whose change lines could not be written (the message says so)\n"
    "  75  another session holds the image\n"
    "  128+n  ended by signal n: nothing written when it came before the store\n"
    "      began; one during the store waits until the image and its change lines\n"
    "      are written\n"
    "\n"
    "confnodo --help shows this text, confnodo --version the version.\n";

constexpr std::size_t MaxApplyFile = 1 << 20;  // far more than any configuration

void Error(const ConsoleLine& line) { ConsoleWriteErrorLine(line); }
// Puts the program's name before the text. The overload above prints its line as it is, so its
// callers begin theirs with ErrorLine().
void Error(std::string_view cp437) { Error(ErrorLine().Text(cp437)); }

// Called alone when the reasons have already been printed, as after the unknown names of --get;
// the overload below prints its single reason first.
int WrongUsage() {
  ConsoleWriteErrorLine(ConsoleLine().Text(UsageLine));
  return StatusWrongUsage;
}

int WrongUsage(const ConsoleLine& why) {
  Error(why);
  return WrongUsage();
}

// The name of an --apply input in messages.
std::string InputName(const std::string& file) { return file == "-" ? "standard input" : file; }

// The whole of an --apply file, or of standard input for "-".
std::string ReadApplyFile(const std::string& name, bool& tooLong) {
  const bool standardInput = name == "-";
  const std::string shown = InputName(name);
  // Its links followed as the image's are: another user's could have root apply a
  // file only root may read into an image that user may read.
  int error = 0;
  int fd = standardInput ? STDIN_FILENO : OpenFollowingTheRule(name, O_RDONLY, error);
  if (fd < 0) IoErrorExit(shown.c_str(), error);
  std::string text;
  char buffer[65536];
  tooLong = false;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) IoErrorExit(shown.c_str(), errno);
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > MaxApplyFile) {
      tooLong = true;
      break;
    }
  }
  if (!standardInput && ::close(fd) != 0) IoErrorExit(shown.c_str(), errno);
  return text;
}

// --show and --get: what a script reads, in UTF-8 whatever the locale.
int Show(const CommandLine& cl) {
  std::vector<const Setting*> shown;
  if (cl.names.empty()) {
    for (const Setting& s : Settings()) shown.push_back(&s);
  } else {
    std::vector<ConsoleLine> unknown;
    for (const std::string& name : cl.names) {
      const Setting* s = FindSetting(name);
      if (s == nullptr) {
        ConsoleLine line = ErrorLine();
        unknown.push_back(UnknownName(line, name));
      }
      shown.push_back(s);
    }
    if (!unknown.empty()) {
      ConsoleWriteErrorLines(unknown);
      return StatusWrongUsage;
    }
  }
  if (cl.json) {
    WriteBytes(JsonConfig(shown));
  } else if (cl.names.empty()) {
    WriteUtf8(ShowConfig());
  } else {
    // --show NAME...: their lines of --show; --get: the values alone.
    const bool lines = cl.mode == CommandLine::Mode::Show;
    std::string out;
    for (const Setting* s : shown) out += (lines ? ShowLine(*s) : WrittenValue(*s)) + "\n";
    WriteUtf8(out);
  }
  return StatusDone;
}

// --check: a line for each finding, in UTF-8 as --show writes.
int Check() {
  std::string out;
  for (const std::string& line : CheckConfig()) out += line + "\n";
  WriteUtf8(out);
  // The text doubles as the verdict: a finding adds at least its line end, so an empty text means
  // that there was none.
  return out.empty() ? StatusDone : StatusRefused;
}

int Run(const CommandLine& cl, ImageFile& image, const std::vector<std::string>& applyTexts) {
  if (cl.mode == CommandLine::Mode::Show || cl.mode == CommandLine::Mode::Get) return Show(cl);
  if (cl.mode == CommandLine::Mode::Check) return Check();
  // One layer for each file, in order, and the assignments of --set after them all.
  AssignmentList list;
  for (std::size_t i = 0; i < cl.applyFiles.size(); ++i, ++list.layer)
    AddApplyInput(list, applyTexts[i], InputName(cl.applyFiles[i]));
  for (const std::string& a : cl.assignments) AddAssignment(list, a, "");
  ApplyReport report = ApplyAssignments(image, list, cl.dryRun);
  ConsoleWriteErrorLines(report.errors);
  if (report.status == StatusWrongUsage) return report.usageHint ? WrongUsage() : StatusWrongUsage;
  if (report.status != StatusDone) {
    Error("nulla \x8A stato scritto");
    return report.status;
  }
  if (report.store == ImageStore::Replaced) {
    Error(ErrorLine().Name(cl.image).Text(" cambiato o sostituito da un altro programma: non aggiornato"));
    return IoErrorStatus;
  }
  if (report.store == ImageStore::NotMade) {
    // The backup's, not the image's: a store without --backup may well land.
    Error(ErrorLine().Text("Backup di ").Name(cl.image).Text(" non riuscito: " + ErrorReason(image.error) +
                                                              "; il file \x8A rimasto com'era"));
    return IoErrorStatus;
  }
  if (report.store == ImageStore::Torn) {
    // Neither the old configuration nor the new one: the same store again mends it.
    Error(ErrorLine().Text("Scrittura di ").Name(cl.image).Text(" a met\x85: " + ErrorReason(image.error) +
                                                                 "; l'immagine pu\x95 essere in parte aggiornata: "
                                                                 "ripetere la scrittura"));
    return IoErrorStatus;
  }
  if (report.store == ImageStore::Failed) {
    Error(ErrorLine().Text("Scrittura di ").Name(cl.image).Text(" non riuscita: " + ErrorReason(image.error) +
                                                                 "; il file \x8A rimasto com'era"));
    return IoErrorStatus;
  }
  std::string out;
  if (cl.json) {
    out = JsonChangeReport(report.changes);
  } else {
    for (const ValueChange& c : report.changes) out += ChangeLine(c) + "\n";
  }
  if (int error = 0; !(cl.json ? WriteBytes(out, error) : WriteUtf8(out, error))) {
    // A script must not take a stored image for one left as it was.
    Error(ErrorLine().Name(cl.image).Text(report.store ? " aggiornato" : " non modificato").Text(
        ", ma l'elenco delle modifiche non \x8A stato scritto: " + ErrorReason(error)));
    return IoErrorStatus;
  }
  if (report.store == ImageStore::NotOnDisk) {
    // The changes above may be in the image: a flush that failed proves nothing either way.
    Error(ErrorLine().Text("Scrittura di ").Name(cl.image).Text(" non confermata dal disco: " + ErrorReason(image.error) +
                                                                 "; l'immagine pu\x95 essere aggiornata, ma non \x8A "
                                                                 "certo che sia sul disco"));
    return IoErrorStatus;
  }
  // A check of drift: whether the image already holds every value.
  return cl.dryRun && !report.changes.empty() ? StatusWouldChange : StatusDone;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  bool modeGiven = false, imageGiven = false, setGiven = false;
  bool backupAsked = false, controlGiven = false, suffixGiven = false;
  std::string control, suffix;
  std::vector<std::string> operands;  // the arguments that are no options, in order
  auto wrong = [&](std::string why, std::string argument = {}) {
    cl.mode = CommandLine::Mode::Wrong;
    cl.error = std::move(why);
    cl.errorArgument = std::move(argument);
    return cl;
  };
  // A mode may be named again (--set a=1 --set b=2), never joined by another but for
  // --set after --apply files, which is --apply's.
  auto setMode = [&](CommandLine::Mode mode) {
    const auto writes = [](CommandLine::Mode m) { return m == CommandLine::Mode::Set || m == CommandLine::Mode::Apply; };
    if (modeGiven && cl.mode != mode && !(writes(cl.mode) && writes(mode))) return false;
    if (!modeGiven || mode == CommandLine::Mode::Apply) cl.mode = mode;
    modeGiven = true;
    return true;
  };
  // An option with a value may come again only with the same value: which one was
  // meant cannot be told.
  auto once = [](std::string& slot, bool& given, const std::string& value) {
    if (given && slot != value) return false;
    slot = value;
    given = true;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      operands.insert(operands.end(), argv + i + 1, argv + argc);
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    std::string value;
    bool attached = false;
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      value = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
      attached = true;
    }
    auto takeValue = [&]() -> bool {
      if (attached) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      cl.mode = CommandLine::Mode::Help;
      return cl;
    } else if (a == "--version") {
      cl.mode = CommandLine::Mode::Version;
      return cl;
    } else if (a == "--image") {
      if (!takeValue() || value.empty()) return wrong("--image senza il nome dell'immagine");
      if (!once(cl.image, imageGiven, value)) return wrong("--image data due volte, con due nomi diversi");
    } else if (a == "--apply") {
      if (!setMode(CommandLine::Mode::Apply)) return wrong(std::string(OneMode));
      if (!takeValue() || value.empty()) return wrong("--apply senza il nome del file (o -)");
      // Standard input is read once: what a second - would give is already gone.
      if (value == "-" && std::find(cl.applyFiles.begin(), cl.applyFiles.end(), "-") != cl.applyFiles.end())
        return wrong("--apply - data due volte: lo standard input si legge una volta sola");
      cl.applyFiles.push_back(value);
    } else if (a == "--backup") {
      // Its word only attached (--backup=numbered), as the GNU tools take it; one after
      // it would be taken for an assignment or a name, and is told how to join it.
      if (!attached && i + 1 < argc && BackupControlNamed(argv[i + 1]))
        return wrong("il tipo di copia va unito con =: --backup=", argv[i + 1]);
      if (attached && !once(control, controlGiven, value)) return wrong("--backup data due volte, con due tipi diversi");
      backupAsked = true;
    } else if (a == "--suffix") {
      if (!takeValue()) return wrong("--suffix senza il suffisso");
      if (!once(suffix, suffixGiven, value)) return wrong("--suffix data due volte, con due suffissi diversi");
    } else if (a == "--set" || a == "--get") {
      if (!setMode(a == "--set" ? CommandLine::Mode::Set : CommandLine::Mode::Get)) return wrong(std::string(OneMode));
      setGiven = setGiven || a == "--set";
      if (attached) operands.push_back(value);
    } else if (attached) {
      return wrong("opzione sconosciuta: ", argv[i]);  // the options below take no value
    } else if (a == "--show" || a == "--check") {
      if (!setMode(a == "--show" ? CommandLine::Mode::Show : CommandLine::Mode::Check)) return wrong(std::string(OneMode));
    } else if (a == "--dry-run") {
      cl.dryRun = true;
    } else if (a == "--json") {
      cl.json = true;
    } else {
      return wrong("opzione sconosciuta: ", argv[i]);
    }
  }
  // The arguments that are no options are the assignments of --set or the names of
  // --get or --show, wherever they stand.
  if (setGiven) {
    cl.assignments = std::move(operands);
    if (cl.assignments.empty()) return wrong("--set senza NOME=VALORE");
  } else if (cl.mode == CommandLine::Mode::Get || cl.mode == CommandLine::Mode::Show) {
    cl.names = std::move(operands);
    if (cl.names.empty() && cl.mode == CommandLine::Mode::Get) return wrong("--get senza NOME");
  } else if (!operands.empty()) {
    return wrong("argomento inatteso: ", operands.front());
  }
  if (cl.dryRun && cl.mode != CommandLine::Mode::Set && cl.mode != CommandLine::Mode::Apply)
    return wrong("--dry-run va con --set o --apply");
  const BackupChoice backup = ChooseBackup(backupAsked, controlGiven ? control.c_str() : nullptr,
                                          suffixGiven ? suffix.c_str() : nullptr, std::getenv("VERSION_CONTROL"),
                                          std::getenv("SIMPLE_BACKUP_SUFFIX"));
  if (!backup.error.empty()) return wrong(backup.error);
  if ((backupAsked || suffixGiven) &&
      (cl.mode == CommandLine::Mode::Show || cl.mode == CommandLine::Mode::Get || cl.mode == CommandLine::Mode::Check))
    return wrong("--backup e --suffix vanno con --set, --apply o l'editor");
  if (backup.control != BackupControl::None) cl.backup = backup.control;
  cl.suffix = backup.suffix;
  if (cl.json && (cl.mode == CommandLine::Mode::Check || cl.mode == CommandLine::Mode::Editor))
    return wrong("--json va con --show, --get, --set o --apply");
  return cl;
}

void ChooseImageBackup(const CommandLine& cl, ImageFile& image) {
  if (!cl.backup) return;
  int error = 0;
  if (!BackupNameIn(image.place.directory, image.place.name, *cl.backup, cl.suffix, image.backup, error))
    IoErrorExit(image.name, error);
}

int RunCommandLine(const CommandLine& cl) {
  switch (cl.mode) {
    case CommandLine::Mode::Help:
    case CommandLine::Mode::Version: {
      // The answer every tool of the set gives, wherever the option stands.
      const char* args[] = {"confnodo", cl.mode == CommandLine::Mode::Help ? "--help" : "--version"};
      AnswerHelpOrVersion(2, args, Usage);
      return StatusDone;
    }
    case CommandLine::Mode::Wrong:
      return WrongUsage(ErrorLine().Text(cl.error).Name(cl.errorArgument));
    default:
      break;
  }
  // The --apply input is read whole before the image is opened and locked: it may come
  // through a pipe from a --show of the same image, which must not find it held, and a
  // sysop typing it must not keep an editor out meanwhile.
  std::vector<std::string> applyTexts;
  for (const std::string& file : cl.applyFiles) {
    bool tooLong = false;
    applyTexts.push_back(ReadApplyFile(file, tooLong));
    if (tooLong) return WrongUsage(ErrorLine().Name(file).Text(": pi\x97 lungo di 1 MiB, non \x8A una configurazione"));
  }
  // A writer ends on a signal as the editor does: held off while the store runs, then
  // through the exit steps (which remove a new image not yet in place), with 128 + n.
  // What the caller ignored (nohup) stays ignored.
  if (cl.mode != CommandLine::Mode::Show) InstallEndingSignalHandlers(true);
  // Standard input may be the --apply file: the image is never opened on it.
  ImageFile image;
  const bool reads =
      cl.mode == CommandLine::Mode::Show || cl.mode == CommandLine::Mode::Get || cl.mode == CommandLine::Mode::Check;
  switch (OpenImage(image, cl.image.c_str(), reads ? ImageAccess::Read : ImageAccess::ReadWrite)) {
    case ImageOpen::Opened:
      break;
    case ImageOpen::NotFound:
      // A script is told why an image that is there cannot be used.
      if (image.error == ENOENT) Error(ErrorLine().Text("Non trovato file ").Name(cl.image));
      else Error(ErrorLine().Text("Il file ").Name(cl.image).Text(" non si pu\x95 aprire: " + ErrorReason(image.error)));
      return StatusNoImage;
    case ImageOpen::Locked:
      Error(ErrorLine().Text("Il file ").Name(cl.image).Text(" \x8A gi\x85 in modifica in un'altra sessione: nulla \x8A stato fatto"));
      return StatusLocked;
  }
  if (!LoadConfig(image)) {
    if (image.failed && image.error != 0) IoErrorExit(image.name, image.error);
    Error(ErrorLine().Text("Il file ").Name(cl.image).Text(" \x8A troppo corto: non contiene la configurazione"));
    CloseImage(image);
    return StatusShortImage;
  }
  ChooseImageBackup(cl, image);
  int status = 0;
  {
    // A signal during the store lets its change lines out before the end (128 + n);
    // one before it ends the program with nothing written (StoreIntoImage).
    std::optional<EndAfterReport> reportFirst;
    if (cl.mode == CommandLine::Mode::Set || cl.mode == CommandLine::Mode::Apply) reportFirst.emplace();
    status = Run(cl, image, applyTexts);
    CloseImage(image);
  }
  return status;
}
