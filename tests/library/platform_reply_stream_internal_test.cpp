// The replies of the driver as the platform layer cuts them out of a
// connection, however the stream arrives: in single bytes, in odd pieces,
// whole, with payloads small and large.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/posix/reply_stream.h"
#include "test_bytes.h"

namespace {

namespace wire = plovix_driver::wire;
using quarnel::platform::posix::ReplyStream;
using Bytes = std::vector<std::uint8_t>;

struct Parsed {
  wire::Reply reply;
  Bytes payload;
  std::uint64_t start;
};

class ReplyStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }

  // Appends one reply with `payload` to `stream`.
  static void Add(Bytes* stream, std::uint32_t type, std::uint32_t id, const Bytes& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    const wire::Reply reply{type, id, 0, length, length};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&reply);
    stream->insert(stream->end(), bytes, bytes + sizeof(reply));
    stream->insert(stream->end(), payload.begin(), payload.end());
  }

  // Sends `stream` in pieces of `piece` bytes, taking what arrived after
  // each piece, and returns every whole reply in order.
  std::vector<Parsed> Feed(const Bytes& stream, std::size_t piece) {
    std::vector<Parsed> parsed;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t n = std::min(piece, stream.size() - at);
      EXPECT_TRUE(wire::SendAll(fds_[1], stream.data() + at, n));
      while (reader_.Receive(fds_[0]) == ReplyStream::Fill::kData) Take(&parsed);
    }
    return parsed;
  }

  void Take(std::vector<Parsed>* parsed) {
    wire::Reply reply{};
    const std::uint8_t* payload = nullptr;
    std::uint64_t start = 0;
    bool broken = false;
    while (reader_.Next(&reply, &payload, &start, &broken)) {
      parsed->push_back(Parsed{reply, Bytes(payload, payload + reply.length), start});
    }
    EXPECT_FALSE(broken);
  }

  int fds_[2] = {-1, -1};
  ReplyStream reader_;
};

TEST_F(ReplyStreamTest, RepliesComeOutWholeHoweverTheStreamIsCut) {
  const Bytes large = TestBytes(65537, 0, 7);  // the largest I2C answer, past half the buffer
  Bytes stream;
  Add(&stream, wire::kComplete, 1, {});
  Add(&stream, wire::kAnswer, 0, {0x81, 0x42, 0x7F});
  Add(&stream, wire::kAnswer, 0, large);
  Add(&stream, wire::kComplete, 2, TestBytes(4098, 0, 7));
  Add(&stream, wire::kAnswer, 0, large);  // a second large one reuses nothing it should not
  const std::size_t header = sizeof(wire::Reply);
  const std::uint64_t starts[] = {0, header, 2 * header + 3, 3 * header + 3 + 65537,
                                  4 * header + 3 + 65537 + 4098};
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, header, std::size_t{4096}, std::size_t{70000}}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    ReplyStream fresh;
    std::swap(reader_, fresh);
    const std::vector<Parsed> parsed = Feed(stream, piece);
    ASSERT_EQ(parsed.size(), 5u);
    EXPECT_EQ(parsed[0].reply.id, 1u);
    EXPECT_EQ(parsed[1].payload, (Bytes{0x81, 0x42, 0x7F}));
    EXPECT_EQ(parsed[2].payload, large);
    EXPECT_EQ(parsed[3].payload, TestBytes(4098, 0, 7));
    EXPECT_EQ(parsed[4].payload, large);
    for (std::size_t i = 0; i < parsed.size(); ++i) EXPECT_EQ(parsed[i].start, starts[i]) << i;
    EXPECT_EQ(reader_.received(), stream.size());
  }
}

TEST_F(ReplyStreamTest, APayloadLongerThanTheWireAllowsBreaksTheStream) {
  const wire::Reply reply{wire::kAnswer, 0, 0, 0, wire::kMaxPayload + 1};
  ASSERT_TRUE(wire::SendAll(fds_[1], &reply, sizeof(reply)));
  ASSERT_EQ(reader_.Receive(fds_[0]), ReplyStream::Fill::kData);
  wire::Reply parsed{};
  const std::uint8_t* payload = nullptr;
  std::uint64_t start = 0;
  bool broken = false;
  EXPECT_FALSE(reader_.Next(&parsed, &payload, &start, &broken));
  EXPECT_TRUE(broken);
}

