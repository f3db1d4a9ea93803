#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/list_record.h"

namespace bbslist {

// The phone numbers of the records in the list, as the records store them.
// One pass over the list fills it when the first duplicate test needs it,
// and every append adds to it, so no later test reads the file again.
//
// A number is kept as a fixed-size key (the field's length byte and its
// characters, the unused rest zero) in one open-addressed table, so a list of
// 32767 records takes about 1 MB in a single allocation, and freeing it at
// the end of the run is one call.
class PhoneIndex {
 public:
  // Makes room for `numbers` numbers in all, so that the table need not grow
  // while they are added.
  void Reserve(std::size_t numbers);
  // Adds the phone number of `record`.
  void Add(const shared::BbsListRecord& record);
  // Adds the phone numbers of `count` records that lie `stride` bytes apart,
  // the first Phone field at `first`: a block of records read from the
  // list, added faster than one by one.
  void AddFields(const unsigned char* first, std::size_t count, std::size_t stride);
  // True when a record of the list holds exactly `phone`.
  bool Contains(std::string_view phone) const;

 private:
  // The field's length byte and its characters, the unused rest zero, as
  // two words: the low one begins with the length byte.
  struct Key {
    std::uint64_t low;
    std::uint64_t high;
    bool operator==(const Key&) const = default;
  };
  static_assert(sizeof(Key) == shared::kPhone.capacity + 1);

  // The key of the Phone field at `field`; false when its length byte is
  // beyond the field (a damaged record), which no number can equal.
  static bool KeyOf(const unsigned char* field, Key& key);
  // Where the search for `key` starts.
  std::size_t HomeOf(const Key& key) const;
  // The slot that holds `key`, or the empty slot where it belongs, searched
  // from `home` on.
  std::size_t SlotOf(const Key& key, std::size_t home) const;
  void Insert(const Key& key, std::size_t home);
  void Grow(std::size_t slots);

  std::vector<Key> slots_;  // a power of two of them, or none
  int shift_ = 64;          // 64 less the number of bits of a slot number
  std::size_t used_ = 0;
};

}  // namespace bbslist
