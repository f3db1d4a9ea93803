#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "shared/list_record.h"

namespace shared {

// The phone numbers of the records in the list, as the records store them.
// The counting pass fills it and every append adds to it, so the duplicate
// test needs no pass over the file.
class PhoneIndex {
 public:
  // Adds the phone number of `record`.
  void Add(const BbsListRecord& record);
  // True when a record of the list holds exactly `phone`.
  bool Contains(const std::string& phone) const;

 private:
  std::unordered_set<std::string> phones_;
};

}  // namespace shared
