// Whole runs over nodelists like those that sysops receive today: world
// lists with zone 1 first, nodes reached only over the Internet that share
// a placeholder phone, comment lines inside a net, regions with nodes of
// their own, nets of four digits, Unix line ends.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "conversion_fixture.h"
#include "nodelist_generator.h"

namespace testing_support {
namespace {

constexpr char kHub[] = "Administrative node (Hub), skipping    ";
constexpr char kPrivate[] = "Private node dedected, skipping        ";
constexpr char kHold[] = "Hold node found, skipping              ";
constexpr char kDown[] = "Down node found, skipping              ";
constexpr char kNoPhone[] = "No phone number, skipping              ";
constexpr char kDuplicate[] = "Duplicate entry, skipping";
const std::string kDefaultFooter = std::string(22, ' ') + "Press enter to finish view\x01";

// A board whose nodelist is `list` with the given line ends.
class ListBoard : public Board {
 public:
  ListBoard(std::string_view config_text, const NodelistGenerator& list, LineEnd end = LineEnd::kCrLf,
            const std::vector<std::string>& records = {})
      : Board(config_text, "", records) {
    WriteNodelistBytes(list.Text(end));
  }
};

// The name a record gets from a node line.
std::string RecordName(const GeneratedLine& line) {
  std::string name = line.name.substr(0, 40);
  for (char& c : name) {
    if (c == '_') {
      c = ' ';
    }
  }
  return name;
}

// The line of node `number` in `section` of `zone`.
const GeneratedLine& NodeLine(const NodelistGenerator& list, int zone, int section, int number) {
  for (const GeneratedLine& line : list.lines()) {
    if (line.kind == LineKind::kNode && line.zone == zone && line.section == section &&
        line.number == number) {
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
    std::string config_text;
    NodelistGenerator list;
    LineEnd end;
  };
  const std::vector<Case> cases = {
      {"zone 1 first: the Zone,1 line ends the search", "MYNET 512\nMYZONE 2\n",
       WorldList(ZoneOrder::kZoneOneFirst), LineEnd::kCrLf},
      {"a net of four digits", "MYNET 2448\n", WorldList(ZoneOrder::kOwnZoneFirst), LineEnd::kCrLf},
      {"a region's own nodes", "MYNET 24\n", WorldList(ZoneOrder::kOwnZoneFirst), LineEnd::kCrLf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string listed = ListRecordBytes("Listed Before", "Someone", "49-30-1", 0x42);
    ListBoard board(c.config_text, c.list, c.end, {listed});
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
    EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 1));
    EXPECT_EQ(board.ListBytes(), listed);
    EXPECT_EQ(board.File("varn.asc"), "\r\n" + kDefaultFooter);
    EXPECT_EQ(board.File("varn.ans"), "\r\n\x1b[1;36;40m" + kDefaultFooter);
  }
}

// The same with the list's lines ended by LF alone, as after a conversion
// on Unix.
TEST(TodaysListsWithoutWholeNet, OwnZoneFirstEndsAtTheSecondSharedPlaceholder) {
  const NodelistGenerator list = WorldList(ZoneOrder::kOwnZoneFirst);
  for (LineEnd end : {LineEnd::kCrLf, LineEnd::kLf}) {
    SCOPED_TRACE(end == LineEnd::kLf ? "LF" : "CR LF");
    ListBoard board("MYNET 512\nMYZONE 2\n", list, end);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    // The hub is skipped, nodes 1 and 2 are added, the comment line is
    // passed over, the first "-Unpublished-" is a record with it as its
    // number, and the second one ends the scan as a duplicate.
    EXPECT_EQ(ScanLines(outcome), ScanOutput({kHub, kDuplicate}, 3));
    const std::vector<std::string> records = board.Records();
    ASSERT_EQ(records.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {RecordName(NodeLine(list, 2, 512, 1)), "49-512-555001", "2:512/1"},
        {RecordName(NodeLine(list, 2, 512, 2)), "49-512-555002", "2:512/2"},
        {RecordName(NodeLine(list, 2, 512, 3)), "-Unpublished-", "2:512/3"},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ((std::vector<std::string>{FieldAt(records[i], 0), FieldAt(records[i], 77),
                                          FieldAt(records[i], 107)}),
                expected[i]);
    }
  }
}

// ---- With WHOLENET ----------------------------------------------------------

// A record's text fields as a node line gives them.
std::string Blanked(std::string text, std::size_t capacity) {
  text = text.substr(0, capacity);
  for (char& c : text) {
    if (c == '_') {
      c = ' ';
    }
  }
  return text;
}

// The records after `first` hold exactly `systems`, in order, with the
// addresses `zone`:`net`/number.
void ExpectSystems(const Board& board, const std::vector<GeneratedLine>& systems, const std::string& zone,
                   const std::string& net, std::size_t first = 0) {
  const std::vector<std::string> records = board.Records();
  ASSERT_EQ(board.ListBytes().size(), (first + systems.size()) * Board::kRecordSize);
  for (std::size_t i = 0; i < systems.size(); ++i) {
    const GeneratedLine& node = systems[i];
    const std::string& record = records[first + i];
    SCOPED_TRACE("record " + std::to_string(first + i) + ": " + node.Text());
    EXPECT_EQ(FieldAt(record, 0), Blanked(node.name, 40));
    EXPECT_EQ(FieldAt(record, 41), Blanked(node.sysop, 35));
    EXPECT_EQ(FieldAt(record, 77), node.phone.substr(0, 15));
    EXPECT_EQ(static_cast<unsigned char>(record[93]) | static_cast<unsigned char>(record[94]) << 8,
              node.baud);
    EXPECT_EQ(FieldAt(record, 95), node.flags.find("CM") != std::string::npos ? "24 hrs." : "=NOT= 24h.");
    EXPECT_EQ(FieldAt(record, 107), zone + ":" + net + "/" + std::to_string(node.number));
    EXPECT_EQ(FieldAt(record, 123), "varnholt?");
  }
}

// The ASCII display list's entry line for a system, as the default settings
// and `zip` show it.
std::string AsciiEntry(const GeneratedLine& node, std::string_view zip) {
  std::string name = Blanked(node.name, 40);
  std::string sysop = Blanked(node.sysop, 35);
  std::string phone = node.phone.substr(0, 15);
  if (!zip.empty() && phone.starts_with(zip)) {
    phone = phone.substr(zip.size());
  }
  std::string line = "   " + name + std::string(name.size() <= 34 ? 35 - name.size() : 0, ' ');
  line += sysop + std::string(sysop.size() <= 20 ? 21 - sysop.size() : 0, ' ');
  return line + phone + "\r\n";
}

constexpr char kWholeNetConfig[] = "MYNET 512\nMYZONE 2\nMYZIP 49-512-\nWHOLENET\n";

// Net 512 of zone 2 in a world list with zone 1 first: every node of the
// net with a real number, each once, in the list's order; every other line
// of the section says why it is passed over, or passes without a word.
TEST(TodaysListsWithWholeNet, EveryCallableSystemOfTheNetOnce) {
  const NodelistGenerator list = WorldList(ZoneOrder::kZoneOneFirst);
  ListBoard board(kWholeNetConfig, list);
  Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.error_output, "");
  const std::vector<GeneratedLine> systems = list.SystemsOf(2, 512);
  std::vector<int> numbers;
  for (const GeneratedLine& node : systems) {
    numbers.push_back(node.number);
  }
  // Node 11 shares node 1's phone line.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 6, 8, 12, 14}));
  ExpectSystems(board, systems, "2", "512");
  // In the nodelist's order: the hub; nodes 1 and 2; the comment; three
  // Internet-only nodes; node 6; the private node; ";" alone; node 8; the
  // held and the down node; the blank line; node 11 on node 1's line;
  // node 12; one more Internet-only node; node 14. Net 2448 ends it.
  EXPECT_EQ(
      ScanLines(outcome),
      ScanOutput({kHub, kNoPhone, kNoPhone, kNoPhone, kPrivate, kHold, kDown, kDuplicate, kNoPhone}, 6));
  std::vector<std::string> lines = outcome.lines();
  auto scan = std::find(lines.begin(), lines.end(), "Adding systems, this may take a few seconds");
  ASSERT_NE(scan, lines.begin());
  EXPECT_EQ(*(scan - 1), "Whole net will be scanned");
  EXPECT_EQ(*(scan - 2), "Files: varn.ans, varn.asc");

