#include "driver/faults.h"

#include <quarnel.h>

#include <array>
#include <string>

namespace plovixsim::driver {

namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};
// The size must match the entries: a spare element would have a null name, which ParseFaultKind
// can't compare.
constexpr std::array<KindName, 8> kKindNames{{
    {FaultKind::kNone, "none"},
    {FaultKind::kNoAnswer, "no-answer"},
    {FaultKind::kLate, "late"},
    {FaultKind::kShort, "short"},
    {FaultKind::kWrongModule, "wrong-module"},
    {FaultKind::kWrongCheck, "wrong-check"},
    {FaultKind::kBadConfirm, "bad-confirm"},
    {FaultKind::kRemove, "remove"},
}};

}  // namespace

void FaultTable::Arm(std::uint8_t module, FaultKind kind, int count, std::uint32_t delayMs) {
  if (kind == FaultKind::kNone || count == 0) {
    armed_.erase(module);
    return;
  }
  // Replaces whatever was armed for the module, including its remaining count. Any negative count
  // means persistent.
  armed_[module] = Armed{Fault{kind, delayMs}, count < 0 ? kPersistent : count};
}

std::optional<Fault> FaultTable::Take(std::uint8_t module) {
  const auto it = armed_.find(module);
  if (it == armed_.end()) return std::nullopt;
  const Fault fault = it->second.fault;
  // With a count of 2, the first call leaves 1 and the second reaches 0 and erases the entry. The
  // fault was copied beforehand because erasing invalidates the iterator.
  if (it->second.remaining != kPersistent && --it->second.remaining <= 0) armed_.erase(it);
  return fault;
}

void ApplyFault(FaultKind kind, std::uint8_t module, std::optional<Bytes>* answer) {
  if (kind == FaultKind::kNoAnswer) {
    answer->reset();
    return;
  }
  if (!answer->has_value() || (*answer)->empty()) return;
  Bytes& bytes = **answer;
  switch (kind) {
    case FaultKind::kShort:
      bytes.pop_back();
      break;
    case FaultKind::kWrongModule: {
      const std::uint8_t other = bytes[0] == MOD_I2C ? MOD_SPI : MOD_I2C;
      bytes[0] = other;
      // The check byte is made to match, so only the echo test can catch it.
      if (bytes.size() >= 2) bytes.back() = static_cast<std::uint8_t>(256 - other);
      break;
    }
    case FaultKind::kWrongCheck:
      bytes.back() = static_cast<std::uint8_t>(bytes.back() + 1);
      break;
    case FaultKind::kBadConfirm:
      if (bytes.size() == 1) bytes[0] = static_cast<std::uint8_t>(module ^ 0x40);
      break;
    default:
      break;
  }
}

}  // namespace plovixsim::driver

namespace plovixsim {

// The match is exact, including case. "none" is a valid name and yields kNone, which Arm treats as
// clearing.
std::optional<FaultKind> ParseFaultKind(const std::string& text) {
  for (const driver::KindName& entry : driver::kKindNames) {
    if (text == entry.name) return entry.kind;
  }
  return std::nullopt;
}

const char* FaultKindName(FaultKind kind) {
  for (const driver::KindName& entry : driver::kKindNames) {
    if (kind == entry.kind) return entry.name;
  }
  return "?";
}

}  // namespace plovixsim
