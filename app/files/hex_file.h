#pragma once
// Intel HEX loader of the write editors.
//
// A record line is ':' followed by hexadecimal digit pairs:
//
//   | chars   | field          | notes                                      |
//   |---------|----------------|--------------------------------------------|
//   | 1-2     | byte count     | data bytes that follow (at most 128 read)  |
//   | 3-6     | address offset | 16 bits, high byte first                   |
//   | 7-8     | record type    | 00 data, 01 end, 02 segment, 04 linear     |
//   | 9-...   | data           | byte count pairs (02/04: exactly 2 bytes)  |
//   | next 2  | checksum       | all bytes of the record sum to 0 mod 256   |
//
// 02 sets the base address to value x 16, 04 to value x 65536; the base holds
// for every later data record. The image starts at address 0, runs to the
// highest end of any data record, is 0xFF where no record lies, and later
// records overwrite earlier ones.

#include <string>
#include <string_view>

#include "files/hex_record.h"
#include "files/hex_record_list.h"

// Parses one line into `record` (a new, all-0xFF record). False for anything
// that is not a well-formed record of type 00, 01, 02 or 04.
bool ParseHexLine(std::string_view line, THexRecord& record);

// Releases every record and empties the list.
void ClearHexRecords(HexRecordList& records);

// Reads the HEX file `fileName` (a local 8-bit path) into `records` and, on
// true, gives `image`, the HEX image from address 0. Only a regular file is
// read, and the open never waits. On false `image` is untouched and `message`
// holds the text to show: "<name> no exist!", "File format error!" (also for
// a line longer than kHexLineMaxLength), or why the file or the image is
// refused or the file unreadable.
// The records parsed before a failure stay in `records` until the next load.
bool LoadHexFile(const std::string& fileName, HexRecordList& records, HexImage& image,
                 std::string& message);
