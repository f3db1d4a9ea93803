#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "shared/list_record.h"
#include "shared/phone_key.h"

namespace bbslist {

// The phone numbers of the list's records, for the duplicate test, at a
// cost close to nothing per record: the count pass reads every record
// anyway, and a run asks about a few thousand numbers at most.
//
// For every record, in the list's order, it keeps a 32-bit hash of its
// number's key. The questions are answered from a table of records by their
// hashes, built at the first question, and a record whose hash matches is
// read again (FieldReader) and compared exactly, so that no two numbers are
// ever taken for one. The table chains the records of one bucket: putting a
// record in costs two stores and no search, so building it for a list of
// 32767 records takes a fifth of the time a table that searched for a free
// slot took (measured: about 30 against 150 microseconds).
class PhoneIndex {
 public:
  // Puts the Phone field of record `record` (counted from 0) into `field`.
  using FieldReader =
      std::function<void(std::uint64_t record, std::span<unsigned char, shared::PhoneKey::kFieldSize> field)>;

  // Makes room for `numbers` records in all.
  void Reserve(std::size_t numbers);
  // Adds the next record of the list, and the next `count` records that lie
  // `stride` bytes apart with the first Phone field at `first`.
  void Add(const shared::BbsListRecord& record);
  void AddFields(const unsigned char* first, std::size_t count, std::size_t stride);
  // The number of records added.
  std::uint64_t records() const { return hashes_.size(); }
  // True when a record holds exactly the number of `key`. `field_of` reads
  // a record's field, for a record whose hash matches.
  bool Contains(const shared::PhoneKey& key, const FieldReader& field_of);

 private:
  // A hash of the key that depends on every bit of it; never 0, which
  // marks a record without a number.
  static std::uint32_t HashOf(const shared::PhoneKey& key);
  static std::uint32_t HashOfField(const unsigned char* field);
  void AddHash(std::uint32_t hash);
  // The table of every record with a number, with a bucket for each of
  // `entries` at least.
  void BuildTable(std::size_t entries);
  void Place(std::uint32_t record);

  // One per record: the hash of its number, or 0 for none.
  std::vector<std::uint32_t> hashes_;
  // The table, empty until it is built: per bucket, chosen by the hash's
  // top bits, its last record put in, plus one (0 for none); per record,
  // the record put in before it in its bucket, plus one (0 for none).
  std::vector<std::uint32_t> buckets_;
  std::vector<std::uint32_t> chained_;
  int shift_ = 32;  // 32 less the number of bits of a bucket number
};

}  // namespace bbslist
