#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "shared/list_record.h"

namespace bbslist {

// The phone numbers of the list's records, for the duplicate test, at a
// cost close to nothing per record: the count pass reads every record
// anyway, and a run asks about a few thousand numbers at most.
//
// For every record, in the list's order, it keeps a 32-bit hash of the
// number as the record stores it (the field's length byte and its
// characters). The questions are answered from a table of records by their
// hashes, and a record whose hash matches is read again (FieldReader) and
// compared exactly, so that no two numbers are ever taken for one.
//
// When the numbers to be asked about are told first (ExpectQuestionsAbout),
// the table holds only the records whose hash may be one of theirs, found
// through a bitmap of their hashes; else, and at the first question about
// a number that was not told, it holds every record.
class PhoneIndex {
 public:
  // The size of a Phone field: its length byte and its characters.
  static constexpr std::size_t kFieldSize = shared::kPhone.capacity + 1;
  // Puts the Phone field of record `record` (counted from 0) into `field`.
  using FieldReader = std::function<void(std::uint64_t record, std::span<unsigned char, kFieldSize> field)>;

  // Makes room for `numbers` records in all.
  void Reserve(std::size_t numbers);
  // Adds the next record of the list, and the next `count` records that lie
  // `stride` bytes apart with the first Phone field at `first`.
  void Add(const shared::BbsListRecord& record);
  void AddFields(const unsigned char* first, std::size_t count, std::size_t stride);
  // The number of records added.
  std::uint64_t records() const { return hashes_.size(); }
  // Tells the numbers that the questions to come are about, before the
  // first of them; each as Contains takes it.
  void ExpectQuestionsAbout(const std::vector<std::string_view>& phones);
  // True when a record holds exactly `phone`. `field_of` reads a record's
  // field, for a record whose hash matches.
  bool Contains(std::string_view phone, const FieldReader& field_of);

 private:
  // The field's length byte and its characters, the unused rest zero, as
  // two words: the low one begins with the length byte.
  struct Key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const Key&) const = default;
  };
  static_assert(sizeof(Key) == kFieldSize);

  // The key of the Phone field at `field`; false when its length byte is
  // beyond the field (a damaged record), which no number can equal.
  static bool KeyOf(const unsigned char* field, Key& key);
  // The key of `phone` as a record would store it.
  static Key KeyOfNumber(std::string_view phone);
  // A hash of the key that depends on every bit of it; never 0, which
  // marks a record without a number.
  static std::uint32_t HashOf(const Key& key);
  void AddHash(std::uint32_t hash);
  // True when the table takes the record of `hash`: every record, or only
  // those whose hash may be one of the questions told.
  bool Takes(std::uint32_t hash) const;
  // The table of the records that it takes, with room for `entries`.
  void BuildTable(std::size_t entries);
  void Place(std::uint64_t record);

  // One per record: the hash of its number, or 0 for none.
  std::vector<std::uint32_t> hashes_;
  // A bit for the hash of every number told, by its low bits; empty when
  // none were told, or once a question came about another number.
  std::vector<std::uint64_t> questions_;
  // Open addressing by the hash's top bits: a record's number plus one, or
  // 0 for a free slot. Empty until it is built.
  std::vector<std::uint32_t> slots_;
  int shift_ = 32;  // 32 less the number of bits of a slot number
  std::size_t used_ = 0;
};

}  // namespace bbslist
