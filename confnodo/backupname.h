#pragma once
// The name of the backup a store keeps, chosen as the GNU tools (cp, mv, install)
// choose it: --backup[=CONTROL], VERSION_CONTROL, --suffix and SIMPLE_BACKUP_SUFFIX.
// The store itself (imagefile.h) puts the old bytes under the name chosen here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class BackupControl {
  None,      // none, off: no backup
  Numbered,  // numbered, t: NAME.~N~, N one more than the highest there
  Existing,  // existing, nil: numbered where a numbered backup is there, else simple
  Simple,    // simple, never: NAME and the suffix
};

// The control a word names, in full or by any start that names one alone ("nu",
// "ex"); none for any other word.
std::optional<BackupControl> BackupControlNamed(std::string_view word);

struct BackupChoice {
  std::optional<BackupControl> control;  // none without --backup or --suffix
  std::string suffix = "~";
  std::string error;  // why the command line is wrong (code page 437), else empty
};

// The choice from the options and the environment, as the GNU tools make it:
// `control` is --backup's word (null for --backup alone, or when not given: see
// `asked`); --backup alone takes VERSION_CONTROL's word, else "existing";
// `suffix` is --suffix's (null when not given), else SIMPLE_BACKUP_SUFFIX's, else
// "~". --suffix asks for a backup as --backup alone does. A suffix must keep the
// backup beside the image: not empty, no "/".
BackupChoice ChooseBackup(bool asked, const char* control, const char* suffix, const char* versionControl,
                          const char* simpleBackupSuffix);

// The backup's name for the file `name` among the `names` of its directory.
std::string BackupName(std::string_view name, BackupControl control, std::string_view suffix,
                       const std::vector<std::string>& names);

// The same, reading the names of the directory open as `directory`; "" for None.
// False, with errno in `error`, when a numbered backup is asked of a directory that
// cannot be read: its number could be an existing backup's, which would be lost.
bool BackupNameIn(int directory, std::string_view name, BackupControl control, std::string_view suffix,
                  std::string& backup, int& error);

// The names in the directory open as `directory` (read through a descriptor of their
// own). False, with errno in `error`, when it cannot be read.
bool NamesIn(int directory, std::vector<std::string>& names, int& error);
// Whether `entry` is a numbered backup of `name` (NAME.~N~).
bool IsNumberedBackup(std::string_view entry, std::string_view name);
