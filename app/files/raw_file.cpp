/*
 * Saves a byte block to a file and loads a whole file into memory, reporting failures as text.
 * Saving opens the target, puts it back into blocking mode, writes everything and removes a
 * regular file left incomplete. Loading takes its descriptor and length from OpenLoadFile, checks
 * the length before allocating, and gives the caller the bytes only when all of them have arrived.
 */
#include "files/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "files/load_file.h"

namespace {

std::string Reason(const char* what, const std::string& fileName, int error) {
  return std::string(what) + " " + fileName + ": " + std::strerror(error);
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

}  // namespace

FileWriteResult WriteFileBytes(const std::string& fileName, const std::uint8_t* data,
                               std::size_t size) {
  FileWriteResult result;
  // Non-blocking, so a FIFO that nobody reads fails here instead of holding
  // the window; the writes then block as usual.
  const int fd = ::open(fileName.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  // Set as soon as the open succeeds, so that WriteRawFile can tell a failed create from a failed
  // write.
  result.created = true;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  // Only a regular file that this save cut short is removed; devices and
  // the like are left as they are.
  struct stat info {};
  // Determined while the descriptor is still open, because the decision to unlink comes after the
  // close.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  bool written = WriteAll(fd, data, size, result.error);
  // Some write errors surface only at close, so a failure here also fails the save. An earlier
  // write error is kept, as it is the first cause.
  if (::close(fd) != 0 && written) {
    written = false;
    result.error = errno;
  }
  if (!written && regular) ::unlink(fileName.c_str());
  return result;
}

bool WriteRawFile(const std::string& fileName, const std::uint8_t* data, std::size_t size,
                  std::string& reason) {
  const FileWriteResult result = WriteFileBytes(fileName, data, size);
  if (result.error == 0) return true;
  reason =
      Reason(result.created ? "Cannot write file" : "Cannot create file", fileName, result.error);
  return false;
}

RawReadResult ReadRawFile(const std::string& fileName, std::vector<std::uint8_t>& data,
                          std::string& reason) {
  int fd = -1;
  std::uint64_t length = 0;
  switch (OpenLoadFile(fileName, fd, length, reason)) {
    case LoadOpen::Opened:
      break;
    // Missing leaves `reason` unwritten, while Failed has filled it in.
    case LoadOpen::Missing:
    case LoadOpen::Failed:
      return RawReadResult::CannotOpen;
    case LoadOpen::NotRegular:
      return RawReadResult::Failed;
  }
  // Compared as 64 bits, ahead of the cast to size_t and the allocation below.
  if (length > RAW_FILE_MAX_SIZE) {
    ::close(fd);
    reason = "Cannot load " + fileName + ": " + std::to_string(length) + " bytes, at most " +
             std::to_string(RAW_FILE_MAX_SIZE) + " bytes (" +
             std::to_string(RAW_FILE_MAX_SIZE >> 20) + " MiB) can be loaded!";
    return RawReadResult::Failed;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    reason = "Out of memory reading " + fileName + "!";
    return RawReadResult::Failed;
  }
  std::size_t got = 0;
  // A read may return less than asked for, so the loop goes on until the buffer is full or the
  // file ends. Bytes added to the file after its length was taken are not read.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close() may change errno.
      const int error = errno;
      ::close(fd);
      reason = Reason("Cannot read file", fileName, error);
      return RawReadResult::Failed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The file ended early, for example because it was shortened during the load. A partial result
  // is refused.
  if (got != bytes.size()) {
    reason = "Cannot read file " + fileName + ": only " + std::to_string(got) + " of " +
             std::to_string(bytes.size()) + " bytes could be read";
    return RawReadResult::Failed;
  }
  // The caller's old contents are replaced only here, so every failure above leaves `data`
  // untouched.
  data = std::move(bytes);
  return RawReadResult::Read;
}
