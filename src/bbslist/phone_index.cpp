#include "bbslist/phone_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bbslist {
namespace {

// A length byte no stored number has: marks a free slot.
constexpr unsigned char kFree = 0xFF;
static_assert(shared::kPhone.capacity < kFree);
static_assert(std::endian::native == std::endian::little, "the length byte is the low word's lowest byte");

// The table is kept at most three quarters full, so that a search meets a
// free slot after a few steps.
constexpr std::size_t kMaxUsedPerFour = 3;
constexpr std::size_t kSmallestTable = 64;

// How many records of a block are looked up ahead of their insertion, so
// that the table's memory is fetched for several at once.
constexpr std::size_t kAhead = 16;

}  // namespace

void PhoneIndex::Reserve(std::size_t numbers) {
  std::size_t needed = std::bit_ceil(std::max(kSmallestTable, numbers * 4 / kMaxUsedPerFour + 1));
  if (needed > slots_.size()) {
    Grow(needed);
  }
}

void PhoneIndex::Grow(std::size_t slots) {
  std::vector<Key> old = std::move(slots_);
  slots_.assign(slots, Key{kFree, 0});
  shift_ = 64 - std::countr_zero(slots);
  used_ = 0;
  for (const Key& key : old) {
    if ((key.low & 0xFF) != kFree) {
      Insert(key, HomeOf(key));
    }
  }
}

bool PhoneIndex::KeyOf(const unsigned char* field, Key& key) {
  std::size_t length = field[0];
  if (length > shared::kPhone.capacity) {
    return false;
  }
  // The whole field is read at once; the characters after the length are
  // not part of the number and become zero, so that equal numbers give
  // equal keys.
  std::memcpy(&key.low, field, sizeof key.low);
  std::memcpy(&key.high, field + sizeof key.low, sizeof key.high);
  std::size_t bytes = length + 1;
  if (bytes < 8) {
    key.low &= (std::uint64_t{1} << (8 * bytes)) - 1;
    key.high = 0;
  } else if (bytes < 16) {
    key.high &= (std::uint64_t{1} << (8 * (bytes - 8))) - 1;
  }
  return true;
}

std::size_t PhoneIndex::HomeOf(const Key& key) const {
  // The top bits of the product depend on every bit of both words.
  std::uint64_t mixed = (key.low * 0x9E3779B97F4A7C15ull) ^ key.high;
  return static_cast<std::size_t>((mixed * 0xD6E8FEB86659FD93ull) >> shift_);
}

std::size_t PhoneIndex::SlotOf(const Key& key, std::size_t home) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t slot = home;
  while ((slots_[slot].low & 0xFF) != kFree && !(slots_[slot] == key)) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void PhoneIndex::Insert(const Key& key, std::size_t home) {
  if ((used_ + 1) * 4 > slots_.size() * kMaxUsedPerFour) {
    Grow(std::max(kSmallestTable, slots_.size() * 2));
    home = HomeOf(key);
  }
  std::size_t slot = SlotOf(key, home);
  if ((slots_[slot].low & 0xFF) == kFree) {
    slots_[slot] = key;
    ++used_;
  }
}

void PhoneIndex::Add(const shared::BbsListRecord& record) {
  Key key;
  if (!KeyOf(record.data() + shared::kPhone.offset, key)) {
    return;
  }
  if (slots_.empty()) {
    Reserve(1);  // a home needs a table
  }
  Insert(key, HomeOf(key));
}

void PhoneIndex::AddFields(const unsigned char* first, std::size_t count, std::size_t stride) {
  Reserve(used_ + count);
  Key keys[kAhead];
  std::size_t homes[kAhead];
  for (std::size_t done = 0; done < count; done += kAhead) {
    std::size_t n = std::min(kAhead, count - done);
    // First the slots of the next few are asked for, then they are filled:
    // the table is larger than the processor's nearer caches, and this way
    // its memory is fetched for several records at once.
    for (std::size_t i = 0; i < n; ++i) {
      if (!KeyOf(first + (done + i) * stride, keys[i])) {
        keys[i].low = kFree;
        continue;
      }
      homes[i] = HomeOf(keys[i]);
      __builtin_prefetch(&slots_[homes[i]]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (keys[i].low != kFree) {
        Insert(keys[i], homes[i]);
      }
    }
  }
}

bool PhoneIndex::Contains(std::string_view phone) const {
  if (phone.size() > shared::kPhone.capacity || slots_.empty()) {
    return false;
  }
  unsigned char field[shared::kPhone.capacity + 1] = {};
  field[0] = static_cast<unsigned char>(phone.size());
  std::memcpy(field + 1, phone.data(), phone.size());
  Key key;
  (void)KeyOf(field, key);
  return (slots_[SlotOf(key, HomeOf(key))].low & 0xFF) != kFree;
}

}  // namespace bbslist
