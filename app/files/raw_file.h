#pragma once
// Raw binary data files: the bytes exactly, no header, trailer or padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/hex_record.h"

// Largest raw file a load reads: the same bound as a HEX image, the largest
// image the pages can write.
inline constexpr std::uint32_t kRawFileMaxSize = kHexImageMaxSize;

// How a whole-file write ended.
struct FileWriteResult {
  bool written = false;  // every byte is in the file
  bool opened = false;   // the failure came after the file was opened for writing
  std::string reason;    // the system's reason for a failure, in the local 8-bit encoding
};

// Writes `size` bytes as the content of `fileName`. A regular file, or the
// one a link leads to (the link stays), is replaced only when every byte is
// written: the bytes go to a temporary file beside it, which then takes its
// place and its mode; where no temporary file can be made, the save fails.
// A failure leaves the old file as it was and nothing beside it. Anything
// else (a FIFO, a device) is written in place, and a FIFO that nobody reads
// fails at once: the write never waits for a reader.
FileWriteResult WriteFileBytes(const std::string& fileName, const std::uint8_t* data,
                               std::size_t size);

// WriteFileBytes, reported in words: false with `reason` naming the file
// and the system's reason when it cannot be created or fully written.
bool WriteRawFile(const std::string& fileName, const std::uint8_t* data, std::size_t size,
                  std::string& reason);

enum class RawReadResult {
  kRead,        // `data` holds the whole file
  kCannotOpen,  // the file cannot be opened for reading
  kFailed,      // refused or not read whole; `reason` names the file and why
};

// Reads the whole file. Only a regular file of at most kRawFileMaxSize
// bytes is read: anything else is refused before a byte is read, and the
// open never waits. On anything but kRead `data` is untouched.
RawReadResult ReadRawFile(const std::string& fileName, std::vector<std::uint8_t>& data,
                          std::string& reason);
