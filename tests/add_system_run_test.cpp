// Whole runs of the program that add systems: the bytes of the records they
// append to "bbslist.bbs", the count line, and the display lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace testing_support {
namespace {

constexpr char kHost[] = "Host,512,Net_512,Darmstadt,Jane_Roe,49-6151-1000,9600,CM\n";

// A record whose every byte is `fill`, with the name and phone set.
std::string Existing(std::string_view name, std::string_view phone, unsigned char fill) {
  return ListRecordBytes(name, "Old Sysop", phone, fill);
}

std::string NodeLine(int number, std::string_view flags = "CM") {
  std::string n = std::to_string(number);
  return "," + n + ",Board_" + n + ",Darmstadt,Sysop_" + n + ",49-6151-" + n + ",9600," + std::string(flags) +
         "\n";
}

TEST(AddSystemRun, TheRecordsFieldsStandAtTheirOffsets) {
  Board board("MYNET 512\n", std::string(kHost) +
                                 ",17,Alpha_Point_BBS,Darmstadt,John_Q_Doe,49-6151-123456,9600,"
                                 "CM,XA,V32B,V42B\n;\n");
  Outcome outcome = board.Run();
  ASSERT_EQ(outcome.exit_code, 0);
  std::string list = board.ListBytes();
  ASSERT_EQ(list.size(), 345u);
  // A counted string: its length byte, then its characters.
  auto counted = [](std::string_view value) {
    return std::string(1, static_cast<char>(value.size())) + std::string(value);
  };
  EXPECT_EQ(list.substr(0, 16), counted("Alpha Point BBS"));
  EXPECT_EQ(list.substr(41, 11), counted("John Q Doe"));
  EXPECT_EQ(list.substr(77, 15), counted("49-6151-123456"));
  EXPECT_EQ(list.substr(93, 2), std::string("\x80\x25", 2));
  EXPECT_EQ(list.substr(95, 8), counted("24 hrs."));
  EXPECT_EQ(list.substr(107, 9), counted("2:512/17"));
  EXPECT_EQ(list.substr(123, 10), counted("varnholt?"));
  EXPECT_EQ(list.substr(134, 10), counted("V32 V32B "));
  // The first record of an empty list: nothing was read before it, so the
  // bytes no field sets are zero.
  EXPECT_EQ(list.substr(195), std::string(150, '\0'));
  EXPECT_EQ(list.substr(16, 41 - 16), std::string(41 - 16, '\0'));
}

TEST(AddSystemRun, AnEmptyListGrowsByOneRecordPerSystem) {
  Board board("MYNET 512\n", kHost + NodeLine(1) + NodeLine(2) + NodeLine(3) + ";\n");
  Outcome outcome = board.Run();
  ASSERT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 3));
  EXPECT_EQ(board.ListBytes().size(), 3 * 345u);
  EXPECT_EQ(Names(board), (std::vector<std::string>{"Board 1", "Board 2", "Board 3"}));
}

TEST(AddSystemRun, NewRecordsCarryTheRestOfTheLastExistingRecord) {
  std::vector<std::string> existing = {Existing("A", "1", 0x11), Existing("B", "2", 0x22),
                                       Existing("C", "3", 0x33)};
  Board board("MYNET 512\n", kHost + NodeLine(1) + NodeLine(2) + ";\n", existing);
  ASSERT_EQ(board.Run().exit_code, 0);
  std::vector<std::string> records = board.Records();
  ASSERT_EQ(records.size(), 5u);
  ASSERT_EQ(board.ListBytes().size(), 5 * 345u);
  // The records that were there are never changed.
  for (std::size_t i = 0; i < existing.size(); ++i) {
    EXPECT_EQ(records[i], existing[i]) << i;
  }
  // Bytes 195 to 344 and the unused tails of the string fields come from
  // the list's last record when the record is built.
  for (std::size_t i = 3; i < 5; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(records[i].substr(195), std::string(150, '\x33'));
    EXPECT_EQ(records[i].substr(1 + 7, 41 - 8), std::string(41 - 8, '\x33'));  // after "Board n"
  }
}

TEST(AddSystemRun, TheCountLineCountsTheWholeList) {
  std::vector<std::string> existing;
  for (int i = 0; i < 12; ++i) {
    existing.push_back(Existing("Old", "30-" + std::to_string(i), 0x40));
  }
  Board board("MYNET 512\n", kHost + NodeLine(1) + NodeLine(2) + NodeLine(3) + ";\n", existing);
  Outcome outcome = board.Run();
  ASSERT_EQ(outcome.exit_code, 0);
  std::vector<std::string> lines = outcome.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "12 different systems already listed in bbslist.bbs."),
            lines.end());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 15));
  EXPECT_EQ(board.ListBytes().size(), 15 * 345u);
}

