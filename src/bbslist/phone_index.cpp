#include "bbslist/phone_index.h"

namespace bbslist {

void PhoneIndex::Add(const BbsListRecord& record) { phones_.insert(GetField(record, kPhone)); }

bool PhoneIndex::Contains(const std::string& phone) const { return phones_.count(phone) != 0; }

}  // namespace bbslist
