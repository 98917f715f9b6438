#include "files/load_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The directory case can only come from the second check, as the first reports a directory as
// Missing.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "something else";
}

std::string NotRegular(const std::string& fileName, mode_t mode) {
  return "Cannot load " + fileName + ": " + KindOf(mode) + ", not a regular file!";
}

}  // namespace

LoadOpen OpenLoadFile(const std::string& fileName, int& fd, std::uint64_t& size,
                      std::string& reason) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return LoadOpen::kMissing;
  if (!S_ISREG(info.st_mode)) {
    reason = NotRegular(fileName, info.st_mode);
    return LoadOpen::kNotRegular;
  }
  // Non-blocking, should the name have become a FIFO since the look above.
  const int opened = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) {
    reason = "Cannot open file " + fileName + ": " + std::strerror(errno);
    return LoadOpen::kFailed;
  }
  LoadOpen result = LoadOpen::kOpened;
  if (::fstat(opened, &info) != 0) {
    reason = "Cannot open file " + fileName + ": " + std::strerror(errno);
    result = LoadOpen::kFailed;
  } else if (!S_ISREG(info.st_mode)) {
    reason = NotRegular(fileName, info.st_mode);
    result = LoadOpen::kNotRegular;
  } else {
    // Reads of a regular file never wait; the flag goes for plain reads.
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      reason = "Cannot open file " + fileName + ": " + std::strerror(errno);
      result = LoadOpen::kFailed;
    }
  }
  if (result != LoadOpen::kOpened) {
    ::close(opened);
    return result;
  }
  fd = opened;
  size = static_cast<std::uint64_t>(info.st_size);
  return LoadOpen::kOpened;
}
