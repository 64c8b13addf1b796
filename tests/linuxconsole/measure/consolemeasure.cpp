// consolemeasure: CONFNODO on the guest machine's console, measured. Prints the
// machine's boot time, how many of 12 lone Ctrl taps of 10, 20 and 30 ms take the
// form back to its first field, and the processor time CONFNODO uses while it waits
// one minute for a key; as root (the keyboards' event devices can be read) and as a
// user without root's rights (only the shift state), or only as the one named by the
// argument ("root" or "user"). KOBRAX_GUEST_KIT chooses the kit.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "linuxconsole/consolesession.h"

namespace {

using namespace consolesession;

constexpr int Taps = 12;
constexpr auto TapSeenLimit = 3s;
constexpr auto WaitingTime = 60s;

// Of `Taps` taps held `holdMs`, how many were seen; -1 when the session went wrong.
int LoneCtrlHits(GuestMachine& guest, const std::string& name, const std::string& how, int holdMs) {
  ConsoleSession session(guest);
  if (!session.Start(name, how)) return -1;
  int hits = 0;
  for (int tap = 0; tap < Taps; ++tap) {
    if (!session.PressTo({"tab"}, Alias)) return -1;
    if (!guest.Press({"ctrl"}, holdMs)) return -1;
    if (session.CursorOn(CallSign, TapSeenLimit)) {
      ++hits;
    } else if (!session.PressTo({"ctrl"}, CallSign)) {
      return -1;
    }
  }
  return session.Leave() ? hits : -1;
}

// Nanoseconds on the processor, from the guest's /proc/PID/schedstat.
long long CpuNanoseconds(GuestMachine& guest, const std::string& pid) {
  auto stat = guest.Run("cat /proc/" + pid + "/schedstat");
  return stat ? std::atoll(stat->c_str()) : -1;
}

// Processor time of CONFNODO waiting a minute in its first field, in milliseconds.
double WaitingCpuMs(GuestMachine& guest, const std::string& name, const std::string& how) {
  ConsoleSession session(guest);
  if (!session.Start(name, how)) return -1;
  std::string pid = guest.Run("pidof confnodo").value_or("");
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  long long before = CpuNanoseconds(guest, pid);
  std::this_thread::sleep_for(WaitingTime);
  long long after = CpuNanoseconds(guest, pid);
  if (!session.Leave() || before < 0 || after < 0) return -1;
  return static_cast<double>(after - before) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // "root" or "user" measures only that one.
  const std::string only = argc > 1 ? argv[1] : "";
  std::string problem = GuestMachine::KitProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "consolemeasure: %s\n", problem.c_str());
    return 77;
  }
  GuestMachine guest;
  std::string error;
  if (!guest.Boot(error)) {
    std::fprintf(stderr, "consolemeasure: %s\n", error.c_str());
    return 1;
  }
  std::printf("boot %lld ms (%s)\n", static_cast<long long>(guest.BootTime().count()),
              GuestMachine::HasKvm() ? "KVM" : "emulated");
  int run = 0;
  for (const char* how : {"", "user"}) {
    const char* who = *how == '\0' ? "root" : "user";
    if (!only.empty() && only != who) continue;
    for (int hold : {10, 20, 30}) {
      int hits = LoneCtrlHits(guest, "taps" + std::to_string(++run), how, hold);
      std::printf("%s: lone Ctrl of %d ms seen %d of %d\n", who, hold, hits, Taps);
      std::fflush(stdout);
    }
    double ms = WaitingCpuMs(guest, "wait" + std::to_string(++run), how);
    std::printf("%s: processor time waiting %lld s: %.1f ms\n", who,
                static_cast<long long>(WaitingTime.count()), ms);
    std::fflush(stdout);
  }
  return 0;
}
