#pragma once
// What the fault and signal tests share: a scratch directory, a program run under
// sh with a time limit, and CONFNODO in a tmux pane of its own server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/sampleimage/sampleimage.h"

namespace faultkit {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

inline const std::string BinDir = KOBRAX_BIN_DIR;
inline std::string Bin(const std::string& program) { return "'" + BinDir + "/" + program + "'"; }

inline Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A file that cannot be read reads as empty: also a /proc file of a process that
// ended between the open and the read, which the stream reports by throwing.
inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  try {
    return std::string(std::istreambuf_iterator<char>(in), {});
  } catch (const std::exception&) {
    return {};
  }
}

inline void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Bytes that differ from one position to the next, never all alike.
inline Bytes Pattern(std::size_t size, std::uint32_t seed = 12345) {
  Bytes b(size);
  for (auto& x : b) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<std::uint8_t>(seed >> 16);
  }
  return b;
}

// A script's first line that makes the program it starts meet failing file calls:
// calls of one kind (read, write, fsync, close) on the files whose absolute path
// matches `file` fail with `error` from the `from`-th on (`count` of them, -1 for
// all), or raise `signal` instead. See failio/failio.cpp.
struct FailingCalls {
  std::string call, file;
  int from = 1;
  std::string error = "EIO";
  int count = -1;
  int signal = 0;
};

// LD_PRELOAD=LIBRARY as a shell's assignment. The loader splits LD_PRELOAD at blanks
// as well as at colons: a library in a directory whose name has a blank (a clone in
// "~/my projects") is named alone there, and found through LD_LIBRARY_PATH.
inline std::string Preload(const std::string& library) {
  const fs::path path(library);
  if (library.find_first_of(" \t") == std::string::npos) return "LD_PRELOAD='" + library + "'";
  return "LD_LIBRARY_PATH='" + path.parent_path().string() + "' LD_PRELOAD='" + path.filename().string() + "'";
}

inline std::string Under(const FailingCalls& f) {
  return "export " + Preload(KOBRAX_FAILIO) + " KOBRAX_FAIL_CALL=" + f.call + " KOBRAX_FAIL_FILE='" +
         f.file + "' KOBRAX_FAIL_FROM=" + std::to_string(f.from) + " KOBRAX_FAIL_COUNT=" + std::to_string(f.count) +
         " KOBRAX_FAIL_ERRNO=" + f.error + " KOBRAX_FAIL_SIGNAL=" + std::to_string(f.signal) + "\n";
}

inline bool WaitUntil(const std::function<bool()>& ready, Clock::duration timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    if (ready()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Waits until the program on the terminal `tty` has read every byte typed to it.
inline bool InputReadFrom(const std::string& tty, Clock::duration timeout = std::chrono::seconds(10)) {
  int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool read = WaitUntil(
      [&] {
        int waiting = -1;
        return ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
      },
      timeout);
  close(fd);
  return read;
}

inline bool ProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A scratch directory, removed when the test passed (kept to look at otherwise).
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/kobrax-faults-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (dir_.empty()) return;
    if (::testing::Test::HasFailure()) {
      std::fprintf(stderr, "scratch directory kept: %s\n", dir_.c_str());
      return;
    }
    // Give back what a test took away, so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& Dir() const { return dir_; }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

struct Outcome {
  bool ended = false;  // false: still running at the time limit (then killed)
  int status = -1;     // exit status; 128 + n for death by signal n
  std::string out, err;
};

// Runs a shell script in `dir` with standard output and error to files; the script
// usually ends with `exec program args`. Killed (its process group) at the time limit.
inline Outcome RunScript(const fs::path& dir, const std::string& script,
                         Clock::duration limit = std::chrono::seconds(10)) {
  WriteText(dir / ".run.sh", script + "\n");
  Outcome o;
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // As from an interactive shell, whatever started the tests: a signal ignored or
    // blocked here would be ignored by the program too.
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The caller's choice of backups is no test's: a script sets its own.
    unsetenv("VERSION_CONTROL");
    unsetenv("SIMPLE_BACKUP_SUFFIX");
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(".err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    execl("/bin/sh", "sh", ".run.sh", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return o;
  int status = 0;
  bool done = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!done) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  o.ended = done;
  if (done) o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = ReadText(dir / ".out");
  o.err = ReadText(dir / ".err");
  return o;
}

inline int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A body of code run in a child process of its own: what it wrote to its pipe (Say),
// and how it ended.
struct ChildResult {
  std::string said;
  int status = -1;  // exit status, or 128 + the signal that killed it
};

inline int ReportPipe = -1;
inline void Say(const char* text) {
  ssize_t n = write(ReportPipe, text, std::strlen(text));
  (void)n;
}
inline void StepSaysEnd() { Say("[exit step]"); }

template <typename Body>
ChildResult InChild(Body body) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  std::fflush(nullptr);  // nothing buffered here is written twice by the child's exit
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    ReportPipe = ends[1];
    body();
    Say("[body returned]");
    _exit(0);
  }
  close(ends[1]);
  ChildResult r;
  char buffer[256];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) r.said.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The CONFNODO whose working directory is `dir` (0 while there is none).