  // The display lists show the systems with CM (nodes 2, 6, 8, 12 and 14).
  std::string ascii = std::string(27, ' ') + "Nodes around here\r\n" + std::string(27, ' ') +
                      std::string(17, '\xC4') + "\r\n\r\n";
  for (const GeneratedLine& node : systems) {
    if (node.flags.find("CM") != std::string::npos) {
      ascii += AsciiEntry(node, "49-512-");
    }
  }
  ascii += "\r\n" + kDefaultFooter;
  EXPECT_EQ(board.File("varn.asc"), ascii);
}

// The same net, whatever zone comes first and whatever the line ends: the
// same console and the same bytes in every file.
TEST(TodaysListsWithWholeNet, ZoneOrderAndLineEndsChangeNothing) {
  const NodelistGenerator first = WorldList(ZoneOrder::kZoneOneFirst);
  ListBoard reference(kWholeNetConfig, first);
  const Outcome expected = reference.Run();
  ASSERT_EQ(expected.exit_code, 0);
  struct Case {
    std::string what;
    NodelistGenerator list;
    LineEnd end;
  };
  const std::vector<Case> cases = {
      {"zone 1 first, LF", WorldList(ZoneOrder::kZoneOneFirst), LineEnd::kLf},
      {"own zone first, CR LF", WorldList(ZoneOrder::kOwnZoneFirst), LineEnd::kCrLf},
      {"own zone first, LF", WorldList(ZoneOrder::kOwnZoneFirst), LineEnd::kLf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListBoard board(kWholeNetConfig, c.list, c.end);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.console, expected.console);
    EXPECT_EQ(outcome.error_output, "");
    for (std::string_view file : {"bbslist.bbs", "varn.ans", "varn.asc"}) {
      EXPECT_EQ(board.File(file), reference.File(file)) << file;
    }
  }
}

// Nets and regions of any number, in any zone: found by their whole number
// in the zone of MYZONE.
TEST(TodaysListsWithWholeNet, NetsAndRegionsByTheirWholeNumber) {
  const NodelistGenerator list = WorldList(ZoneOrder::kZoneOneFirst);
  struct Case {
    std::string what;
    std::string config_text;
    int zone;
    int section;
    std::string address_zone;
    std::string address_net;
  };
  const std::vector<Case> cases = {
      {"a net of four digits", "MYNET 2448\nWHOLENET\n", 2, 2448, "2", "2448"},
      {"a net whose number begins like 512", "MYNET 5120\nWHOLENET\n", 2, 5120, "2", "5120"},
      {"a region's nodes of their own", "MYNET 24\nWHOLENET\n", 2, 24, "2", "24"},
      {"the last region of the zone", "MYNET 25\nWHOLENET\n", 2, 25, "2", "25"},
      {"net 512 of zone 1, before zone 2's", "MYNET 512\nMYZONE 1\nWHOLENET\n", 1, 512, "1", "512"},
      {"a region of zone 1 after a comment", "MYNET 11\nMYZONE 1\nWHOLENET\n", 1, 11, "1", "11"},
      {"the last net of the list", "MYNET 640\nMYZONE 3\nWHOLENET\n", 3, 640, "3", "640"},
      // Compared as numbers; the address keeps MYNET as written.
      {"leading zeros", "MYNET 0512\nMYZONE 02\nWHOLENET\n", 2, 512, "02", "0512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListBoard board(c.config_text, list);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.error_output, "");
    const std::vector<GeneratedLine> systems = list.SystemsOf(c.zone, c.section);
    ASSERT_FALSE(systems.empty());
    ExpectSystems(board, systems, c.address_zone, c.address_net);
  }
}

// A system listed before is passed over, and the scan goes on to the
// systems after it; a new record carries the bytes the program does not
// set from the list's last record, as always.
TEST(TodaysListsWithWholeNet, SystemsListedBeforeArePassedOver) {
  const NodelistGenerator list = WorldList(ZoneOrder::kZoneOneFirst);
  const std::vector<std::string> listed = {
      ListRecordBytes("Northern Mill", "Ute Berg", "49-512-555006", 0x11),
      ListRecordBytes("Stone Mill", "Lena Kraus", "49-512-555012", 0x22),
  };
  ListBoard board(kWholeNetConfig, list, LineEnd::kCrLf, listed);
  Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(ScanLines(outcome), ScanOutput({kHub, kNoPhone, kNoPhone, kNoPhone, kDuplicate, kPrivate, kHold,
                                            kDown, kDuplicate, kDuplicate, kNoPhone},
                                           6));
  const std::vector<GeneratedLine> systems = list.SystemsOf(2, 512, {"49-512-555006", "49-512-555012"});
  ASSERT_EQ(systems.size(), 4u);
  ExpectSystems(board, systems, "2", "512", listed.size());
  const std::vector<std::string> records = board.Records();
  EXPECT_EQ(records[0], listed[0]);
  EXPECT_EQ(records[1], listed[1]);
  for (std::size_t i = 2; i < records.size(); ++i) {
    EXPECT_EQ(records[i].substr(195), listed[1].substr(195)) << "record " << i;
  }
}

// A net's own list, or a region's, has no Zone line: it is all one zone,
// whatever MYZONE says.
TEST(TodaysListsWithWholeNet, AListWithoutZoneLinesIsAllOneZone) {
  NodelistGenerator list;
  list.Heading("Friday, December 18, 2026", 352);
  list.Host(512).Node(1).IpNode(2, "-Unpublished-").Node(3);
  list.Host(513).Node(1);
  for (std::string zone : {"2", "1", "7"}) {
    SCOPED_TRACE("MYZONE " + zone);
    ListBoard board("MYNET 512\nMYZONE " + zone + "\nWHOLENET\n", list, LineEnd::kLf);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.error_output, "");
    EXPECT_EQ(ScanLines(outcome), ScanOutput({kNoPhone}, 2));
    ExpectSystems(board, list.SystemsOf(0, 512), zone, "512");
  }
}

// A run stopped by a break half way takes back the systems it added; the
// next run adds them all. At every point of the first run, both runs
// together leave the list that one run alone leaves.
TEST(TodaysListsWithWholeNet, ARunAfterABreakAddsWhatTheBrokenRunDidNot) {
  const NodelistGenerator list = WorldList(ZoneOrder::kZoneOneFirst);
  const std::vector<std::string> listed = {ListRecordBytes("Old Friend", "Some One", "49-30-4711", 0x5A)};
  ListBoard single(kWholeNetConfig, list, LineEnd::kLf, listed);
  ASSERT_EQ(RunProgramInProcess(single.dir().path(), kSomeWednesday).exit_code, 0);
  const std::string whole = single.ListBytes();
  ASSERT_EQ(whole.size(), 7 * Board::kRecordSize);

  int broken_with_records = 0;
  int broken_after_commit = 0;
  for (int break_at = 1;; ++break_at) {
    SCOPED_TRACE("break at console operation " + std::to_string(break_at));
    ListBoard board(kWholeNetConfig, list, LineEnd::kLf, listed);
    Outcome first = RunProgramInProcess(board.dir().path(), kSomeWednesday, {}, break_at);
    const std::string after_first = board.ListBytes();
    if (first.exit_code == 0) {
      break;  // the break came after the run's end
    }
    ASSERT_EQ(first.exit_code, 255);
    EXPECT_TRUE(first.console.ends_with("^C\n"));
    // What the broken run had added is taken back: the list is as it was;
    // unless the break came after the commit point, in the closing lines.
    const bool taken_back = first.error_output.find(": the run did not finish, so ") != std::string::npos;
    if (after_first == whole) {
      EXPECT_FALSE(taken_back);
      ++broken_after_commit;
    } else {
      EXPECT_TRUE(after_first == listed[0]) << "the list is not as the broken run found it";
      broken_with_records += taken_back;
    }

    Outcome second = RunProgramInProcess(board.dir().path(), kSomeWednesday);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(board.ListBytes(), whole);
    const std::vector<std::string> lines = second.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "7 different systems listed now."), lines.end());
  }
  // Some breaks fell between two added systems, some after the commit.
  EXPECT_GT(broken_with_records, 0);
  EXPECT_GT(broken_after_commit, 0);
}

