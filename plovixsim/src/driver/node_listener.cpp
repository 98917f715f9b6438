#include "driver/node_listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "plovix_driver/device_nodes.h"

namespace plovixsim::driver {

namespace {

// Together with the process id this keeps temporary names apart, within one process and between
// several: process 4242 uses ".pub-4242-0", then ".pub-4242-1".
std::atomic<unsigned> publishCounter{0};

// Enumeration orders nodes by change time, which the kernel keeps only to
// the scheduler tick; each node published here is given a change time past
// the one before, so the order is the order of plugging.
std::mutex orderMutex;
timespec lastChange{0, 0};

bool After(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Returns the node's inode, or 0 if it cannot be examined. The lock is held through the retries,
// so concurrent publishers are stamped one after another. After 1000 tries, at least half a second
// of sleeping, the change time is accepted as it is.
ino_t StampInOrder(int dirFd, const std::string& name) {
  std::lock_guard<std::mutex> lock(orderMutex);
  struct stat st {};
  for (int tries = 0; tries < 1000; ++tries) {
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (After(st.st_ctim, lastChange)) break;
    ::usleep(500);
    ::fchmodat(dirFd, name.c_str(), 0600, 0);  // a new change time
  }
  lastChange = st.st_ctim;
  return st.st_ino;
}

}  // namespace

NodeListener::NodeListener(std::string directory, std::string name,
                           std::function<void(int fd)> onConnection)
    : directory_(std::move(directory)),
      name_(std::move(name)),
      onConnection_(std::move(onConnection)) {}

NodeListener::~NodeListener() { Stop(); }

bool NodeListener::Publish(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + name_ + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (dirFd_ >= 0) ::close(dirFd_);
    listenFd_ = dirFd_ = -1;
    return false;
  };
  dirFd_ = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return fail("cannot open directory for");
  const std::string temporary =
      ".pub-" + std::to_string(::getpid()) + "-" + std::to_string(publishCounter++);
  sockaddr_un address{};
  socklen_t length = 0;
  if (!plovix_driver::NodeAddress(dirFd_, temporary, &address, &length)) {
    errno = ENAMETOOLONG;
    return fail("cannot address");
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("cannot create socket for");
  ::unlinkat(dirFd_, temporary.c_str(), 0);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    return fail("cannot bind");
  }
  ::fchmodat(dirFd_, temporary.c_str(), 0600, 0);
  if (::listen(listenFd_, 64) != 0 ||
      ::renameat(dirFd_, temporary.c_str(), dirFd_, name_.c_str()) != 0) {
    const int saved = errno;
    ::unlinkat(dirFd_, temporary.c_str(), 0);
    errno = saved;
    return fail("cannot publish");
  }
  nodeInode_ = StampInOrder(dirFd_, name_);
  thread_ = std::thread(&NodeListener::AcceptLoop, this);
  return true;
}

void NodeListener::Stop() {
  if (listenFd_ < 0) return;
  struct stat st {};
  // Another listener may have renamed its socket over this name; the inode comparison keeps that
  // one in place.
  if (::fstatat(dirFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == nodeInode_) {
    ::unlinkat(dirFd_, name_.c_str(), 0);
  }
  // Shutting a listening socket down wakes the blocked accept().
  ::shutdown(listenFd_, SHUT_RDWR);
  // Joined before closing, because AcceptLoop still uses listenFd_ and a closed descriptor number
  // can be reused at once.
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  ::close(dirFd_);
  listenFd_ = dirFd_ = -1;
}

void NodeListener::AcceptLoop() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      // Runs on the accept thread, so further connections wait in the backlog until the callback
      // returns.
      onConnection_(fd);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // Descriptors or memory have run out, which may pass; the pause below keeps the retry from
    // spinning.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      ::usleep(10000);
      continue;
    }
    return;  // shut down
  }
}

}  // namespace plovixsim::driver
