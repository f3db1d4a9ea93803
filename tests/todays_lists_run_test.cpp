// Whole runs over nodelists like those that sysops receive today: world
// lists with zone 1 first, nodes reached only over the Internet that share
// a placeholder phone, comment lines inside a net, regions with nodes of
// their own, nets of four digits, Unix line ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "nodelist_generator.h"

namespace testing_support {
namespace {

constexpr char kHub[] = "Administrative node (Hub), skipping    ";
constexpr char kDuplicate[] = "Duplicate entry, skipping";
const std::string kDefaultFooter = std::string(22, ' ') + "Press enter to finish view\x01";

// A board whose nodelist is `list` with the given line ends.
class ListBoard : public Board {
 public:
  ListBoard(std::string_view config, const NodelistGenerator& list, LineEnd end = LineEnd::kCrLf,
            const std::vector<std::string>& records = {})
      : Board(config, "", records) {
    WriteNodelistBytes(list.Text(end));
  }
};

// The name a record gets from a node line.
std::string RecordName(const GeneratedLine& line) {
  std::string name = line.name.substr(0, 40);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

// The line of node `number` in `section` of `zone`.
const GeneratedLine& NodeLine(const NodelistGenerator& list, int zone, int section, int number) {
  for (const GeneratedLine& line : list.lines()) {
    if (line.kind == LineKind::kNode && line.zone == zone && line.section == section && line.number == number) {
      return line;
    }
  }
  throw std::logic_error("no such node in the generated list");
}

// Without WHOLENET the scan is the one the stored lists were made with:
// on the lists of today it finds nothing or ends early, and every byte it
// writes stays as it was.
TEST(TodaysListsWithoutWholeNet, NothingIsFoundWhereTheSearchCannotReachTheNet) {
  struct Case {
    std::string what;
    std::string config;
    NodelistGenerator list;
    LineEnd end;
  };
  const std::vector<Case> cases = {
      {"zone 1 first: the Zone,1 line ends the search", "MYNET 512\nMYZONE 2\n",
       WorldList(ZoneOrder::kZoneOneFirst), LineEnd::kCrLf},
      // The whole list reads as one line of 255 characters.
      {"Unix line ends", "MYNET 512\nMYZONE 2\n", WorldList(ZoneOrder::kOwnZoneFirst), LineEnd::kLf},
      {"a net of four digits", "MYNET 2448\n", WorldList(ZoneOrder::kOwnZoneFirst), LineEnd::kCrLf},
      {"a region's own nodes", "MYNET 24\n", WorldList(ZoneOrder::kOwnZoneFirst), LineEnd::kCrLf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string listed = ListRecordBytes("Listed Before", "Someone", "49-30-1", 0x42);
    ListBoard board(c.config, c.list, c.end, {listed});
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 1));
    EXPECT_EQ(board.ListBytes(), listed);
    EXPECT_EQ(board.File("varn.asc"), "\r\n" + kDefaultFooter);
    EXPECT_EQ(board.File("varn.ans"), "\r\n\x1b[1;36;40m" + kDefaultFooter);
  }
}

TEST(TodaysListsWithoutWholeNet, OwnZoneFirstEndsAtTheSecondSharedPlaceholder) {
  const NodelistGenerator list = WorldList(ZoneOrder::kOwnZoneFirst);
  ListBoard board("MYNET 512\nMYZONE 2\n", list);
  Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  // The hub is skipped, nodes 1 and 2 are added, the comment line becomes
  // an empty record, the first "-Unpublished-" a record with it as its
  // number, and the second one ends the scan as a duplicate.
  EXPECT_EQ(ScanLines(outcome), ScanOutput({kHub, kDuplicate}, 4));
  const std::vector<std::string> records = board.Records();
  ASSERT_EQ(records.size(), 4u);
  const std::vector<std::vector<std::string>> expected = {
      {RecordName(NodeLine(list, 2, 512, 1)), "49-512-555001", "2:512/1"},
      {RecordName(NodeLine(list, 2, 512, 2)), "49-512-555002", "2:512/2"},
      {"", "", "2:512/"},
      {RecordName(NodeLine(list, 2, 512, 3)), "-Unpublished-", "2:512/3"},
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((std::vector<std::string>{FieldAt(records[i], 0), FieldAt(records[i], 77), FieldAt(records[i], 107)}),
              expected[i]);
  }
}

}  // namespace
}  // namespace testing_support
