// Enumeration of present device interfaces: a snapshot of the device nodes
// (non-dot sockets) in the device directory, in the order they were
// published (inode change time, then name).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

// The index the callers pass is a position in this vector, so it stays valid until the set is
// closed. Nodes that appear or go later don't change the set.
struct InterfaceSet {
  std::vector<std::string> paths;
};

namespace {

// Sorts by seconds, then nanoseconds, then name: a node changed at 10 s 5 ns comes before one at
// 10 s 7 ns, and two with equal times fall back to their names, so the order is the same on every
// run.
struct Node {
  std::int64_t changeSeconds;
  std::int64_t changeNanoseconds;
  std::string name;
  bool operator<(const Node& other) const {
    return std::tie(changeSeconds, changeNanoseconds, name) <
           std::tie(other.changeSeconds, other.changeNanoseconds, other.name);
  }
};

const std::string* Path(InterfaceSet* set, std::uint32_t index) {
  if (set == nullptr || index >= set->paths.size()) {
    posix::SetLastError(plovix_driver::kErrorNoMoreItems);
    return nullptr;
  }
  return &set->paths[index];
}

}  // namespace

InterfaceSet* OpenInterfaceSet() {
  const char* directory = DeviceDirectory();
  DIR* dir = directory ? ::opendir(directory) : nullptr;
  if (dir == nullptr) {
    posix::SetLastError(directory ? posix::TranslateErrno(errno)
                                  : plovix_driver::kErrorFileNotFound);
    return nullptr;
  }
  std::vector<Node> nodes;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISSOCK(st.st_mode)) continue;
    nodes.push_back(Node{st.st_ctim.tv_sec, st.st_ctim.tv_nsec, entry->d_name});
  }
  ::closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  auto* set = new InterfaceSet;
  for (Node& node : nodes) set->paths.push_back(std::move(node.name));
  return set;
}

bool EnumInterface(InterfaceSet* set, std::uint32_t index) { return Path(set, index) != nullptr; }

bool InterfaceDetailSize(InterfaceSet* set, std::uint32_t index, std::uint32_t* size) {
  const std::string* path = Path(set, index);
  if (path == nullptr) return false;
  if (size != nullptr) *size = static_cast<std::uint32_t>(path->size() + 1);
  posix::SetLastError(plovix_driver::kErrorInsufficientBuffer);
  return false;
}

bool InterfaceDetail(InterfaceSet* set, std::uint32_t index, char* buffer, std::uint32_t size) {
  const std::string* path = Path(set, index);
  if (path == nullptr) return false;
  if (buffer == nullptr || size < path->size() + 1) {
    posix::SetLastError(plovix_driver::kErrorInsufficientBuffer);
    return false;
  }
  std::memcpy(buffer, path->c_str(), path->size() + 1);
  return true;
}

void CloseInterfaceSet(InterfaceSet* set) { delete set; }

}  // namespace quarnel::platform
