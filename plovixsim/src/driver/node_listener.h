// One published Unix stream socket in the device directory, with a thread
// that accepts connections on it.
//
// Publishing binds under a dot-name, listens, and only then renames the
// socket to its final name, so a watcher of the directory never sees a node
// that cannot be connected to yet. Stop() stops accepting and unlinks the
// node (if it is still ours).
#ifndef PLOVIXSIM_DRIVER_NODE_LISTENER_H
#define PLOVIXSIM_DRIVER_NODE_LISTENER_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>

namespace plovixsim::driver {

class NodeListener {
 public:
  // `onConnection` receives each accepted socket and owns it from then on.
  NodeListener(std::string directory, std::string name, std::function<void(int fd)> onConnection);
  ~NodeListener();
  NodeListener(const NodeListener&) = delete;
  NodeListener& operator=(const NodeListener&) = delete;

  bool Publish(std::string* error);
  void Stop();
  const std::string& name() const { return name_; }

 private:
  void AcceptLoop();

  std::string directory_;
  std::string name_;
  std::function<void(int fd)> onConnection_;
  int dirFd_ = -1;
  int listenFd_ = -1;
  ino_t nodeInode_ = 0;
  std::thread thread_;
};

}  // namespace plovixsim::driver

#endif  // PLOVIXSIM_DRIVER_NODE_LISTENER_H
