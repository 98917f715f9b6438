// The shared device table: the file "<dir>/.quarnel-table" (mode 0600)
// mapped MAP_SHARED by every process of the device directory.
//
// Lifetime by flock:
//   ".quarnel-table.lock"  held exclusively around every attach and detach
//   ".quarnel-table"       held shared by each attached process for its life
// Attach: a lone process (exclusive lock on the table granted) sizes the file
// afresh and initialises it before it downgrades to shared; otherwise it
// just joins. Detach: a process that gets the exclusive lock is the last
// user and unlinks the file. A crashed process's lock goes with it, so the
// next lone attach starts from the initial values.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {

struct TableState {
  int tableFd = -1;
  void* memory = nullptr;
  std::string tablePath;
  std::string lockPath;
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

// Opens and exclusively locks the creation lock; -1 on failure.
int TakeCreationLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (Flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void ReleaseCreationLock(int fd) {
  Flock(fd, LOCK_UN);
  ::close(fd);
}

void* Attach(TableState& state, std::size_t size, void (*init)(void*)) {
  const int fd = ::open(state.tablePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);
  const bool alone = Flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (alone) {
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      ::close(fd);
      return nullptr;
    }
  } else {
    struct stat st {};
    if (Flock(fd, LOCK_SH) != 0 || ::fstat(fd, &st) != 0 ||
        st.st_size != static_cast<off_t>(size)) {
      ::close(fd);
      return nullptr;
    }
  }
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  if (alone) {
    if (init != nullptr) init(memory);
    Flock(fd, LOCK_SH);
  }
  state.tableFd = fd;
  return memory;
}

}  // namespace

void* MapSharedTable(std::size_t size, void (*init)(void* table)) {
  TableState& state = Table();
  const char* directory = DeviceDirectory();
  if (directory == nullptr || size == 0 || state.memory != nullptr) return nullptr;
  state.tablePath = std::string(directory) + "/.quarnel-table";
  state.lockPath = state.tablePath + ".lock";
  const int lockFd = TakeCreationLock(state.lockPath);
  if (lockFd < 0) return nullptr;
  state.memory = Attach(state, size, init);
  ReleaseCreationLock(lockFd);
  return state.memory;
}

void UnmapSharedTable() {
  TableState& state = Table();
  if (state.tableFd < 0) return;
  const int lockFd = TakeCreationLock(state.lockPath);
  if (Flock(state.tableFd, LOCK_EX | LOCK_NB) == 0) ::unlink(state.tablePath.c_str());
  ::close(state.tableFd);
  state.tableFd = -1;
  if (lockFd >= 0) ReleaseCreationLock(lockFd);
  // The mapping stays: threads of this process may read the table until exit.
  state.memory = nullptr;
}

}  // namespace quarnel::platform
