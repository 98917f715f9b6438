/*
 * Opens the directory and files that must belong to this user alone, and refuses them with a
 * readable reason otherwise. Both functions open first and then check the descriptor with fstat,
 * so the checks apply to the very object that is returned, even if the name is pointed elsewhere
 * meanwhile. Each failure passes through one helper that closes the descriptor, so a caller gets
 * either a checked descriptor it must close or -1.
 */
#include "platform/posix/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnel::platform::posix {

namespace {

// Masks 022 and 077: a directory of mode 0755 passes the first, 0775 does not; a file of mode 0640
// fails the second.
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kOthersAccess = S_IRWXG | S_IRWXO;
constexpr int kCreateAttempts = 8;

int Fail(int fd, std::string* why, std::string text) {
  if (fd >= 0) ::close(fd);
  *why = std::move(text);
  return -1;
}

// Evaluated as an argument of Fail, thus before Fail calls close, which could change errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

int OpenPrivateDirectory(const std::string& path, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(-1, why, Errno("cannot open device directory " + path));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(fd, why, Errno("cannot inspect device directory " + path));
  if (st.st_uid != ::geteuid()) {
    return Fail(fd, why, "device directory " + path + " is not owned by this user");
  }
  if ((st.st_mode & kOthersWrite) != 0) {
    return Fail(fd, why, "group or others can write the device directory " + path);
  }
  return fd;
}

int OpenPrivateFile(int dirFd, const std::string& name, bool* created, std::string* why) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW turns a symlink as last
  // component into ELOOP.
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  *created = false;
  int fd = -1;
  // A file that goes between the two opens is looked for again; one that
  // comes between them is opened as an existing one.
  for (int attempt = 0; fd < 0 && attempt < kCreateAttempts; ++attempt) {
    fd = ::openat(dirFd, name.c_str(), kFlags);
    // Only a missing file leads on to creation; success or another error ends the loop with errno
    // intact for the message below.
    if (fd >= 0 || errno != ENOENT) break;
    // O_EXCL makes `*created` reliable: of several processes racing here one creates the file, and
    // the others get EEXIST and go round again.
    fd = ::openat(dirFd, name.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      *created = true;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    if (errno == ELOOP) return Fail(-1, why, name + " is a symbolic link");
    return Fail(-1, why, Errno("cannot open " + name));
  }
  // The umask may have taken bits the owner needs.
  if (*created && ::fchmod(fd, 0600) != 0)
    return Fail(fd, why, Errno("cannot set mode of " + name));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(fd, why, Errno("cannot inspect " + name));
  if (!S_ISREG(st.st_mode)) return Fail(fd, why, name + " is not a regular file");
  if (st.st_uid != ::geteuid()) return Fail(fd, why, name + " is not owned by this user");
  if ((st.st_mode & kOthersAccess) != 0) {
    return Fail(fd, why, name + " has access bits for group or others");
  }
  return fd;
}

}  // namespace quarnel::platform::posix