// The count of a list past 32767 records is the true number, and appends go
// at the true end of the list.
TEST(AddSystemRun, AListOfMoreThan32767RecordsIsCountedAndAppendedExactly) {
  constexpr std::size_t kExisting = 32768;
  std::vector<std::string> existing(kExisting, Existing("Old", "30-1", 0x40));
  existing.back() = Existing("Last", "30-2", 0x41);
  Board board("MYNET 512\n", kHost + NodeLine(1) + NodeLine(2) + ";\n", existing);
  Outcome outcome = board.Run();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.console;
  std::vector<std::string> lines = outcome.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "32768 different systems already listed in bbslist.bbs."),
            lines.end());
  EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 32770));
  std::string list = board.ListBytes();
  ASSERT_EQ(list.size(), (kExisting + 2) * 345);
  std::string before;
  for (const std::string& record : existing) {
    before += record;
  }
  EXPECT_TRUE(list.starts_with(before)) << "the records from before the run were changed";
  std::vector<std::string> records = board.Records();
  EXPECT_EQ(FieldAt(records[kExisting], 0), "Board 1");
  EXPECT_EQ(FieldAt(records[kExisting + 1], 0), "Board 2");
  EXPECT_EQ(records[kExisting].substr(195), std::string(150, '\x41'));
}

TEST(AddSystemRun, ANetThatNoHostLineCanMatchAddsNothing) {
  for (std::string my_net : {"51", "5120", ""}) {
    SCOPED_TRACE("my_net \"" + my_net + "\"");
    std::vector<std::string> existing = {Existing("A", "1", 0x11), Existing("B", "2", 0x22)};
    Board board(my_net.empty() ? "" : "MYNET " + my_net + "\n",
                "Host,51,Net_51,Here,Sam,49-1,9600,CM\n" + NodeLine(1) +
                    "Host,5120,Net_5120,There,Sam,49-2,9600,CM\n" + NodeLine(2) +
                    "Host,,Net,There,Sam,49-3,9600,CM\n" + NodeLine(3),
                existing);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
    EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 2));
    EXPECT_EQ(board.ListBytes(), existing[0] + existing[1]);
  }
}

TEST(AddSystemRun, SkippedNodesPrintTheirLinesAndAddNothing) {
  Board board("MYNET 512\n", std::string(kHost) +
                                 "Hub,100,Hub_Alpha,Darmstadt,Jane_Roe,49-6151-1111,9600,CM\n"
                                 "Pvt,7,Beta_BBS,Bonn,Max_Roe,-Unpublished-,300\n"
                                 "Hold,9,Delta_BBS,Bonn,Eva_Roe,49-228-777,2400,XA\n"
                                 "Down,11,Epsilon_BBS,Bonn,Tom_Roe,49-228-888,9600,CM\n;\n");
  Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(ScanLines(outcome),
            ScanOutput({"Administrative node (Hub), skipping    ", "Private node dedected, skipping        ",
                        "Hold node found, skipping              ", "Down node found, skipping              "},
                       0));
  EXPECT_EQ(board.ListBytes(), "");
  // Nothing went to the display lists either: only the footer.
  EXPECT_EQ(board.File("varn.asc"), "\r\n" + std::string(22, ' ') + "Press enter to finish view\x01");
}

TEST(AddSystemRun, ConfiguredTextsGoIntoTheRecords) {
  Board board(
      "MYNET 512\n"
      "CMSTRING Around the clock\n"
      "NOCMSTRING Nights\n"
      "MOSTRING Mail only! \n"
      "FREQSTRING FREQ ok\n"
      "MYZONE 21\n",
      std::string(kHost) + NodeLine(1, "CM,V32,XR") + NodeLine(2, "MO,XX,HST") + ";\n");
  ASSERT_EQ(board.Run().exit_code, 0);
  std::vector<std::string> records = board.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(FieldAt(records[0], 95), "Around the ");
  EXPECT_EQ(FieldAt(records[0], 134), "V32 FREQ ok");
  EXPECT_EQ(FieldAt(records[0], 107), "21:512/1");
  EXPECT_EQ(FieldAt(records[1], 95), "Nights");
  EXPECT_EQ(FieldAt(records[1], 134), "HST Mail only! FREQ ok");
}

