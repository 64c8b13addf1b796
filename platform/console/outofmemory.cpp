#include "platform/console/outofmemory.h"

#include <cstdlib>
#include <new>

#include "platform/console/ioerror.h"

namespace {

// Given back when memory runs out, so that the exit steps and the report find some.
constexpr std::size_t ReserveSize = 256 * 1024;
void* Reserve = nullptr;

// Called by new when it found no memory; never returns, so nothing throws.
void OutOfMemory() {
  std::free(Reserve);
  Reserve = nullptr;
  FatalReportExit(nullptr, OutOfMemoryText, OutOfMemoryStatus);
}

}  // namespace

void EndOnOutOfMemory() {
  if (Reserve == nullptr) Reserve = std::malloc(ReserveSize);
  std::set_new_handler(OutOfMemory);
}
