/*
 * Hands a flag and a block of shared memory to the programs started from this one, through two
 * environment variables. The hook variable holds the process id but is only tested for being
 * non-empty; the previous handler stays in a plain variable, as a function's address has no
 * meaning in another process. For the block, AllocateSharedBlock creates it, SetBlockVector
 * publishes its descriptor number, and the started program calls MapBlockVector to map the same
 * memory. The list of mappings supplies the size and descriptor that FreeSharedBlock needs.
 */
#include "platform/pc/vectors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

KeyboardHandler StoredHandler = nullptr;

// Every block this program mapped, with its descriptor (-1 when it is not ours to close).
struct Mapping {
  std::uint8_t* address;
  std::size_t size;
  int fd;
};

std::vector<Mapping>& Mappings() {
  static std::vector<Mapping> mappings;
  return mappings;
}

bool VariableSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// A descriptor number written in decimal, nothing else; -1 otherwise.
int ParseDescriptor(const char* text) {
  if (text == nullptr || text[0] == '\0') return -1;
  long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    // Checked after each digit, so value cannot overflow however long the text is.
    if (value > 1000000) return -1;
  }
  return static_cast<int>(value);
}

}  // namespace

bool HookVectorSet() { return VariableSet(HookVectorVariable); }

void SetHookVector(KeyboardHandler previous) {
  StoredHandler = previous;
  setenv(HookVectorVariable, std::to_string(getpid()).c_str(), 1);
}

KeyboardHandler HookVectorHandler() { return StoredHandler; }

void ClearHookVector() {
  StoredHandler = nullptr;
  unsetenv(HookVectorVariable);
}

bool BlockVectorSet() { return VariableSet(BlockVectorVariable); }

std::uint8_t* AllocateSharedBlock(std::size_t size) {
  // No close-on-exec: the descriptor is how a program started from this one reaches the block.
  int fd = memfd_create("ctrl-key-block", 0);
  if (fd < 0) return nullptr;
  // A new memory file is empty; growing it supplies the zeroed bytes, and touching a mapping
  // beyond the file's end would raise SIGBUS.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return nullptr;
  }
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* block = static_cast<std::uint8_t*>(address);
  Mappings().push_back({block, size, fd});
  return block;
}

void SetBlockVector(std::uint8_t* block) {
  for (const Mapping& m : Mappings()) {
    // Only a block allocated here has a descriptor to publish; for one mapped from the vector, or
    // an unknown address, the variable stays as it was.
    if (m.address == block && m.fd >= 0) {
      setenv(BlockVectorVariable, std::to_string(m.fd).c_str(), 1);
      return;
    }
  }
}

std::uint8_t* MapBlockVector(std::size_t size) {
  int fd = ParseDescriptor(std::getenv(BlockVectorVariable));
  if (fd < 0) return nullptr;
  struct stat info {};
  // The number may name some other descriptor in this process, so it must be a regular file, as a
  // memfd is, and large enough for the whole mapping.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(size))
    return nullptr;
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return nullptr;
  auto* block = static_cast<std::uint8_t*>(address);
  Mappings().push_back({block, size, -1});  // the descriptor stays with the program that made it
  return block;
}

void ClearBlockVector() { unsetenv(BlockVectorVariable); }

void FreeSharedBlock(std::uint8_t* block) {
  auto& mappings = Mappings();
  for (auto it = mappings.begin(); it != mappings.end(); ++it) {
    if (it->address != block) continue;
    munmap(it->address, it->size);
    if (it->fd >= 0) close(it->fd);
    // Erasing invalidates the iterator, hence the return straight after. An address not in the
    // list is ignored.
    mappings.erase(it);
    return;
  }
}
