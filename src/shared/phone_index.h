#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/list_record.h"

namespace shared {

// The phone numbers of the records in the list, as the records store them.
// The counting pass fills it and every append adds to it, so the duplicate
// test needs no pass over the file.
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
  void Add(const BbsListRecord& record);
  // Adds the phone number of the record whose Phone field starts at `field`
  // (kPhone.capacity + 1 bytes), wherever the record stands in memory.
  void AddField(const unsigned char* field);
  // True when a record of the list holds exactly `phone`.
  bool Contains(std::string_view phone) const;

 private:
  static constexpr std::size_t kKeySize = kPhone.capacity + 1;
  using Key = std::array<unsigned char, kKeySize>;

  // The slot that holds `key`, or the empty slot where it belongs.
  std::size_t SlotOf(const Key& key) const;
  void Insert(const Key& key);
  void Grow(std::size_t slots);

  std::vector<Key> slots_;  // a power of two of them, or none
  std::size_t used_ = 0;
};

}  // namespace shared
