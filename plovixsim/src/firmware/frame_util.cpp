/*
 * Shared helpers for the module handlers: one frames a reply, the other logs an unanswered frame
 * and supplies the empty result.
 */
#include <cstdio>
#include <string>

#include "firmware/firmware_state.h"
#include "plovixsim/model_log.h"

namespace plovixsim {

Bytes CheckedReply(std::uint8_t module, const Bytes& data) {
  Bytes reply;
  reply.reserve(data.size() + 2);
  reply.push_back(module);
  reply.insert(reply.end(), data.begin(), data.end());
  // Module 0x85 ends with 0x7B: first and last byte add up to 256.
  reply.push_back(static_cast<std::uint8_t>(256 - module));
  return reply;
}

std::optional<Bytes> Drop(const Frame& frame, const char* why) {
  if (Verbose()) {
    std::string text = why;
    char head[64];
    std::snprintf(head, sizeof head,
                  " (%s, %zu bytes:", frame.channel == Channel::kControl ? "control" : "bulk",
                  frame.Size());
    text += head;
    // Shows at most eight bytes, so a long transfer cannot flood the log.
    for (std::size_t i = 0; i < frame.Size() && i < 8; ++i) {
      std::snprintf(head, sizeof head, " %02X", frame.bytes[i]);
      text += head;
    }
    text += frame.Size() > 8 ? " ...)" : ")";
    Log(LogKind::kFrame, "firmware", text);
  } else {
    Log(LogKind::kFrame, "firmware", why);
  }
  return std::nullopt;
}

}  // namespace plovixsim
