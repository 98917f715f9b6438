#include "files/hex_record_list.h"

#include <cstring>
#include <new>

void HexRecordList::Reserve(std::size_t records) {
  addresses_.reserve(records);
  counts_.reserve(records);
}

void HexRecordList::Append(const THexRecord& record) {
  const std::uint32_t address = record.address;
  const std::uint8_t count = record.byteCount;
  if (addresses_.empty() && !inPlace_) {
    inPlace_ = std::make_shared<std::vector<std::uint8_t>>();
    // Address space only: pages are used as the image grows into them.
    inPlace_->reserve(kHexImageMaxSize);
  }
  if (inPlace_ && address < inPlace_->size()) MoveIntoStore();

  if (inPlace_) {
    inPlace_->resize(address, std::uint8_t{0xFF});
    inPlace_->insert(inPlace_->end(), record.dataBytes, record.dataBytes + count);
  } else {
    offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    bytes_.insert(bytes_.end(), record.dataBytes, record.dataBytes + count);
  }
  addresses_.push_back(address);
  counts_.push_back(count);
  const std::uint64_t end = std::uint64_t{address} + count;
  if (end > highestEnd_) highestEnd_ = end;
}

void HexRecordList::MoveIntoStore() {
  offsets_.clear();
  offsets_.reserve(addresses_.capacity());
  bytes_.clear();
  for (std::size_t i = 0; i < addresses_.size(); ++i) {
    offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    const std::uint8_t* data = inPlace_->data() + addresses_[i];
    bytes_.insert(bytes_.end(), data, data + counts_[i]);
  }
  inPlace_.reset();
}

THexRecord HexRecordList::At(std::size_t index) const {
  THexRecord record;
  record.address = addresses_.at(index);
  record.byteCount = counts_[index];
  const std::uint8_t* data =
      inPlace_ ? inPlace_->data() + record.address : bytes_.data() + offsets_[index];
  // A record may hold no bytes, and an empty store has no data pointer.
  if (record.byteCount > 0) std::memcpy(record.dataBytes, data, record.byteCount);
  record.recordType = kHexRecordData;
  return record;
}

void HexRecordList::Clear() {
  addresses_ = {};
  counts_ = {};
  highestEnd_ = 0;
  inPlace_.reset();
  offsets_ = {};
  bytes_ = {};
}

HexImage HexRecordList::Image() const {
  // This hands out the list's own vector, so a later in-place Append would show in it.
  if (inPlace_) return inPlace_;
  try {
    auto image = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(highestEnd_),
                                                             std::uint8_t{0xFF});
    // File order matters: a later record overwrites an earlier one where they overlap.
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
      if (counts_[i] > 0)
        std::memcpy(image->data() + addresses_[i], bytes_.data() + offsets_[i], counts_[i]);
    }
    return image;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
