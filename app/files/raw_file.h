#pragma once
// Raw binary data files: the bytes exactly, no header, trailer or padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/hex_record.h"

// Largest raw file a load reads: the same bound as a HEX image, the largest
// image the pages can write.
inline constexpr std::uint32_t RAW_FILE_MAX_SIZE = HEX_IMAGE_MAX_SIZE;

// How a whole-file write ended.
struct FileWriteResult {
  int error = 0;         // the system's error number; 0 when every byte was written
  bool created = false;  // the file was created (or emptied) before the failure
};

// Creates (or replaces) `fileName` and writes `size` bytes. A regular file
// that a failure left partly written is removed; devices and the like stay.
// A FIFO that nobody reads fails at once: the write never waits for a reader.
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
  Failed,      // refused or not read whole; `reason` names the file and why
};

// Reads the whole file. Only a regular file of at most RAW_FILE_MAX_SIZE
// bytes is read: anything else is refused before a byte is read, and the
// open never waits. On anything but Read `data` is untouched.
RawReadResult ReadRawFile(const std::string& fileName, std::vector<std::uint8_t>& data,
                          std::string& reason);