inline pid_t ConfnodoIn(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    if (fs::read_symlink(e.path() / "cwd", linkError) != dir || linkError) continue;
    if (ReadText(e.path() / "comm") == "confnodo\n") return static_cast<pid_t>(std::atoi(name.c_str()));
  }
  return 0;
}

// The call sign in an image ("" when the image is too short to hold it).
inline std::string CallSign(const Bytes& image) {
  using sampleimage::CallSignAt;
  if (image.size() < CallSignAt + 10) return "";
  return std::string(image.begin() + CallSignAt + 1, image.begin() + CallSignAt + 1 + image[CallSignAt]);
}

// One tmux server on a socket of its own, one pane (80x25 unless sized before it
// starts) running a script. The socket is in the scratch directory, so that it goes
// with it (tmux leaves a socket behind when its server is killed).
class Pane {
 public:
  explicit Pane(const fs::path& dir) : dir_(dir), socket_((dir / ".tmux.sock").string()) {
    // The pane's command goes through default-shell: /bin/sh, whatever the caller's login shell.
    WriteText(dir_ / ".tmux.conf",
              "set -g status off\nset -g default-terminal screen\nset -g escape-time 0\nset -g remain-on-exit on\n"
              "set -g default-shell /bin/sh\n");
  }
  ~Pane() { Shell(Tmux("kill-server") + " 2>/dev/null"); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  std::string Tmux(const std::string& args) const {
    return "tmux -S '" + socket_ + "' -f '" + (dir_ / ".tmux.conf").string() + "' " + args;
  }

  void StartSize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }
  // The script runs under sh in `cwd` (the scratch directory by default), as the pane's
  // own process: exec'd, since a shell need not exec the last command of its -c.
  bool Start(const std::string& script, const fs::path& cwd = {}) {
    WriteText(dir_ / ".pane.sh", script + "\n");
    std::string where = (cwd.empty() ? dir_ : cwd).string();
    return Shell(Tmux("-u new-session -d -s kobrax -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) +
                      " -c '" + where + "' \"LANG=C.UTF-8 exec sh '" + (dir_ / ".pane.sh").string() + "'\"")) == 0;
  }

