#pragma once
// A console program of the system run as the sysop runs it: in a directory of the
// test's own, under a locale of its choosing, with its standard output, standard
// error and exit status caught; and the files it leaves read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace runprogram {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out, err;
};

// Runs the built `program` with `args` in `dir`, LANG set to `lang` and LC_ALL,
// LC_CTYPE, VERSION_CONTROL and SIMPLE_BACKUP_SUFFIX unset. Standard output goes to `stdoutPath` when one is given (and `out`
// stays empty), else it is caught like standard error.
inline Outcome RunProgram(const std::string& program, const std::filesystem::path& dir,
                          const std::vector<std::string>& args, const char* lang = "C.UTF-8",
                          const char* stdoutPath = nullptr) {
  const std::string path = std::string(KOBRAX_BIN_DIR) + "/" + program;
  std::filesystem::path outFile = stdoutPath ? std::filesystem::path(stdoutPath) : dir / ".stdout";
  std::filesystem::path errFile = dir / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    setenv("LANG", lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    // The caller's choice of backups is no test's.
    unsetenv("VERSION_CONTROL");
    unsetenv("SIMPLE_BACKUP_SUFFIX");
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!stdoutPath) o.out = ReadText(outFile);
  o.err = ReadText(errFile);
  std::filesystem::remove(dir / ".stdout");
  std::filesystem::remove(errFile);
  return o;
}

// A fresh scratch directory for each test, removed afterwards; kept, and named on
// standard error, when the test failed, so that what the program left can be seen.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kobrax-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(dir_, ec);
    else std::fprintf(stderr, "scratch directory kept: %s\n", dir_.c_str());
  }

  std::filesystem::path dir_;
};

}  // namespace runprogram
