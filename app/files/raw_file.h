#pragma once
// Raw binary data files: the bytes exactly, no header, trailer or padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a whole-file write ended.
struct FileWriteResult {
  int error = 0;         // the system's error number; 0 when every byte was written
  bool created = false;  // the file was created (or emptied) before the failure
};

// Creates (or replaces) `fileName` and writes `size` bytes. A regular file
// that a failure left partly written is removed; devices and the like stay.
FileWriteResult WriteFileBytes(const std::string& fileName, const std::uint8_t* data,
                               std::size_t size);

// Creates (or replaces) `fileName` and writes `size` bytes in one go.
// False with `reason` naming the file and the system's error when the file
// cannot be created or fully written; a regular file left partly written
// is removed.
bool WriteRawFile(const std::string& fileName, const std::uint8_t* data, std::size_t size,
                  std::string& reason);

enum class RawReadResult {
  Read,        // `data` holds the whole file
  CannotOpen,  // the file cannot be opened for reading
  Failed,      // opened, but not read whole; `reason` says why
};

// Reads the whole file. On anything but Read `data` is untouched.
RawReadResult ReadRawFile(const std::string& fileName, std::vector<std::uint8_t>& data,
                          std::string& reason);