  std::string Screen() const { return Output(Tmux("capture-pane -p -t kobrax 2>/dev/null")); }
  // The screen with its colours and attributes, and where the cursor stands.
  std::string Picture() const {
    return Output(Tmux("capture-pane -p -e -t kobrax 2>/dev/null")) +
           Output(Tmux("display-message -p -t kobrax 'cursor #{cursor_x} #{cursor_y} #{cursor_flag}' 2>/dev/null"));
  }
  void Resize(int columns, int rows) const {
    Shell(Tmux("resize-window -t kobrax -x " + std::to_string(columns) + " -y " + std::to_string(rows)));
  }
  bool AlternateScreen() const { return Output(Tmux("display-message -p -t kobrax '#{alternate_on}' 2>/dev/null")) == "1\n"; }
  // Every byte sent to the pane has been read by the program.
  bool InputTaken() const {
    std::string tty = Output(Tmux("display-message -p -t kobrax '#{pane_tty}' 2>/dev/null"));
    if (!tty.empty()) tty.pop_back();
    return InputReadFrom(tty);
  }
  bool Shows(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  bool WaitFor(const std::string& text, Clock::duration timeout = std::chrono::seconds(10)) const {
    return WaitUntil([&] { return Shows(text); }, timeout);
  }
  void Keys(const std::string& keys) const { Shell(Tmux("send-keys -t kobrax " + keys)); }
  // Sends a key until what it leads to shows: a key that arrives while the program
  // discards typed-ahead keys is lost, one that took effect is never sent twice.
  bool Press(const std::string& keys, const std::function<bool()>& done) const {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Keys(keys);
      if (WaitUntil(done, std::chrono::milliseconds(1500))) return true;
    }
    return false;
  }
  bool PressFor(const std::string& keys, const std::string& text) const {
    return Press(keys, [&] { return Shows(text); });
  }
  pid_t PanePid() const {
    return static_cast<pid_t>(std::atoi(Output(Tmux("display-message -p -t kobrax '#{pane_pid}' 2>/dev/null")).c_str()));
  }
  void KillSession() const { Shell(Tmux("kill-session -t kobrax") + " 2>/dev/null"); }

 private:
  fs::path dir_;
  std::string socket_;
  int columns_ = 80, rows_ = 25;
};

// The files of values that the editor kept in `dir` for --apply after a failed store.
inline std::vector<fs::path> KeptFiles(const fs::path& dir) {
  std::vector<fs::path> kept;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().find(".da-applicare-") != std::string::npos) kept.push_back(e.path());
  return kept;
}

