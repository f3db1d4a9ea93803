#include "bbslist/phone_index.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace bbslist {
namespace {

// The table is built with a bucket for every record at least, and grows
// once the records are twice its buckets: a chain holds one or two records
// on the average.
constexpr std::size_t kSmallestTable = 64;
constexpr std::size_t kRecordsPerBucket = 2;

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
  if (buckets_.empty()) {
    return;
  }
  chained_.push_back(0);
  if (hashes_.size() > buckets_.size() * kRecordsPerBucket) {
    BuildTable(hashes_.size() * 2);
  } else if (hash != 0) {
    Place(static_cast<std::uint32_t>(hashes_.size() - 1));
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
  const std::size_t buckets = std::bit_ceil(std::max(kSmallestTable, entries));
  buckets_.assign(buckets, 0);
  // As much room as the hashes have, so that records added later do not
  // move the chains.
  chained_.reserve(hashes_.capacity());
  chained_.assign(hashes_.size(), 0);
  shift_ = 32 - std::countr_zero(buckets);
  for (std::size_t record = 0; record < hashes_.size(); ++record) {
    if (hashes_[record] != 0) {
      Place(static_cast<std::uint32_t>(record));
    }
  }
}

void PhoneIndex::Place(std::uint32_t record) {
  std::uint32_t& bucket = buckets_[hashes_[record] >> shift_];
  chained_[record] = bucket;
  bucket = record + 1;
}

bool PhoneIndex::Contains(const shared::PhoneKey& key, const FieldReader& field_of) {
  if (hashes_.empty()) {
    return false;
  }
  // Built at the first question: a run that asks none pays for no table.
  if (buckets_.empty()) {
    BuildTable(hashes_.size());
  }
  const std::uint32_t hash = HashOf(key);
  for (std::uint32_t entry = buckets_[hash >> shift_]; entry != 0; entry = chained_[entry - 1]) {
    const std::uint32_t record = entry - 1;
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
