// Whole runs on a list whose records hold length bytes beyond their fields'
// capacity, as a damaged or foreign file may: such a field holds a text of
// that length, which no phone number of the nodelist (cut to 15 characters)
// can equal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace testing_support {
namespace {

constexpr std::size_t kPhoneOffset = 77;

TEST(DamagedRecordRun, APhoneLengthBeyondTheFieldMatchesNoNode) {
  const std::string phone = "49-6151-1234567";  // 15 characters, the field's capacity
  for (unsigned char length : {16, 200, 255}) {
    SCOPED_TRACE(static_cast<int>(length));
    std::string damaged = ListRecordBytes("Old Board", "Old Sysop", phone, 'x');
    damaged[kPhoneOffset] = static_cast<char>(length);
    Board board("MYNET 512\n",
                "Host,512,Net_512,Darmstadt,Jane_Roe,49-6151-1000,9600,CM\n"
                ",1,New_Board,Darmstadt,New_Sysop," +
                    phone + ",9600,CM\n;\n",
                {damaged});
    Outcome outcome = board.Run();
    ASSERT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 2));
    std::vector<std::string> records = board.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], damaged);
    EXPECT_EQ(FieldAt(records[1], kPhoneOffset), phone);
  }
}

}  // namespace
}  // namespace testing_support
