/*
 * Runs HasPhoneNumber over a table of numbers, placeholders and plain words, tracing the text of
 * each row.
 */
#include "shared/phone_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shared {
namespace {

TEST(HasPhoneNumber, ADigitOtherThanZero) {
  struct Case {
    std::string phone;
    bool has_number;
  };
  // "000-0-0001" is true because the single 1 after the zeros is enough.
  const std::vector<Case> cases = {
      {"49-89-123456", true},  {"1-555-0100", true},    {"000-0-0001", true}, {"-Unpublished-", false},
      {"00-00-000000", false}, {"000-000-0000", false}, {"0", false},         {"", false},
      {"Max_Roe", false},      {"unlisted 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone);
    EXPECT_EQ(HasPhoneNumber(c.phone), c.has_number);
  }
}

}  // namespace
}  // namespace shared
