#pragma once
// A small virtual machine with a real Linux console, for the console tests: QEMU
// boots Debian's kernel with the initramfs of the kit; the guest's init runs the
// commands it is sent over the first serial line, keys go in as PS/2 keyboard
// events through QMP, and the screen is read from the console's own memory.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The first console as /dev/vcsa1 holds it: rows of (character, attribute) cells,
// the characters being the console font's glyphs (code page 437), and the cursor.
struct ConsoleScreen {
  int rows = 0;
  int columns = 0;
  int cursorColumn = 0;  // 0-based
  int cursorRow = 0;
  std::vector<std::uint8_t> cells;  // character, attribute, row after row

  std::string Text(int row) const;        // 1-based row, as UTF-8
  std::string Attributes(int row) const;  // 1-based row, two hex digits a cell
  bool Has(const std::string& utf8) const;
};

class GuestMachine {
 public:
  // Why the machine cannot be had here ("" when the kit is ready).
  static std::string KitProblem();
  // Whether the processor offers hardware virtualisation (asked of /proc/cpuinfo
  // and /dev/kvm, never by waiting for QEMU to fail).
  static bool HasKvm();

  GuestMachine() = default;
  GuestMachine(const GuestMachine&) = delete;
  GuestMachine& operator=(const GuestMachine&) = delete;
  ~GuestMachine();

  // Starts QEMU and waits until the guest's init answers; `error` says why not.
  bool Boot(std::string& error);
  std::chrono::milliseconds BootTime() const { return bootTime_; }
  const std::filesystem::path& Directory() const { return dir_; }

  // Runs one shell command line in the guest; its output, or nothing when the
  // guest did not answer in time. `status` gets the command's exit status.
  std::optional<std::string> Run(const std::string& command, int* status = nullptr,
                                 std::chrono::seconds timeout = std::chrono::seconds(60));
  // A file of the guest, or nothing when it does not exist.
  std::optional<std::string> ReadFile(const std::string& path);

  std::optional<ConsoleScreen> Screen();

  // Presses the keys (QEMU's key names, e.g. "ctrl", "q", "f7") together, holds
  // them for `holdMs` and lets them go in the reverse order.
  bool Press(const std::vector<std::string>& keys, int holdMs);

 private:
  bool SendToMonitor(const std::string& json, std::string* reply = nullptr);

  std::filesystem::path dir_;
  pid_t qemu_ = -1;
  int serialIn_ = -1;   // our end of the guest's first serial line
  int serialOut_ = -1;
  int monitor_ = -1;    // QMP
  std::string serialBuffer_;
  std::string monitorBuffer_;
  std::chrono::milliseconds bootTime_{0};
};
