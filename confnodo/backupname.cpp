/*
 * Turns the backup options and environment into a control and a suffix, then turns those and a
 * directory's entries into one backup name. ChooseBackup settles the choice without touching the
 * disk; BackupNameIn lists the directory when the control depends on its entries and passes them
 * to BackupName, which works on strings alone. Nothing here creates or renames a file, and no
 * state is kept between calls.
 */
#include "confnodo/backupname.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>

namespace {

struct ControlWord {
  std::string_view word;
  BackupControl control;
};

constexpr ControlWord ControlWords[] = {
    {"none", BackupControl::None},         {"off", BackupControl::None},
    {"numbered", BackupControl::Numbered}, {"t", BackupControl::Numbered},
    {"existing", BackupControl::Existing}, {"nil", BackupControl::Existing},
    {"simple", BackupControl::Simple},     {"never", BackupControl::Simple},
};

constexpr std::string_view ControlsTaken = " (none/off, numbered/t, existing/nil, simple/never)";

// The N of NAME.~N~, or 0 when `entry` is no numbered backup of `name`.
std::uint64_t BackupNumber(std::string_view entry, std::string_view name) {
  // The shortest tail has four characters, as in ".~1~".
  if (entry.size() < name.size() + 4 || entry.substr(0, name.size()) != name) return 0;
  entry.remove_prefix(name.size());
  if (entry.substr(0, 2) != ".~" || entry.back() != '~') return 0;
  const std::string_view digits = entry.substr(2, entry.size() - 3);
  // A leading zero is refused, so 0 can stand for "no backup". Eighteen digits at most keep the
  // value below 10^18, so neither the sum here nor the later highest + 1 can overflow.
  if (digits.empty() || digits.size() > 18 || digits[0] == '0') return 0;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Whether `word` starts words of two controls ("n": none, numbered, nil, never).
bool Ambiguous(std::string_view word) {
  std::optional<BackupControl> found;
  for (const ControlWord& w : ControlWords)
    if (!word.empty() && w.word.substr(0, word.size()) == word) {
      if (found && *found != w.control) return true;
      found = w.control;
    }
  return false;
}

}  // namespace

std::optional<BackupControl> BackupControlNamed(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::optional<BackupControl> found;
  for (const ControlWord& w : ControlWords) {
    // A full word wins at once; a mere start must run through the whole table, since a later row
    // may name another control: "ne" gives Simple, through "never" alone.
    if (w.word == word) return w.control;
    // A start of two words of the same control names it ("n" does not: none, numbered, nil, never).
    if (w.word.substr(0, word.size()) == word) {
      if (found && *found != w.control) return std::nullopt;
      found = w.control;
    }
  }
  return found;
}

BackupChoice ChooseBackup(bool asked, const char* control, const char* suffix, const char* versionControl,
                          const char* simpleBackupSuffix) {
  BackupChoice choice;
  if (suffix != nullptr) {
    choice.suffix = suffix;
    // Checked before `asked` is looked at, so a bad --suffix is an error even without --backup.
    if (choice.suffix.empty() || choice.suffix.find('/') != std::string::npos) {
      choice.error = choice.suffix.empty() ? "--suffix senza il suffisso" : "--suffix dev'essere un testo senza /";
      return choice;
    }
  } else if (simpleBackupSuffix != nullptr && simpleBackupSuffix[0] != '\0' &&
             std::string_view(simpleBackupSuffix).find('/') == std::string_view::npos) {
    // The environment's suffix counts where it keeps the backup beside the file.
    choice.suffix = simpleBackupSuffix;
  }
  if (!asked && suffix == nullptr) return choice;
  // An empty VERSION_CONTROL counts as unset, while an empty word in `control` is kept and ends as
  // an unknown one.
  const bool fromEnvironment = control == nullptr && versionControl != nullptr && versionControl[0] != '\0';
  const char* word = control != nullptr ? control : fromEnvironment ? versionControl : "existing";
  choice.control = BackupControlNamed(word);
  // An empty control also means that no backup was asked for; only `error` tells the two apart.
  if (!choice.control)
    choice.error = std::string(fromEnvironment ? "VERSION_CONTROL" : "--backup") + (Ambiguous(word) ? ": tipo di copia ambiguo: " : ": tipo di copia sconosciuto: ") + word +
                   std::string(ControlsTaken);
  return choice;
}

std::string BackupName(std::string_view name, BackupControl control, std::string_view suffix,
                       const std::vector<std::string>& names) {
  if (control == BackupControl::None) return {};
  std::uint64_t highest = 0;
  if (control != BackupControl::Simple)
    for (const std::string& entry : names) highest = std::max(highest, BackupNumber(entry, name));
  // With entries A.~1~ and A.~7~, highest is 7 and the name is A.~8~: gaps are not filled. Without
  // them, Existing falls back to the suffix and Numbered starts at A.~1~.
  if (control == BackupControl::Simple || (control == BackupControl::Existing && highest == 0))
    return std::string(name) + std::string(suffix);
  return std::string(name) + ".~" + std::to_string(highest + 1) + "~";
}

bool BackupNameIn(int directory, std::string_view name, BackupControl control, std::string_view suffix,
                  std::string& backup, int& error) {
  std::vector<std::string> names;
  // None and Simple need no listing, so they succeed even where the directory cannot be read.
  if ((control == BackupControl::Numbered || control == BackupControl::Existing) &&
      !NamesIn(directory, names, error))
    return false;
  backup = BackupName(name, control, suffix, names);
  return true;
}

bool NamesIn(int directory, std::vector<std::string>& names, int& error) {
  names.clear();
  // Its own descriptor, read from the start: the directory's stays the image's.
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (listing == nullptr) {
    // Saved before close, which may change errno. After a successful fdopendir the listing owns
    // the descriptor, and closedir closes it.
    error = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  // readdir returns null both at the end and on a failure; only an errno cleared beforehand tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  error = errno;
  ::closedir(listing);
  return error == 0;
}

bool IsNumberedBackup(std::string_view entry, std::string_view name) { return BackupNumber(entry, name) != 0; }