// A large payload under way can be received into a buffer the owner names,
// and taken back from it before the buffer goes: the payload comes out
// whole either way, and the named buffer holds only what it was given.
TEST_F(ReplyStreamTest, ALargePayloadGoesIntoANamedBufferUntilTakenBack) {
  struct Case {
    const char* name;
    std::size_t targetAt;    // stream bytes sent before Target
    std::size_t untargetAt;  // before Untarget; 0: never
  };
  const std::size_t header = sizeof(wire::Reply);
  const Case cases[] = {
      {"named as soon as it is under way", header + 1, 0},
      {"named halfway", 32768, 0},
      {"named, then taken back", 16384, 40960},
      {"taken back right away", 16384, 16384},
  };
  const Bytes large = TestBytes(65537, 0, 7);
  Bytes stream;
  Add(&stream, wire::kComplete, 1, {});
  Add(&stream, wire::kAnswer, 0, large);
  Add(&stream, wire::kAnswer, 0, large);  // the next one is the stream's own again
  constexpr std::size_t kPiece = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyStream fresh;
    std::swap(reader_, fresh);
    Bytes named(large.size() + 1, 0xEE);
    bool targeted = false;
    bool untargeted = false;
    std::size_t givenToNamed = 0;  // payload bytes received while the buffer was named
    std::vector<Parsed> parsed;
    std::vector<bool> inNamed;
    for (std::size_t at = 0; at < stream.size(); at += kPiece) {
      const std::size_t n = std::min(kPiece, stream.size() - at);
      ASSERT_TRUE(wire::SendAll(fds_[1], stream.data() + at, n));
      while (reader_.Receive(fds_[0]) == ReplyStream::Fill::kData) {
        wire::Reply reply{};
        const std::uint8_t* payload = nullptr;
        std::uint64_t start = 0;
        bool broken = false;
        while (reader_.Next(&reply, &payload, &start, &broken)) {
          parsed.push_back(Parsed{reply, Bytes(payload, payload + reply.length), start});
          inNamed.push_back(reader_.PayloadInTarget());
          if (reader_.PayloadInTarget()) {
            EXPECT_EQ(payload, named.data());
          }
        }
      }
      std::uint64_t start = 0;
      if (!targeted && at + n >= c.targetAt && reader_.LargePayloadUnderWay(&start) != nullptr) {
        EXPECT_EQ(reader_.LargePayloadUnderWay(&start)->type, wire::kAnswer);
        EXPECT_EQ(start, header);
        reader_.Target(named.data());
        EXPECT_EQ(reader_.target(), named.data());
        targeted = true;
      }
      if (targeted && !untargeted && c.untargetAt != 0 && at + n >= c.untargetAt) {
        givenToNamed = at + n - 2 * header;
        reader_.Untarget();
        EXPECT_EQ(reader_.target(), nullptr);
        untargeted = true;
      }
    }
    ASSERT_TRUE(targeted);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1].payload, large);
    EXPECT_EQ(parsed[2].payload, large);
    EXPECT_EQ(inNamed, (std::vector<bool>{false, c.untargetAt == 0, false}));
    if (c.untargetAt == 0) givenToNamed = large.size();
    EXPECT_TRUE(std::equal(large.begin(), large.begin() + givenToNamed, named.begin()));
    EXPECT_EQ(std::count(named.begin() + givenToNamed, named.end(), 0xEE),
              named.size() - givenToNamed)
        << "written past what it was given";
    EXPECT_EQ(reader_.target(), nullptr);
  }
}

TEST_F(ReplyStreamTest, NothingWaitingAndTheEndAreTold) {
  EXPECT_EQ(reader_.Receive(fds_[0]), ReplyStream::Fill::kNothing);
  ::close(fds_[1]);
  fds_[1] = -1;
  EXPECT_EQ(reader_.Receive(fds_[0]), ReplyStream::Fill::kEnd);
}

}  // namespace
