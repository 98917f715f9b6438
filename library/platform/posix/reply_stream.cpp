#include "platform/posix/reply_stream.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarnel::platform::posix {

namespace wire = plovix_driver::wire;

ReplyStream::ReplyStream() : buffer_(kSize) {}

ReplyStream::Fill ReplyStream::Receive(int fd) {
  std::uint8_t* at = nullptr;
  std::size_t room = 0;
  if (large_) {
    at = into_ + largeReceived_;
    // Asks for no more than this payload lacks, so the next reply's header never lands in the
    // payload buffer.
    room = header_.length - largeReceived_;
  } else {
    // Moves the unparsed bytes to the front when less than a full chunk fits behind them. This is
    // what invalidates payload pointers handed out earlier.
    if (kSize - end_ < kChunk) Compact();
    at = buffer_.data() + end_;
    room = std::min(kChunk, kSize - end_);
  }
  const ssize_t n = ::recv(fd, at, room, MSG_DONTWAIT);
  if (n == 0) return Fill::kEnd;
  if (n < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Fill::kNothing : Fill::kEnd;
  }
  const auto got = static_cast<std::size_t>(n);
  received_ += got;
  if (large_) {
    largeReceived_ += got;
  } else {
    end_ += got;
  }
  return Fill::kData;
}

bool ReplyStream::Next(wire::Reply* reply, const std::uint8_t** payload, std::uint64_t* start,
                       bool* broken) {
  *broken = false;
  largeReady_ = false;
  inTarget_ = false;
  if (!haveHeader_) {
    if (Buffered() < sizeof(wire::Reply)) {
      if (begin_ + sizeof(wire::Reply) > kSize) Compact();
      return false;
    }
    // The stream offset of begin_: with 100 bytes received and 40 still unparsed, the reply began
    // at 60.
    headerStart_ = received_ - Buffered();
    std::memcpy(&header_, buffer_.data() + begin_, sizeof(header_));
    begin_ += sizeof(header_);
    // Checked before the length is used to size a buffer. The header is already consumed here, so
    // parsing can't be taken up again after `*broken`.
    if (header_.length > wire::kMaxPayload) {
      *broken = true;
      return false;
    }
    haveHeader_ = true;
  }
  const std::size_t length = header_.length;
  if (large_) {
    if (largeReceived_ < length) return false;
    *payload = into_;
    large_ = false;
    inTarget_ = targeted_;
    largeReady_ = !targeted_;
    targeted_ = false;
  } else if (Buffered() >= length) {
    *payload = buffer_.data() + begin_;
    begin_ += length;
  } else {
    // Not all here yet: a large payload goes to a buffer of its own size,
    // which the next receives fill directly; a small one waits in place.
    if (length >= kChunk) {
      if (largePayload_.empty()) largePayload_.swap(spare_);
      largePayload_.resize(length);
      largeReceived_ = Buffered();
      std::memcpy(largePayload_.data(), buffer_.data() + begin_, largeReceived_);
      // Fewer bytes than the payload needs were buffered, so all of them belonged to it and the
      // shared buffer is now empty.
      begin_ = end_ = 0;
      into_ = largePayload_.data();
      large_ = true;
    } else if (begin_ + length > kSize) {
      Compact();
    }
    return false;
  }
  *reply = header_;
  *start = headerStart_;
  haveHeader_ = false;
  return true;
}

const wire::Reply* ReplyStream::LargePayloadUnderWay(std::uint64_t* start) const {
  if (!large_) return nullptr;
  *start = headerStart_;
  return &header_;
}

void ReplyStream::Target(std::uint8_t* buffer) {
  if (!large_ || targeted_) return;
  std::memcpy(buffer, into_, largeReceived_);
  into_ = buffer;
  targeted_ = true;
}

void ReplyStream::Untarget() {
  if (!large_ || !targeted_) return;
  // largePayload_ kept its full length while the target was in use, so the bytes fit and receiving
  // goes on at the same offset.
  std::memcpy(largePayload_.data(), into_, largeReceived_);
  into_ = largePayload_.data();
  targeted_ = false;
}

std::vector<std::uint8_t> ReplyStream::TakeLargePayload() {
  if (!largeReady_) return {};
  largeReady_ = false;
  std::vector<std::uint8_t> taken;
  taken.swap(largePayload_);
  return taken;
}

// Keeps one buffer, the one with the largest capacity; others are freed on return.
void ReplyStream::Recycle(std::vector<std::uint8_t> buffer) {
  if (buffer.capacity() >= kChunk && buffer.capacity() > spare_.capacity()) {
    spare_ = std::move(buffer);
  }
}

void ReplyStream::Compact() {
  const std::size_t n = Buffered();
  if (n > 0 && begin_ > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, n);
  begin_ = 0;
  end_ = n;
}

}  // namespace quarnel::platform::posix
