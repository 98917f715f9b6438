#pragma once
// Opening a data file to load it. Only regular files are read: a FIFO
// without a writer would block open() for good, and a device such as
// /dev/zero never ends. Nothing here waits.

#include <cstdint>
#include <string>

enum class LoadOpen {
  kOpened,      // `fd` is open for reading, `size` is the file's length
  kMissing,     // no such file, or a directory
  kNotRegular,  // a FIFO, device or socket; `reason` names the file and its kind
  kFailed,      // it could not be opened; `reason` names the file and the error
};

// Opens `fileName` for reading if it is a regular file. On kOpened the
// caller closes `fd`; on anything else no descriptor is left open.
LoadOpen OpenLoadFile(const std::string& fileName, int& fd, std::uint64_t& size,
                      std::string& reason);
