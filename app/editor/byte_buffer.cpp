#include "byte_buffer.h"

#include <algorithm>

void ByteBuffer::Insert(std::size_t position, const std::uint8_t* data, std::size_t length) {
  if (data == nullptr || length == 0) return;
  position = std::min(position, bytes_.size());
  // Bytes that come from this buffer itself are copied first: the insert
  // may move the storage they lie in.
  if (!bytes_.empty() && data >= bytes_.data() && data < bytes_.data() + bytes_.size()) {
    std::vector<std::uint8_t> copy(data, data + length);
    Insert(position, copy.data(), copy.size());
    return;
  }
  if (position == bytes_.size()) {
    // vector's append grows geometrically, unlike a ranged insert into a
    // buffer whose capacity was sized exactly.
    if (bytes_.capacity() - bytes_.size() < length)
      bytes_.reserve(std::max(bytes_.size() + length, bytes_.capacity() * 2));
  }
  bytes_.insert(bytes_.begin() + std::ptrdiff_t(position), data, data + length);
}

void ByteBuffer::Erase(std::size_t position, std::size_t length) {
  if (position >= bytes_.size()) return;
  length = std::min(length, bytes_.size() - position);
  bytes_.erase(bytes_.begin() + std::ptrdiff_t(position),
               bytes_.begin() + std::ptrdiff_t(position + length));
}

void ByteBuffer::Put(std::size_t position, std::uint8_t value) {
  if (position < bytes_.size())
    bytes_[position] = value;
  else if (position == bytes_.size())
    bytes_.push_back(value);
}

void ByteBuffer::Clear() { std::vector<std::uint8_t>().swap(bytes_); }