// The same with the program as its own process and a real Ctrl-C (SIGINT),
// the nodelist on its standard input: the break comes after the net's
// first systems, which the run takes back with the list it created, and
// the run on the whole list afterwards is one clean run.
TEST(TodaysListsWithWholeNet, ARunAfterASigintAddsTheWholeNet) {
  using namespace std::chrono_literals;
  const NodelistGenerator list = WorldList(ZoneOrder::kZoneOneFirst);
  const std::string text = list.Text(LineEnd::kLf);
  ListBoard single(kWholeNetConfig, list, LineEnd::kLf);
  const Outcome clean = single.Run();
  ASSERT_EQ(clean.exit_code, 0);
  const std::string whole = single.ListBytes();

  // Without NODELIST the nodelist is the standard input.
  TempDir dir;
  WriteFile(dir / "darudazo.cfg", Dos(kWholeNetConfig));
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  const std::size_t private_node = text.find("\nPvt,7,") + 1;
  ASSERT_GT(private_node, 0u);
  {
    RunningProgram program{ProgramStart(dir.path())};
    program.Feed(text.substr(0, private_node));
    // The lines of the nodes before the private one, whole, with their
    // ends (a break before a line's end would put the "^C" on it): the run
    // has taken them, and waits for more.
    const std::string no_phone = "No phone number, skipping              \n";
    ASSERT_TRUE(program.WaitForConsole(
        "Administrative node (Hub), skipping    \n" + no_phone + no_phone + no_phone, 10s))
        << program.Console();
    program.Signal(SIGINT);
    // The next console line (at the latest the private node's) ends the
    // run for the break.
    program.Feed(text.substr(private_node));
    program.CloseInput();
    ASSERT_EQ(program.WaitForExit(10s), std::optional<int>(255)) << program.Console();
    EXPECT_TRUE(program.Console().ends_with("\n^C\n")) << program.Console();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "bbslist.bbs")) << "the list the broken run created is left";

  Outcome second = RunProgramBinary(dir.path(), {}, text);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "bbslist.bbs"), whole);
  EXPECT_EQ(ScanLines(second), ScanLines(clean));
}

}  // namespace
}  // namespace testing_support
