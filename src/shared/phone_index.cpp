#include "shared/phone_index.h"

namespace shared {

void PhoneIndex::Add(const BbsListRecord& record) {
  // A length byte beyond the field's capacity (a damaged record) stands for
  // a text longer than any number cut to the field, so it can equal none.
  if (record[kPhone.offset] > kPhone.capacity) return;
  phones_.insert(GetField(record, kPhone));
}

bool PhoneIndex::Contains(const std::string& phone) const { return phones_.count(phone) != 0; }

}  // namespace shared
