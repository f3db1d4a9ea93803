#include "bbslist/phone_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bbslist {
namespace {

static_assert(std::endian::native == std::endian::little, "the length byte is the low word's lowest byte");

// 2^16 bits, 8 KiB, for the numbers told: for the few thousand of a net, a
// record whose number is none of them finds its bit clear in most cases,
// and the bitmap stays in the processor's nearest cache while the hashes of
// the whole list pass it.
constexpr int kQuestionBits = 16;

// The table is kept at most three quarters full, so that a search meets a
// free slot after a few steps.
constexpr std::size_t kSmallestTable = 64;

std::size_t QuestionBit(std::uint32_t hash) { return hash & ((std::uint32_t{1} << kQuestionBits) - 1); }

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

PhoneIndex::Key PhoneIndex::KeyOfNumber(std::string_view phone) {
  unsigned char field[kFieldSize] = {};
  field[0] = static_cast<unsigned char>(phone.size());
  // An empty view may point nowhere, which memcpy must not be given.
  if (!phone.empty()) {
    std::memcpy(field + 1, phone.data(), phone.size());
  }
  Key key;
  (void)KeyOf(field, key);
  return key;
}

std::uint32_t PhoneIndex::HashOf(const Key& key) {
  // The top bits of the product depend on every bit of both words.
  std::uint64_t mixed = (key.low * 0x9E3779B97F4A7C15ull) ^ key.high;
  return static_cast<std::uint32_t>((mixed * 0xD6E8FEB86659FD93ull) >> 32) | 1u;
}

void PhoneIndex::Reserve(std::size_t numbers) { hashes_.reserve(numbers); }

bool PhoneIndex::Takes(std::uint32_t hash) const {
  if (hash == 0) {
    return false;
  }
  if (questions_.empty()) {
    return true;
  }
  const std::size_t bit = QuestionBit(hash);
  return (questions_[bit / 64] >> (bit % 64) & 1u) != 0;
}

void PhoneIndex::AddHash(std::uint32_t hash) {
  hashes_.push_back(hash);
  if (slots_.empty() || !Takes(hash)) {
    return;
  }
  if ((used_ + 1) * 4 > slots_.size() * 3) {
    BuildTable(used_ * 2 + 1);
  } else {
    Place(hashes_.size() - 1);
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

void PhoneIndex::ExpectQuestionsAbout(const std::vector<std::string_view>& phones) {
  questions_.assign((std::size_t{1} << kQuestionBits) / 64, 0);
  for (std::string_view phone : phones) {
    if (phone.size() <= shared::kPhone.capacity) {
      const std::size_t bit = QuestionBit(HashOf(KeyOfNumber(phone)));
      questions_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  // The records taken are counted first, so that the table is allocated
  // once.
  std::size_t taken = 0;
  for (std::uint32_t hash : hashes_) {
    taken += Takes(hash) ? 1 : 0;
  }
  BuildTable(taken + phones.size());
}

void PhoneIndex::BuildTable(std::size_t entries) {
  const std::size_t slots = std::bit_ceil(std::max(kSmallestTable, entries * 4 / 3 + 1));
  slots_.assign(slots, 0);
  shift_ = 32 - std::countr_zero(slots);
  used_ = 0;
  for (std::uint64_t record = 0; record < hashes_.size(); ++record) {
    if (Takes(hashes_[record])) {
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
  const Key key = KeyOfNumber(phone);
  const std::uint32_t hash = HashOf(key);
  if (!Takes(hash)) {
    // A number that was not told: from now on the table holds every record.
    questions_.clear();
    slots_.clear();
  }
  if (slots_.empty()) {
    BuildTable(hashes_.size());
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
