// The driver's replies as this side reads them off a device connection:
// whole replies (header and payload) cut out of whatever each receive
// brought, however the stream was split. Small replies are parsed in place
// in one buffer; a large payload is received straight into a buffer of its
// own size, or into a buffer the owner names for it (Target). Not
// thread-safe: only the thread that holds the connection's read turn uses
// it, or another while no thread holds the turn.
#ifndef QUARNEL_PLATFORM_POSIX_REPLY_STREAM_H
#define QUARNEL_PLATFORM_POSIX_REPLY_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plovix_driver/wire.h"

namespace quarnel::platform::posix {

class ReplyStream {
 public:
  enum class Fill {
    kData,     // bytes were received
    kNothing,  // the socket had nothing, or the call was interrupted
    kEnd,      // the stream has ended (or failed)
  };

  // Payloads of this size and more are received into buffers of their own.
  static constexpr std::size_t kLargePayload = 8 * 1024;

  ReplyStream();

  // One receive that does not block, appending what the socket `fd` has.
  Fill Receive(int fd);

  // The next whole reply among the bytes received, if there is one: its
  // header, its payload (valid until the next Receive or Next call) and the
  // stream offset at which the reply began. False when more bytes are
  // needed, or with `*broken` set when a reply announces a payload longer
  // than the wire allows.
  bool Next(plovix_driver::wire::Reply* reply, const std::uint8_t** payload, std::uint64_t* start,
            bool* broken);

  // The payload of the reply Next just returned, when it came in a buffer of
  // its own: moves that buffer out (the next large payload gets a new one).
  // Empty otherwise.
  std::vector<std::uint8_t> TakeLargePayload();

  // A taken payload buffer that is no longer needed, kept for the next large
  // payload. Receive never touches it, so it may be called while another
  // thread receives, under the lock that Next is called under.
  void Recycle(std::vector<std::uint8_t> buffer);

  // The header of the large payload being received, and where its reply
  // began; null when none is under way.
  const plovix_driver::wire::Reply* LargePayloadUnderWay(std::uint64_t* start) const;

  // Receives the rest of the large payload under way into `buffer`, which
  // holds at least its length; what came so far is copied there first.
  void Target(std::uint8_t* buffer);
  // Takes the payload under way back from the target buffer (copying what
  // it received so far) so that the buffer may go.
  void Untarget();
  // The buffer named by Target while its payload is under way, else null.
  const std::uint8_t* target() const { return large_ && targeted_ ? into_ : nullptr; }
  // True when the payload Next just returned lies in the target buffer.
  bool PayloadInTarget() const { return inTarget_; }

  // Bytes taken from the socket so far.
  std::uint64_t received() const { return received_; }

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  // The most one receive takes into the shared buffer, and the payload size
  // from which a payload gets a buffer of its own: so a large payload is
  // copied once at most a chunk's worth, and received in place after that.
  static constexpr std::size_t kChunk = kLargePayload;

  std::size_t Buffered() const { return end_ - begin_; }
  void Compact();

  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // first byte not yet parsed
  std::size_t end_ = 0;    // one past the last byte received
  std::uint64_t received_ = 0;

  bool haveHeader_ = false;  // `header_` is parsed, its payload still comes
  plovix_driver::wire::Reply header_{};
  std::uint64_t headerStart_ = 0;
  bool large_ = false;       // the payload goes into `largePayload_`
  bool largeReady_ = false;  // Next returned the payload in `largePayload_`
  std::vector<std::uint8_t> largePayload_;
  std::uint8_t* into_ = nullptr;  // where the large payload goes: `largePayload_` or the target
  bool targeted_ = false;         // `into_` is the target buffer
  bool inTarget_ = false;         // Next returned a payload in the target buffer
  std::size_t largeReceived_ = 0;
  std::vector<std::uint8_t> spare_;  // a recycled buffer for the next large payload
};

}  // namespace quarnel::platform::posix

#endif  // QUARNEL_PLATFORM_POSIX_REPLY_STREAM_H