// The only child process of `parent` (0 while there is none).
inline pid_t ChildOf(pid_t parent) {
  std::string children =
      ReadText("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  return static_cast<pid_t>(std::atoi(children.c_str()));
}

inline bool IsRoot() { return geteuid() == 0; }

// What a program is run under so that file permissions hold for it: nothing for an
// ordinary user; for root, the unprivileged user (the scratch directory then opened
// to others for reading). Empty optional when root has no way to do that here.
inline std::optional<std::string> Unprivileged(const Scratch& s) {
  if (!IsRoot()) return std::string();
  if (access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  fs::permissions(s.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  return std::string("setpriv --reuid=65534 --regid=65534 --clear-groups ");
}

constexpr std::size_t ImageSize = 65536;

// CONFNODO in a pane of its own, with its exit status, its standard error and the
// terminal modes before and after caught in its scratch directory.
struct ConfnodoRun {
  Scratch s;
  Pane pane{s.Dir()};
  fs::path node;       // the program's directory; the status lands outside it
  std::string runner;  // what the program runs under (another user)

  // A directory of its own, or the one of another run (a second session on its image).
  explicit ConfnodoRun(const fs::path& shared = {}) : node(shared.empty() ? s / "node" : shared) {
    fs::create_directory(node);
    fs::create_directory(Home());
  }

  // Root may write any file: the program then runs as the unprivileged user, for whom
  // a root-owned file or directory without write permission for others is read-only.
  // False when there is no way to do that here.
  bool RunAsUnprivilegedUser() {
    auto prefix = Unprivileged(s);
    if (!prefix) return false;
    runner = *prefix;
    fs::permissions(Home(), fs::perms::all);  // where its kept values may go
    return true;
  }
  // The program's home directory: the scratch directory's own, never the tester's.
  fs::path Home() const { return s / "home"; }
  fs::path Image() const { return node / "VRKNODE1.IMG"; }

  Bytes MakeImage(std::size_t size = ImageSize) {
    EXPECT_EQ(Shell(Bin("kobrax-mkimage") + " '" + Image().string() + "' --size " + std::to_string(size) + " >/dev/null"), 0);
    return ReadFile(Image());
  }
  // `before` runs in a subshell just before the program (a limit, a trap), so that it
  // holds for the program only; stty -g is taken before and after, and the program's
  // standard error (the I/O error report) goes to a file. `args` are the program's
  // options; `after` runs once the status is there (`exec sleep 600` keeps the pane
  // and what the program left on it).
  bool Start(const std::string& before = "", const std::string& args = "", const std::string& after = "") {
    auto at = [&](const char* name) { return "'" + (s / name).string() + "'"; };
    // Through a pipe, so that a file size limit on the program does not hold for the report.
    return pane.Start("export HOME='" + Home().string() + "'\nunset VERSION_CONTROL SIMPLE_BACKUP_SUFFIX\nstty -g > " + at("stty.before") + "\nmkfifo " + at("stderr.pipe") + "\ncat " + at("stderr.pipe") +
                          " > " + at("stderr") + " &\n(\n" + before + "\nexec " + runner + Bin("confnodo") + " " + args + " 2> " +
                          at("stderr.pipe") + "\n)\necho $? > " + at("status.new") + "\nwait\nstty -g > " +
                          at("stty.after") + "\nmv " + at("status.new") + " " + at("status") + "\n" + after + "\n",
                      node);
  }
  std::optional<int> Status() const {
    std::string text = ReadText(s / "status");
    if (text.empty() || text.back() != '\n') return std::nullopt;
    return std::atoi(text.c_str());
  }
  bool Ended() const {
    return WaitUntil([&] { return Status().has_value(); }, std::chrono::seconds(10));
  }
  // Presses keys until the program has ended (a box that waits for one key).
  bool EndWith(const std::string& key) {
    return pane.Press(key, [&] { return Status().has_value(); });
  }
  // From the identity form through the port grid to the final question, then `key`
  // (F2 stores, F8 does not).
  ::testing::AssertionResult AnswerTheQuestion(const std::string& key) {
    if (!pane.PressFor("F7", "Porta 1")) return ::testing::AssertionFailure() << pane.Screen();
    if (!pane.PressFor("F7", "F2=Aggiorna")) return ::testing::AssertionFailure() << pane.Screen();
    if (!EndWith(key)) return ::testing::AssertionFailure() << key << " did not end the program\n" << pane.Screen();
    return ::testing::AssertionSuccess();
  }
  // After a store that failed: its two boxes (why, then what to do) closed, and the
  // final question again.
  ::testing::AssertionResult BackAtTheQuestion() {
    constexpr const char* WhatToDo = "F8 esce e salva i valori scritti in un file";
    if (!pane.PressFor("Enter", WhatToDo)) return ::testing::AssertionFailure() << "no second box\n" << pane.Screen();
    if (!pane.Press("Enter", [&] { return !pane.Shows(WhatToDo) && pane.Shows("F2=Aggiorna"); }))
      return ::testing::AssertionFailure() << "not back at the question\n" << pane.Screen();
    return ::testing::AssertionSuccess();
  }
  // The same, then F8 to leave.
  ::testing::AssertionResult LeaveAfterTheBoxes() {
    if (auto back = BackAtTheQuestion(); !back) return back;
    if (!EndWith("F8")) return ::testing::AssertionFailure() << "F8 did not end the program\n" << pane.Screen();
    return ::testing::AssertionSuccess();
  }
  void ExpectTerminalRestored() const {
    std::string before = ReadText(s / "stty.before"), after = ReadText(s / "stty.after");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before) << "the terminal modes were not restored";
  }
  // The signal sent to the program from outside: it ends with 128 + the signal and
  // the terminal's modes as they were.
  ::testing::AssertionResult EndedBySignal(int signal) {
    const pid_t pid = ConfnodoIn(node);
    if (pid == 0) return ::testing::AssertionFailure() << "no CONFNODO found\n" << pane.Screen();
    if (kill(pid, signal) != 0) return ::testing::AssertionFailure() << "kill: " << std::strerror(errno);
    if (!Ended()) return ::testing::AssertionFailure() << "did not end on the signal\n" << pane.Screen();
    if (Status() != 128 + signal) return ::testing::AssertionFailure() << "status " << Status().value_or(-1);
    ExpectTerminalRestored();
    return ::testing::AssertionSuccess();
  }
};

}  // namespace faultkit
