#include "shared/phone_key.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace shared {
namespace {

// The Phone field of a record that holds `phone` after its length byte,
// the rest of the field filled with `fill`.
std::array<unsigned char, PhoneKey::kFieldSize> Field(std::string_view phone, unsigned char fill) {
  std::array<unsigned char, PhoneKey::kFieldSize> field;
  field.fill(fill);
  field[0] = static_cast<unsigned char>(phone.size());
  std::copy(phone.begin(), phone.end(), field.begin() + 1);
  return field;
}

// A node's number and a record's field are one key exactly when the record
// would store the number so: its first 15 characters, nothing ignored but
// the field's bytes after its length.
TEST(PhoneKey, ANumberIsItsFieldAsTheRecordStoresIt) {
  struct Case {
    std::string number;
    std::string stored;
    bool same;
  };
  const Case cases[] = {
      {"49-89-123456", "49-89-123456", true},
      {"", "", true},
      {"49-6151-1234567", "49-6151-1234567", true},
      {"49-6151-12345678", "49-6151-1234567", true},   // cut to the field, as stored
      {"49-6151-12345678", "49-6151-12345678", true},  // the field keeps 15 of them too
      {"49-89-123456", "49-89-12345", false},
      {"49 89 123456", "49-89-123456", false},  // separators count
      {"49-89-A", "49-89-a", false},            // so does letter case
      {std::string("1\0"
                   "2",
                   3),
       std::string("1\0"
                   "2",
                   3),
       true},
      {std::string("1\0", 2), "1", false},  // a NUL is a character, not the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number + " / " + c.stored);
    const std::string stored = c.stored.substr(0, kPhone.capacity);
    for (unsigned char fill : {0x00, 0x20, 0xFF}) {
      const auto field = Field(stored, fill);
      ASSERT_TRUE(PhoneKey::OfField(field.data()));
      EXPECT_EQ(PhoneKey::OfNumber(c.number) == *PhoneKey::OfField(field.data()), c.same);
    }
  }
}

TEST(PhoneKey, AFieldLongerThanItCanBeHoldsNoNumber) {
  for (unsigned char length : {16, 200, 255}) {
    auto field = Field("123456789012345", 0);
    field[0] = length;
    EXPECT_FALSE(PhoneKey::OfField(field.data())) << int{length};
  }
}

}  // namespace
}  // namespace shared
