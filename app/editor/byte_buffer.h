#pragma once
// The data editor's bytes: one contiguous buffer, so the editor can hand out
// its address; appending is amortized O(1) per byte.

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteBuffer {
 public:
  std::size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::uint8_t* Data() { return bytes_.data(); }
  std::uint8_t At(std::size_t position) const { return bytes_[position]; }

  // Inserts `length` bytes before `position`; a position past the end appends.
  void Insert(std::size_t position, const std::uint8_t* data, std::size_t length);
  // Removes up to `length` bytes from `position` on.
  void Erase(std::size_t position, std::size_t length);
  // Overwrites the byte at `position`, or appends it when `position` is the size.
  void Put(std::size_t position, std::uint8_t value);
  // Empties the buffer and gives its memory back.
  void Clear();

 private:
  std::vector<std::uint8_t> bytes_;
};
