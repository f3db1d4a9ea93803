#include "bbslist/phone_index.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace bbslist {
namespace {

// The table is kept at most three quarters full, so that a search meets a
// free slot after a few steps.
constexpr std::size_t kSmallestTable = 64;

}  // namespace

std::uint32_t PhoneIndex::HashOf(const shared::PhoneKey& key) {
  // The top bits of the product depend on every bit of both words.
  std::uint64_t mixed = (key.low() * 0x9E3779B97F4A7C15ull) ^ key.high();
  return static_cast<std::uint32_t>((mixed * 0xD6E8FEB86659FD93ull) >> 32) | 1u;
}

std::uint32_t PhoneIndex::HashOfField(const unsigned char* field) {
  const std::optional<shared::PhoneKey> key = shared::PhoneKey::OfField(field);
  return key ? HashOf(*key) : 0;
}

void PhoneIndex::Reserve(std::size_t numbers) { hashes_.reserve(numbers); }

void PhoneIndex::AddHash(std::uint32_t hash) {
  hashes_.push_back(hash);
  if (slots_.empty() || hash == 0) {
    return;
  }
  if ((used_ + 1) * 4 > slots_.size() * 3) {
    BuildTable(used_ * 2 + 1);
  } else {
    Place(hashes_.size() - 1);
  }
}

void PhoneIndex::Add(const shared::BbsListRecord& record) {
  AddHash(HashOfField(record.data() + shared::kPhone.offset));
}

void PhoneIndex::AddFields(const unsigned char* first, std::size_t count, std::size_t stride) {
  for (std::size_t i = 0; i < count; ++i) {
    AddHash(HashOfField(first + i * stride));
  }
}

void PhoneIndex::BuildTable(std::size_t entries) {
  const std::size_t slots = std::bit_ceil(std::max(kSmallestTable, entries * 4 / 3 + 1));
  slots_.assign(slots, 0);
  shift_ = 32 - std::countr_zero(slots);
  used_ = 0;
  for (std::uint64_t record = 0; record < hashes_.size(); ++record) {
    if (hashes_[record] != 0) {
      Place(record);
    }
  }
}

void PhoneIndex::Place(std::uint64_t record) {
  std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hashes_[record] >> shift_);
  while (slots_[slot] != 0) {
    slot = (slot + 1) & mask;
  }
  slots_[slot] = static_cast<std::uint32_t>(record + 1);
  ++used_;
}

bool PhoneIndex::Contains(const shared::PhoneKey& key, const FieldReader& field_of) {
  if (hashes_.empty()) {
    return false;
  }
  // Built at the first question: a run that asks none pays for no table.
  if (slots_.empty()) {
    BuildTable(hashes_.size());
  }
  const std::uint32_t hash = HashOf(key);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(hash >> shift_); slots_[slot] != 0;
       slot = (slot + 1) & mask) {
    const std::uint64_t record = slots_[slot] - 1;
    if (hashes_[record] != hash) {
      continue;
    }
    // The same hash: the record itself tells whether it is the same number.
    unsigned char stored[shared::PhoneKey::kFieldSize];
    field_of(record, std::span<unsigned char, shared::PhoneKey::kFieldSize>(stored));
    if (shared::PhoneKey::OfField(stored) == key) {
      return true;
    }
  }
  return false;
}

}  // namespace bbslist
