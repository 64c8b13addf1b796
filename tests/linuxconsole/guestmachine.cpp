/*
 * Boots a virtual machine under QEMU as a child process and drives it over two channels: pipes
 * carrying the guest's first serial line, and a QMP socket. Boot must succeed before the other
 * calls that need the guest, since it opens both channels and waits for the guest's ready mark.
 * Run frames a command on the serial line and cuts its answer out of the stream; ReadFile builds
 * on Run, and Screen on ReadFile. Press goes through SendToMonitor instead. Each channel keeps a
 * buffer of bytes read but not yet consumed, so answers must be taken in order. The destructor
 * stops QEMU and then deletes the working directory.
 */
#include "linuxconsole/guestmachine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/console/cp437.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The measurements compare kits made from other builds.
const fs::path Kit = std::getenv("KOBRAX_GUEST_KIT") != nullptr ? std::getenv("KOBRAX_GUEST_KIT") : KOBRAX_GUEST_KIT;
// Emulation on a loaded two-core machine boots in well under this.
constexpr std::chrono::seconds BootLimit{180};
constexpr std::chrono::seconds MonitorLimit{30};

// A file that cannot be opened reads as an empty string, so the error texts in Boot can be put
// together even when a log was never made.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Tail(const std::string& text, std::size_t size = 2000) {
  return text.size() <= size ? text : text.substr(text.size() - size);
}

