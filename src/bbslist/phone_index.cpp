#include "bbslist/phone_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bbslist {
namespace {

static_assert(std::endian::native == std::endian::little, "the length byte is the low word's lowest byte");

// 2^19 bits, 64 KiB: for the 32767 records of the largest list the package
// keeps, a number that no record holds finds its bit set in one question
// out of sixteen; and the bitmap stays in the processor's nearer caches.
constexpr int kBitmapBits = 19;

// The table is kept at most three quarters full, so that a search meets a
// free slot after a few steps.
constexpr std::size_t kSmallestTable = 64;

}  // namespace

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

std::uint64_t PhoneIndex::HashOf(const Key& key) {
  // The top bits of the product depend on every bit of both words.
  std::uint64_t mixed = (key.low * 0x9E3779B97F4A7C15ull) ^ key.high;
  return (mixed * 0xD6E8FEB86659FD93ull) | 1;
}

void PhoneIndex::Reserve(std::size_t numbers) { hashes_.reserve(numbers); }

void PhoneIndex::AddHash(std::uint64_t hash) {
  if (bitmap_.empty()) {
    bitmap_.assign((std::size_t{1} << kBitmapBits) / 64, 0);
  }
  hashes_.push_back(hash);
  if (hash == 0) {
    return;
  }
  std::uint64_t bit = hash >> (64 - kBitmapBits);
  bitmap_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  if (!slots_.empty()) {
    if ((used_ + 1) * 4 > slots_.size() * 3) {
      BuildTable(slots_.size() * 2);
    } else {
      Place(hashes_.size() - 1);
    }
  }
}

void PhoneIndex::Add(const shared::BbsListRecord& record) {
  Key key;
  AddHash(KeyOf(record.data() + shared::kPhone.offset, key) ? HashOf(key) : 0);
}

void PhoneIndex::AddFields(const unsigned char* first, std::size_t count, std::size_t stride) {
  for (std::size_t i = 0; i < count; ++i) {
    Key key;
    AddHash(KeyOf(first + i * stride, key) ? HashOf(key) : 0);
  }
}

void PhoneIndex::BuildTable(std::size_t slots) {
  slots_.assign(slots, 0);
  shift_ = 64 - std::countr_zero(slots);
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

bool PhoneIndex::Contains(std::string_view phone, const FieldReader& field_of) {
  if (phone.size() > shared::kPhone.capacity || hashes_.empty()) {
    return false;
  }
  unsigned char field[kFieldSize] = {};
  field[0] = static_cast<unsigned char>(phone.size());
  std::memcpy(field + 1, phone.data(), phone.size());
  Key key;
  (void)KeyOf(field, key);
  const std::uint64_t hash = HashOf(key);
  const std::uint64_t bit = hash >> (64 - kBitmapBits);
  if ((bitmap_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) {
    return false;
  }
  if (slots_.empty()) {
    BuildTable(std::bit_ceil(std::max(kSmallestTable, hashes_.size() * 4 / 3 + 1)));
  }
  std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(hash >> shift_); slots_[slot] != 0;
       slot = (slot + 1) & mask) {
    const std::uint64_t record = slots_[slot] - 1;
    if (hashes_[record] != hash) {
      continue;
    }
    // The same hash: the record itself tells whether it is the same number.
    unsigned char stored[kFieldSize];
    field_of(record, std::span<unsigned char, kFieldSize>(stored));
    Key stored_key;
    if (KeyOf(stored, stored_key) && stored_key == key) {
      return true;
    }
  }
  return false;
}

}  // namespace bbslist
