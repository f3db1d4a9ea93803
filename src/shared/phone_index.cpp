#include "shared/phone_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace shared {
namespace {

// A length byte no stored number has: marks a free slot.
constexpr unsigned char kFree = 0xFF;
static_assert(kPhone.capacity < kFree);

// The table is kept at most three quarters full, so that a search meets a
// free slot after a few steps.
constexpr std::size_t kMaxUsedPerFour = 3;
constexpr std::size_t kSmallestTable = 64;

}  // namespace

void PhoneIndex::Reserve(std::size_t numbers) {
  std::size_t needed = std::bit_ceil(std::max(kSmallestTable, numbers * 4 / kMaxUsedPerFour + 1));
  if (needed > slots_.size()) Grow(needed);
}

void PhoneIndex::Grow(std::size_t slots) {
  std::vector<Key> old = std::move(slots_);
  Key free{};
  free[0] = kFree;
  slots_.assign(slots, free);
  used_ = 0;
  for (const Key& key : old) {
    if (key[0] != kFree) Insert(key);
  }
}

std::size_t PhoneIndex::SlotOf(const Key& key) const {
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, key.data(), sizeof low);
  std::memcpy(&high, key.data() + sizeof low, sizeof high);
  std::uint64_t hash = (low ^ (high * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
  std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hash >> 32) & mask;
  while (slots_[slot][0] != kFree && slots_[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

void PhoneIndex::Insert(const Key& key) {
  if ((used_ + 1) * 4 > slots_.size() * kMaxUsedPerFour) {
    Grow(std::max(kSmallestTable, slots_.size() * 2));
  }
  std::size_t slot = SlotOf(key);
  if (slots_[slot][0] == kFree) {
    slots_[slot] = key;
    ++used_;
  }
}

void PhoneIndex::AddField(const unsigned char* field) {
  // A length byte beyond the field's capacity (a damaged record) stands for
  // a text longer than any number cut to the field, so it can equal none.
  std::size_t length = field[0];
  if (length > kPhone.capacity) return;
  // The characters after the length are not part of the number: the key
  // holds zero bytes there, so that equal numbers give equal keys.
  Key key{};
  std::memcpy(key.data(), field, length + 1);
  Insert(key);
}

void PhoneIndex::Add(const BbsListRecord& record) { AddField(record.data() + kPhone.offset); }

bool PhoneIndex::Contains(std::string_view phone) const {
  if (phone.size() > kPhone.capacity || slots_.empty()) return false;
  Key key{};
  key[0] = static_cast<unsigned char>(phone.size());
  std::memcpy(key.data() + 1, phone.data(), phone.size());
  return slots_[SlotOf(key)][0] != kFree;
}

}  // namespace shared
