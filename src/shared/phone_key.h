#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "shared/list_record.h"

namespace shared {

// A phone number as the list's record stores it, which is what the
// duplicate test compares: the Phone field's length byte and its characters,
// the field's unused rest zero. A node's number longer than the field is
// cut to it, as its record would store it, so that the same long number is
// found again; equal keys are the same number exactly, letter case and
// separators included.
class PhoneKey {
 public:
  // The size of a Phone field: its length byte and its characters.
  static constexpr std::size_t kFieldSize = kPhone.capacity + 1;

  // The key of a node's phone number.
  static PhoneKey OfNumber(std::string_view phone) {
    unsigned char field[kFieldSize] = {};
    const std::size_t length = phone.size() < kPhone.capacity ? phone.size() : kPhone.capacity;
    field[0] = static_cast<unsigned char>(length);
    // An empty view may point nowhere, which memcpy must not be given.
    if (length > 0) {
      std::memcpy(field + 1, phone.data(), length);
    }
    return *OfField(field);
  }
  // The key of the Phone field at `field` (kFieldSize bytes of a record);
  // nothing when its length byte is beyond the field, as only a damaged
  // record has it: such a field holds no number.
  static std::optional<PhoneKey> OfField(const unsigned char* field) {
    const std::size_t length = field[0];
    if (length > kPhone.capacity) {
      return std::nullopt;
    }
    // The whole field is read at once; the characters after the length are
    // not part of the number and become zero.
    PhoneKey key;
    std::memcpy(&key.low_, field, sizeof key.low_);
    std::memcpy(&key.high_, field + sizeof key.low_, sizeof key.high_);
    const std::size_t bytes = length + 1;
    if (bytes < 8) {
      key.low_ &= (std::uint64_t{1} << (8 * bytes)) - 1;
      key.high_ = 0;
    } else if (bytes < 16) {
      key.high_ &= (std::uint64_t{1} << (8 * (bytes - 8))) - 1;
    }
    return key;
  }

  // The field's bytes as two words, the length byte the low word's lowest
  // byte: for a hash of the key.
  std::uint64_t low() const { return low_; }
  std::uint64_t high() const { return high_; }

  friend bool operator==(const PhoneKey&, const PhoneKey&) = default;

 private:
  PhoneKey() = default;

  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
};

static_assert(sizeof(PhoneKey) == PhoneKey::kFieldSize);
static_assert(std::endian::native == std::endian::little, "the length byte is the low word's lowest byte");

}  // namespace shared