// Clamped at 0 because poll takes a negative timeout as waiting without limit; with the deadline
// past, poll still reports data that is already there.
int MillisecondsUntil(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// A pipe or socket may take only part of the text, so the loop goes on from the first unwritten
// byte.
bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t put = write(fd, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return true;
}

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What `fd` sends up to `marker` (taken away with it) into `text`, by `until`; what
// came after the marker waits in `buffer` for the next call.
bool ReadUntil(int fd, std::string& buffer, const std::string& marker, std::string& text, Clock::time_point until) {
  for (;;) {
    // The buffer is searched before polling, since an earlier read may already have brought this
    // marker; waiting first could time out on an answer in hand. Searching the whole buffer also
    // finds a marker split between two reads.
    std::size_t at = buffer.find(marker);
    if (at != std::string::npos) {
      text = buffer.substr(0, at);
      buffer.erase(0, at + marker.size());
      return true;
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, MillisecondsUntil(until));
    if (ready < 0 && errno == EINTR) continue;
    // On a timeout, an error or the end of the stream, the bytes gathered so far stay in the
    // buffer and `text` is left as it was.
    if (ready <= 0) return false;
    char chunk[16384];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::string ConsoleScreen::Text(int row) const {
  std::string cp437;
  // A cell is two bytes, character first, and rows count from 1: with 80 columns, row 2 starts at
  // byte (1 * 80 + 0) * 2 = 160, and its first attribute is byte 161.
  for (int c = 0; c < columns; ++c) cp437 += static_cast<char>(cells[static_cast<std::size_t>(((row - 1) * columns + c) * 2)]);
  return Cp437ToUtf8(cp437);
}

std::string ConsoleScreen::Attributes(int row) const {
  std::string hex;
  char digits[3];
  for (int c = 0; c < columns; ++c) {
    std::snprintf(digits, sizeof digits, "%02x", cells[static_cast<std::size_t>(((row - 1) * columns + c) * 2 + 1)]);
    hex += digits;
  }
  return hex;
}

// Looks at one row at a time, so a text that runs over from one row to the next is not found.
bool ConsoleScreen::Has(const std::string& utf8) const {
  for (int r = 1; r <= rows; ++r) {
    if (Text(r).find(utf8) != std::string::npos) return true;
  }
  return false;
}

std::string GuestMachine::KitProblem() {
  if (fs::exists(Kit / "skip")) return ReadText(Kit / "skip");
  for (const char* part : {"vmlinuz", "initramfs.gz"}) {
    if (!fs::exists(Kit / part)) return (Kit / part).string() + " is missing: the fixture linuxconsole_kit makes it";
  }
  return "";
}

bool GuestMachine::HasKvm() {
  std::string cpu = ReadText("/proc/cpuinfo");
  bool offered = false;
  std::istringstream lines(cpu);
  for (std::string line; std::getline(lines, line);) {
    // Only the first processor's flags line is looked at. The flag shows what the processor
    // offers; the access check below shows whether this user may open the device, and both are
    // needed.
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream flags(line);
    for (std::string flag; flags >> flag;) offered = offered || flag == "vmx" || flag == "svm";
    break;
  }
  return offered && access("/dev/kvm", R_OK | W_OK) == 0;
}

bool GuestMachine::Boot(std::string& error) {
  static int machines = 0;
  // The process id keeps concurrent test programs apart and the counter keeps apart the machines
  // of one program. A directory left under the same name is emptied first, so old logs are not
  // read as this machine's.
  dir_ = fs::temp_directory_path() / ("kobrax-guest-" + std::to_string(getpid()) + "-" + std::to_string(++machines));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  const std::string qmp = (dir_ / "qmp").string();

  int toGuest[2], fromGuest[2];
  if (pipe2(toGuest, O_CLOEXEC) != 0 || pipe2(fromGuest, O_CLOEXEC) != 0) {
    error = "pipe: " + std::string(std::strerror(errno));
    return false;
  }
  // The order of the -serial options decides the ports: the first, on QEMU's standard input and
  // output, carries the commands, and the second goes to a file. The kernel's console is ttyS1,
  // the second, so its messages do not mix with command answers.
  std::vector<std::string> args = {
      "qemu-system-x86_64",
      "-machine", std::string("pc,accel=") + (HasKvm() ? "kvm" : "tcg"),
      "-m", "256", "-smp", "1",
      "-nodefaults", "-vga", "std", "-display", "none", "-no-reboot",
      "-audiodev", "none,id=speaker", "-machine", "pcspk-audiodev=speaker",
      "-serial", "stdio",
      "-serial", "file:" + (dir_ / "kernel.log").string(),
      "-qmp", "unix:" + qmp + ",server=on,wait=off",
      "-kernel", (Kit / "vmlinuz").string(),
      "-initrd", (Kit / "initramfs.gz").string(),
      "-append", "console=ttyS1 panic=-1 8250.nr_uarts=2",
  };
  auto started = Clock::now();
  qemu_ = fork();
  if (qemu_ == 0) {
    // A test that is killed (a time limit, a crash) takes its machine with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(127);
    // The copies made by dup2 lose the close-on-exec flag, so QEMU keeps just these descriptors of
    // the pipes; the original ends close at exec.
    dup2(toGuest[0], 0);
    dup2(fromGuest[1], 1);
    int log = open((dir_ / "qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) dup2(log, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent gives up the child's ends. If it kept the write end of fromGuest, QEMU's exit would
  // not show as end of stream, and ReadUntil would wait out its whole limit.
  close(toGuest[0]);
  close(fromGuest[1]);
  serialIn_ = toGuest[1];
  serialOut_ = fromGuest[0];
  if (qemu_ < 0) {
    error = "fork: " + std::string(std::strerror(errno));
    return false;
  }

  auto until = started + BootLimit;
  std::string text;
  if (!ReadUntil(serialOut_, serialBuffer_, "@@READY\n", text, until)) {
    error = "the guest did not come up in " + std::to_string(BootLimit.count()) + " s\nqemu: " +
            Tail(ReadText(dir_ / "qemu.log")) + "\nkernel: " + Tail(ReadText(dir_ / "kernel.log"));
    return false;
  }
  bootTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);

  // The monitor's socket is there since QEMU started.
  monitor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", qmp.c_str());
  if (connect(monitor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = "QMP: " + std::string(std::strerror(errno));
    return false;
  }
  std::string greeting;
  // QMP opens with a greeting line and takes no other command until qmp_capabilities has been
  // accepted, so both happen here, before Press can be used.
  if (!ReadUntil(monitor_, monitorBuffer_, "\n", greeting, Clock::now() + MonitorLimit) ||
      greeting.find("\"QMP\"") == std::string::npos || !SendToMonitor(R"({"execute":"qmp_capabilities"})")) {
    error = "QMP did not answer: " + greeting;
    return false;
  }
  return true;
}

GuestMachine::~GuestMachine() {
  // The check also keeps -1 from reaching kill, where it would mean every process that may be
  // signalled.
  if (qemu_ > 0) {
    if (monitor_ >= 0) SendToMonitor(R"({"execute":"quit"})");
    auto until = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // QEMU gets 10 seconds to end by itself, then is killed. Either way it is reaped before its
    // directory is removed, so it is no longer writing there.
    while (waitpid(qemu_, &status, WNOHANG) == 0) {
      if (Clock::now() > until) {
        kill(qemu_, SIGKILL);
        waitpid(qemu_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  for (int fd : {serialIn_, serialOut_, monitor_}) {
    if (fd >= 0) close(fd);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

std::optional<std::string> GuestMachine::Run(const std::string& command, int* status, std::chrono::seconds timeout) {
  // A newline would end the request early, as the protocol is one line per command. For ls the
  // line sent is "@@RUN 2 ls", the 2 being the command's length in bytes.
  if (command.find('\n') != std::string::npos) return std::nullopt;
  // The guest runs a line only when it arrived whole, and asks for it again otherwise.
  const std::string line = "@@RUN " + std::to_string(command.size()) + " " + command + "\n";
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (!WriteAll(serialIn_, line)) return std::nullopt;
    std::string text;
    // The answer is the output, a newline, "@@DONE ", the exit status and a newline. From
    // "a\n@@DONE 0\n" the text is "a" and the code "0". The time limit starts afresh for each of
    // the two reads and for each attempt.
    if (!ReadUntil(serialOut_, serialBuffer_, "\n@@DONE ", text, Clock::now() + timeout)) return std::nullopt;
    std::string code;
    if (!ReadUntil(serialOut_, serialBuffer_, "\n", code, Clock::now() + timeout)) return std::nullopt;
    if (code == "again") {
      std::fprintf(stderr, "guest: a command reached the guest with bytes missing; sent again\n");
      continue;
    }
    if (status != nullptr) *status = std::atoi(code.c_str());
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> GuestMachine::ReadFile(const std::string& path) {
  int status = 0;
  // Hex keeps every byte whole through the serial line.
  auto hex = Run("od -An -v -tx1 " + ShellQuote(path), &status);
  if (!hex || status != 0) return std::nullopt;
  std::string bytes;
  std::istringstream in(*hex);
  for (std::string pair; in >> pair;) {
    char* end = nullptr;
    long value = std::strtol(pair.c_str(), &end, 16);
    if (pair.size() != 2 || *end != '\0') {
      std::fprintf(stderr, "guest: not a byte in %s: [%s]\n", path.c_str(), Tail(*hex, 300).c_str());
      return std::nullopt;
    }
    bytes += static_cast<char>(value);
  }
  return bytes;
}

std::optional<ConsoleScreen> GuestMachine::Screen() {
  auto bytes = ReadFile("/dev/vcsa1");
  if (!bytes || bytes->size() < 4) return std::nullopt;
  ConsoleScreen screen;
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes->data());
  screen.rows = b[0];
  screen.columns = b[1];
  screen.cursorColumn = b[2];
  screen.cursorRow = b[3];
  screen.cells.assign(b + 4, b + bytes->size());
  // Text and Attributes index the cells without a bounds check and rely on this. A 25 by 80 screen
  // needs 4000 bytes after the 4-byte header.
  if (screen.cells.size() != static_cast<std::size_t>(screen.rows * screen.columns * 2)) return std::nullopt;
  return screen;
}

bool GuestMachine::SendToMonitor(const std::string& json, std::string* reply) {
  if (!WriteAll(monitor_, json + "\n")) return false;
  auto until = Clock::now() + MonitorLimit;
  std::string line;
  while (ReadUntil(monitor_, monitorBuffer_, "\n", line, until)) {
    // QEMU may send events at any moment, also between a command and its reply, so they are passed
    // over. The first other line is taken as the reply, and an error reply gives false.
    if (line.find("\"event\"") != std::string::npos) continue;
    if (reply != nullptr) *reply = line;
    return line.find("\"return\"") != std::string::npos;
  }
  return false;
}

// True means that QEMU accepted the keys, not that a program in the guest has read them; callers
// must watch the screen for the effect.
bool GuestMachine::Press(const std::vector<std::string>& keys, int holdMs) {
  std::string json = R"({"execute":"send-key","arguments":{"keys":[)";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    json += (i == 0 ? "" : ",") + std::string(R"({"type":"qcode","data":")") + keys[i] + "\"}";
  }
  json += "],\"hold-time\":" + std::to_string(holdMs) + "}}";
  return SendToMonitor(json);
}
