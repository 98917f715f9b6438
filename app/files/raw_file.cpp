#include "files/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "files/load_file.h"

namespace {

std::string Reason(const char* what, const std::string& fileName, const std::string& why) {
  return std::string(what) + " " + fileName + ": " + why;
}

std::string Reason(const char* what, const std::string& fileName, int error) {
  return Reason(what, fileName, std::string(std::strerror(error)));
}

FileWriteResult Failure(bool opened, int error) { return {false, opened, std::strerror(error)}; }

FileWriteResult Failure(bool opened, const QFileDevice& file) {
  return {false, opened, file.errorString().toLocal8Bit().toStdString()};
}

// Writes all of `size` bytes, resuming after partial writes and signals.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, int& error) {
  // If 4 of 10 bytes are accepted, the next call starts at byte 4 with 6 left. With size 0 nothing
  // is written and `data` is never read.
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// The name that is no link at the end of `fileName`'s links. A relative
// target is put after the link's folder as it stands, so that the system
// resolves its ".." where the link really is; QSaveFile would fold it away
// and miss a folder on the way that is itself a link.
std::string LastOfLinks(std::string name) {
  constexpr int kMostLinks = 40;  // as the system follows at most
  for (int link = 0; link < kMostLinks; ++link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof target) break;
    const std::string::size_type slash = name.rfind('/');
    const std::string folder =
        target[0] == '/' || slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    name = folder + std::string(target, static_cast<std::size_t>(length));
  }
  return name;
}

// The bytes go to a temporary file beside the file finally written (a
// link's target), which replaces it only once they are all on the disk.
// Unbuffered: after a buffered write whose flush fails, commit() would
// still put the cut-short file in place.
FileWriteResult WriteReplacing(const std::string& fileName, const std::uint8_t* data,
                               std::size_t size) {
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(LastOfLinks(fileName))));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Failure(false, file);
  // A write the system takes only in part ends short without an error; the
  // next one reports why. Leaving without commit() removes the temporary file.
  while (size > 0) {
    const qint64 put = file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    if (put <= 0) return Failure(true, file);
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  if (::fsync(file.handle()) != 0) return Failure(true, errno);
  if (!file.commit()) return Failure(true, file);
  return {true, true, {}};
}

// Writes into what `fileName` names, which is no regular file and cannot be
// replaced by one. Non-blocking, so a FIFO that nobody reads fails here
// instead of holding the window; the writes then block as usual.
FileWriteResult WriteInPlace(const std::string& fileName, const std::uint8_t* data,
                             std::size_t size) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failure(false, errno);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // A regular file took the name since it was looked at.
    ::close(fd);
    return WriteReplacing(fileName, data, size);
  }
  int error = 0;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    ::close(fd);
    return Failure(true, error);
  }
  bool written = WriteAll(fd, data, size, error);
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return Failure(true, error);
  return {true, true, {}};
}

}  // namespace

FileWriteResult WriteFileBytes(const std::string& fileName, const std::uint8_t* data,
                               std::size_t size) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return WriteInPlace(fileName, data, size);
    // Checked here so that the refusal names the system's reason, as an open would.
    if (::access(fileName.c_str(), W_OK) != 0) return Failure(false, errno);
  } else if (errno != ENOENT) {
    return Failure(false, errno);  // a link loop, a folder that cannot be searched
  }
  return WriteReplacing(fileName, data, size);
}

bool WriteRawFile(const std::string& fileName, const std::uint8_t* data, std::size_t size,
                  std::string& reason) {
  const FileWriteResult result = WriteFileBytes(fileName, data, size);
  if (result.written) return true;
  reason =
      Reason(result.opened ? "Cannot write file" : "Cannot create file", fileName, result.reason);
  return false;
}

RawReadResult ReadRawFile(const std::string& fileName, std::vector<std::uint8_t>& data,
                          std::string& reason) {
  int fd = -1;
  std::uint64_t length = 0;
  switch (OpenLoadFile(fileName, fd, length, reason)) {
    case LoadOpen::kOpened:
      break;
    case LoadOpen::kMissing:
    case LoadOpen::kFailed:
      return RawReadResult::kCannotOpen;
    case LoadOpen::kNotRegular:
      return RawReadResult::kFailed;
  }
  if (length > kRawFileMaxSize) {
    ::close(fd);
    reason = "Cannot load " + fileName + ": " + std::to_string(length) + " bytes, at most " +
             std::to_string(kRawFileMaxSize) + " bytes (" + std::to_string(kRawFileMaxSize >> 20) +
             " MiB) can be loaded!";
    return RawReadResult::kFailed;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    reason = "Out of memory reading " + fileName + "!";
    return RawReadResult::kFailed;
  }
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      reason = Reason("Cannot read file", fileName, error);
      return RawReadResult::kFailed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != bytes.size()) {
    reason = "Cannot read file " + fileName + ": only " + std::to_string(got) + " of " +
             std::to_string(bytes.size()) + " bytes could be read";
    return RawReadResult::kFailed;
  }
  data = std::move(bytes);
  return RawReadResult::kRead;
}
