#pragma once
// The data records of the last HEX load, in file order, and the image they
// make. The list owns the records' bytes.
//
// While each record starts at or above the end of the ones before it (what
// HEX writers produce), the records' bytes are kept in place in the image
// itself, 0xFF between them, so a load costs one image and no second copy.
// The first record that lands lower moves every record into a packed store of
// its own bytes, and the image is then built from the store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/hex_record.h"

// A HEX image, shared with the record list that holds its bytes.
using HexImage = std::shared_ptr<const std::vector<std::uint8_t>>;

class HexRecordList {
 public:
  // Room for `records` records, so a large load does not reallocate while
  // it grows; reserved room that is never used costs no memory.
  void Reserve(std::size_t records);
  // Appends a data record at its absolute address.
  void Append(const THexRecord& record);
  std::size_t Count() const { return addresses_.size(); }
  bool Empty() const { return addresses_.empty(); }
  // Record `index` as parsed, type 00.
  THexRecord At(std::size_t index) const;
  // Releases every record.
  void Clear();

  // The image from address 0 to the highest record end: 0xFF where no
  // record lies, later records winning where they overlap. Null when the
  // image cannot be allocated.
  HexImage Image() const;

 private:
  void MoveIntoStore();

  std::vector<std::uint32_t> addresses_;                // each record's absolute address
  std::vector<std::uint8_t> counts_;                    // each record's byte count
  std::uint64_t highestEnd_ = 0;                        // highest address + count of all records
  std::shared_ptr<std::vector<std::uint8_t>> inPlace_;  // the image while records ascend
  std::vector<std::uint32_t> offsets_;  // packed store: each record's start in bytes_
  std::vector<std::uint8_t> bytes_;     // packed store: the records' bytes, in file order
};