// Configuration lines whose value is not what it looks like, seen in the
// records they shape: the character after a keyword is its separator
// whatever it is, the value is kept as read, and the keyword is upper-cased
// through code page 437 before it is compared.
TEST(AddSystemRun, KeywordLinesAsReadShapeTheRecords) {
  const std::string nodelist_text =
      "Host,240,Net_240,Kiel,Ole_Roe,49-431-1000,9600,CM\n"
      ",1,Kiel_One,Kiel,Sysop_K,49-431-1,9600,CM\n;\n"
      "Host,2401,Net_2401,Kiel,Ole_Roe,49-431-2000,9600,CM\n"
      ",1,Kiel_Two,Kiel,Sysop_L,49-431-2,9600,CM\n;\n" +
      std::string(kHost) + NodeLine(1, "CM,MO") + ";\n";
  struct Case {
    std::string config_text;
    std::vector<std::string> addresses;  // of the records added, in order
    std::string comment;                 // of the first record added
  };
  const std::vector<Case> cases = {
      // MYNET with the W as separator and the value "ORK 2401": no Host
      // line has that in its first eight characters, so nothing is added.
      {"MYNETWORK 2401\n", {}, ""},
      // The same rule with a value that can match.
      {"MYNETW512\n", {"2:512/1"}, "=NO= BBS"},
      {"MYNET 512\nMYZONE\n", {":512/1"}, "=NO= BBS"},
      {"MYNET 512\nMYZONE 2 \n", {"2 :512/1"}, "=NO= BBS"},
      {"MYNET 512\nMO\xE1TRING mail only\n", {"2:512/1"}, "mail only"},
      {"MYNET 512\nmostring  mail only\n", {"2:512/1"}, " mail only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config_text);
    Board board(c.config_text, nodelist_text);
    Outcome outcome = board.Run();
    // Only MYNETWORK 2401 finds no net: "ORK 2401" is none.
    EXPECT_EQ(outcome.exit_code, c.addresses.empty() ? kNetNotFoundExitCode : 0);
    EXPECT_EQ(ScanLines(outcome), ScanOutput({}, static_cast<std::int64_t>(c.addresses.size())));
    std::vector<std::string> records = board.Records();
    std::vector<std::string> addresses;
    for (const std::string& record : records) {
      addresses.push_back(FieldAt(record, 107));
    }
    EXPECT_EQ(addresses, c.addresses);
    if (!records.empty()) {
      EXPECT_EQ(FieldAt(records[0], 134), c.comment);
    }
  }
}

// Three systems added: one without CM, which the lists leave out, then two
// that are listed, the first with the local prefix.
TEST(AddSystemRun, DisplayListsLeaveOutTheSystemWithoutCmAndCutTheLocalPrefix) {
  Board board("MYNET 512\nMYZIP 49-6151-\n",
              std::string(kHost) +
                  ",1,Quiet_Night_BBS,Darmstadt,Sysop_Zero,49-6151-111111,2400,XA\n"
                  ",2,Alpha_Point_BBS,Darmstadt,Sysop_One,49-6151-123456,9600,CM,V32B\n"
                  ",3,The_Long_Distance_Bulletin_Board,Frankfurt,Sysop_Two,49-69-765432,9600,CM\n"
                  ";\n");
  Outcome outcome = board.Run();
  ASSERT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 3));
  EXPECT_EQ(board.Records().size(), 3u);

  const std::string footer = std::string(22, ' ') + "Press enter to finish view\x01";
  const std::string header = std::string(27, ' ') + "Nodes around here\r\n" + std::string(27, ' ') +
                             std::string(17, '\xC4') + "\r\n\r\n";
  EXPECT_EQ(board.File("varn.asc"),
            header + "   Alpha Point BBS" + std::string(20, ' ') + "Sysop One" + std::string(12, ' ') +
                "123456\r\n" + "   The Long Distance Bulletin Board" + std::string(3, ' ') + "Sysop Two" +
                std::string(12, ' ') + "49-69-765432\r\n" + "\r\n" + footer);
  EXPECT_EQ(board.File("varn.ans"),
            "\x1B[0;0;36m" + header + "   \x1B[1;36;40mAlpha Point BBS" + std::string(20, ' ') + "Sysop One" +
                std::string(12, ' ') + "\x1B[0;0;36m123456\r\n" +
                "   \x1B[1;36;40mThe Long Distance Bulletin Board" + std::string(3, ' ') + "Sysop Two" +
                std::string(12, ' ') + "\x1B[0;0;36m49-69-765432\r\n" + "\r\n" + "\x1B[1;36;40m" + footer);
}

}  // namespace
}  // namespace testing_support
