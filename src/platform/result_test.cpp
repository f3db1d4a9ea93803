#include "platform/result.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Result, HoldsAValueOrAnError) {
  Result<std::string> value(std::string("text"));
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "text");
  EXPECT_EQ(*value, "text");

  Result<std::string> error = Result<std::string>::Error(kAccessDenied);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), kAccessDenied);
  EXPECT_EQ(error.status().error(), kAccessDenied);
}

// Taking the value of an error is a fault in the caller, which a debug build
// catches at once instead of handing on a default value.
TEST(ResultDeathTest, TheValueOfAnErrorIsCaughtInDebugBuilds) {
  Result<int> error = Result<int>::Error(kDiskReadError);
  EXPECT_DEBUG_DEATH((void)error.value(), "value\\(\\) of an error");
  EXPECT_DEBUG_DEATH((void)*error, "value\\(\\) of an error");
  EXPECT_DEBUG_DEATH((void)std::move(error).value(), "value\\(\\) of an error");
}

}  // namespace
}  // namespace platform
