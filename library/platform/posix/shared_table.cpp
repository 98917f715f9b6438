// The shared device table: the file "<dir>/.quarnel-table" (mode 0600)
// mapped MAP_SHARED by every process of the device directory.
//
// Lifetime by flock:
//   ".quarnel-table.lock"  held exclusively around every attach and detach
//   ".quarnel-table"       held shared by each attached process for its life
// Attach: a lone process (exclusive lock on the table granted) sizes the file
// afresh and initialises it before it downgrades to shared; otherwise it
// joins, and resets a file whose size is wrong as a lone one would. Detach:
// a process that gets the exclusive lock is the last user and unlinks the
// file. A crashed process's lock goes with it, so the next lone attach
// starts from the initial values.
//
// The table holds handles, process tokens and callback values, so only a
// directory and files of this user that nobody else can write are shared
// (see private_files.h); anything else leaves the process on its own table.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/posix_internal.h"
#include "platform/posix/private_files.h"

namespace quarnel::platform {

namespace {

constexpr const char* kTableName = ".quarnel-table";
constexpr const char* kLockName = ".quarnel-table.lock";

struct TableState {
  int dirFd = -1;
  int tableFd = -1;
  void* memory = nullptr;
  std::string refusal;  // why the table is not shared
};

TableState& Table() {
  static TableState* const state = new TableState;
  return *state;
}

int Flock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Opens and exclusively locks the creation lock; -1 with `*why` on failure.
int TakeCreationLock(int dirFd, std::string* why) {
  bool created = false;
  const int fd = posix::OpenPrivateFile(dirFd, kLockName, &created, why);
  if (fd < 0) return -1;
  if (Flock(fd, LOCK_EX) != 0) {
    *why = std::string("cannot lock ") + kLockName + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

void ReleaseCreationLock(int fd) {
  Flock(fd, LOCK_UN);
  ::close(fd);
}

bool Resize(int fd, std::size_t size) {
  return ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// Called with the creation lock held.
void* Attach(TableState& state, std::size_t size, void (*init)(void*), std::string* why) {
  bool created = false;
  const int fd = posix::OpenPrivateFile(state.dirFd, kTableName, &created, why);
  if (fd < 0) return nullptr;
  auto fail = [&](const char* what) -> void* {
    *why = std::string(what) + " " + kTableName + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  };
  bool fresh = Flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!fresh) {
    struct stat st {};
    if (Flock(fd, LOCK_SH) != 0) return fail("cannot lock");
    if (::fstat(fd, &st) != 0) return fail("cannot inspect");
    fresh = st.st_size != static_cast<off_t>(size);
  }
  if (fresh && !Resize(fd, size)) return fail("cannot size");
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return fail("cannot map");
  if (fresh && init != nullptr) init(memory);
  if (Flock(fd, LOCK_SH) != 0) {
    ::munmap(memory, size);
    return fail("cannot lock");
  }
  state.tableFd = fd;
  return memory;
}

void* Map(TableState& state, std::size_t size, void (*init)(void*)) {
  const char* directory = DeviceDirectory();
  if (directory == nullptr) {
    state.refusal = posix::DeviceDirectoryProblem();
    return nullptr;
  }
  state.dirFd = posix::OpenPrivateDirectory(directory, &state.refusal);
  if (state.dirFd < 0) return nullptr;
  const int lockFd = TakeCreationLock(state.dirFd, &state.refusal);
  if (lockFd < 0) return nullptr;
  void* memory = Attach(state, size, init, &state.refusal);
  ReleaseCreationLock(lockFd);
  return memory;
}

}  // namespace

void* MapSharedTable(std::size_t size, void (*init)(void* table), const char** refusal) {
  TableState& state = Table();
  if (size == 0 || state.memory != nullptr) return nullptr;
  state.refusal.clear();
  state.memory = Map(state, size, init);
  if (state.memory == nullptr && state.dirFd >= 0) {
    ::close(state.dirFd);
    state.dirFd = -1;
  }
  if (refusal != nullptr) *refusal = state.memory == nullptr ? state.refusal.c_str() : nullptr;
  return state.memory;
}

void UnmapSharedTable() {
  TableState& state = Table();
  if (state.tableFd < 0) return;
  std::string ignored;
  const int lockFd = TakeCreationLock(state.dirFd, &ignored);
  if (Flock(state.tableFd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(state.dirFd, kTableName, 0);
  ::close(state.tableFd);
  state.tableFd = -1;
  if (lockFd >= 0) ReleaseCreationLock(lockFd);
  ::close(state.dirFd);
  state.dirFd = -1;
  // The mapping stays: threads of this process may read the table until exit.
  state.memory = nullptr;
}

}  // namespace quarnel::platform
