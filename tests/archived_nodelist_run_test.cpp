// Whole runs on nodelists as sysops receive them: the weekly list packed in
// an archive named with the last two digits of its day (NODELIST.Z99), a
// list named outright that is an archive, and (NEWEST) the newest list of
// the last 14 days, such as a daily list. Every archive is made here.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive_maker.h"
#include "config_run.h"
#include "program_test_support.h"

namespace {

using namespace testing_support;
using namespace testing_support::archive_kinds;
using Lines = std::vector<std::string>;

// A nodelist of net 512 with one system, named `system`: the record the run
// appends tells which file it read.
std::string NetList(std::string_view system) {
  return Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n,5," + std::string(system) +
             ",Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n;\n") +
         "\x1A";
}

std::string Zip(std::string_view member, std::string_view system) {
  return MakeArchive(kZip, {{std::string(member), NetList(system)}});
}

// The systems of `systems` that the run put into bbslist.bbs, where a
// name's "_" is a blank.
std::vector<std::string> Listed(const TempDir& dir, const std::vector<std::string>& systems) {
  const std::string list = ReadFile(dir / "bbslist.bbs");
  std::vector<std::string> listed;
  for (const std::string& system : systems) {
    std::string name = system;
    std::replace(name.begin(), name.end(), '_', ' ');
    if (list.find(name) != std::string::npos) {
      listed.push_back(system);
    }
  }
  return listed;
}

// A file of the node directory and its bytes.
using NodeFiles = std::vector<std::pair<std::string, std::string>>;

// A board whose nodelists are in "nodes", and the run on it.
struct Board {
  Board(const std::string& config_text, const NodeFiles& files) {
    PrepareRunDirectory(dir, Dos("NODEPATH nodes\nMYNET 512\n" + config_text));
    std::filesystem::create_directory(dir / "nodes");
    for (const auto& [name, bytes] : files) {
      WriteFile(dir / "nodes" / name, bytes);
    }
  }
  Outcome Run(platform::Date today = kSomeWednesday) { return RunProgramInProcess(dir.path(), today); }
  // A name in the node directory as a line on the standard error shows it.
  std::string Shown(const std::string& name) const { return (dir / "nodes" / name).string(); }
  // `lines` with every "{nodes}/" put for the node directory as shown.
  std::string ErrorText(const Lines& lines) const {
    std::string text;
    for (std::string line : lines) {
      for (std::size_t at; (at = line.find("{nodes}/")) != std::string::npos;) {
        line.replace(at, 8, (dir / "nodes").string() + "/");
      }
      text += line + "\n";
    }
    return text;
  }

  TempDir dir;
};

// The standard error against lines of which a line ending in "*" stands for
// every line that begins with its text.
void ExpectErrorLines(const Board& board, const Outcome& outcome, const Lines& expected) {
  const Lines lines = SplitLines(outcome.error_output);
  ASSERT_EQ(lines.size(), expected.size()) << outcome.error_output;
  const Lines wanted = SplitLines(board.ErrorText(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!wanted[i].empty() && wanted[i].back() == '*') {
      EXPECT_EQ(lines[i].substr(0, wanted[i].size() - 1), wanted[i].substr(0, wanted[i].size() - 1));
    } else {
      EXPECT_EQ(lines[i], wanted[i]);
    }
  }
}

const Lines kAutodetectLines = {"Checking configfile", "Nodelist defined in config NODELIST.???",
                                "Found nodelist (autodedect)", "ANS/ASC files will be written.",
                                "Files: varn.ans, varn.asc"};

// This week's issue, packed as boards receive it, is read straight from its
// archive, and the run writes every byte that a run on the unpacked list
// writes: the console, the list and both display lists.
TEST(ArchivedNodelistRun, ReadsTheWeeksArchiveAsTheListItself) {
  const std::string list = NetList("Alpha_Point_BBS");
  const struct {
    std::string name;
    ArchiveKind kind;
    std::string archive;
    std::vector<Member> members;
    std::string read;  // the line on the standard error
  } cases[] = {
      {"zip", kZip, "NODELIST.Z99", {{"NODELIST.099", list}}, "NODELIST.099 from {nodes}/NODELIST.Z99 (ZIP)"},
      {"7z, names in lower case",
       kSevenZip,
       "nodelist.a99",
       {{"nodelist.099", list}},
       "nodelist.099 from {nodes}/nodelist.a99 (7Z)"},
      {"gzip", kGzip, "NODELIST.L99", {{"NODELIST.099", list}}, "data from {nodes}/NODELIST.L99 (GZIP)"},
      {"tar compressed with gzip",
       kTarGzip,
       "NodeList.R99",
       {{"NODELIST.099", list}},
       "NODELIST.099 from {nodes}/NodeList.R99 (TAR+GZIP)"},
      {"a zip of one member named otherwise",
       kZip,
       "NODELIST.Z99",
       {{"NODES.TXT", list}},
       "NODES.TXT from {nodes}/NODELIST.Z99 (ZIP)"},
      {"a zip of two members, one named like the list",
       kZip,
       "NODELIST.Z99",
       {{"README.TXT", "Read me.\r\n"}, {"nodelist.099", list}, {"FILES.BBS", "x\r\n"}},
       "nodelist.099 from {nodes}/NODELIST.Z99 (ZIP)"},
      {"last week's zip",
       kZip,
       "NODELIST.Z92",
       {{"NODELIST.092", list}},
       "NODELIST.092 from {nodes}/NODELIST.Z92 (ZIP)"},
  };
  Board plain("NODELIST NODELIST.???\n", {{"NODELIST.099", list}});
  const Outcome unpacked = plain.Run();
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.console;
  ASSERT_EQ(unpacked.error_output, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("NODELIST NODELIST.???\nUNPACK\n", {{c.archive, MakeArchive(c.kind, c.members)}});
    const Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(ConfigLines(outcome), kAutodetectLines);
    EXPECT_EQ(outcome.error_output, board.ErrorText({"darudazo: reading " + c.read}));
    EXPECT_EQ(outcome.console, unpacked.console);
    for (const char* file : {"bbslist.bbs", "varn.ans", "varn.asc"}) {
      EXPECT_EQ(ReadFile(board.dir / file), ReadFile(plain.dir / file)) << file;
    }
  }
}

// Within a week the list itself comes first, then its archives by name; a
// newer week always wins; what cannot be read is passed over with a line
// that names it and says why.
TEST(ArchivedNodelistRun, TriesTheCandidatesOfEachWeekInTurn) {
  const std::string zip_text = NetList("Text_Named_Like_A_Zip");
  // Cut inside the member's header.
  std::string cut = Zip("NODELIST.099", "Cut_Short");
  cut.resize(20);
  const struct {
    std::string name;
    NodeFiles files;
    std::string config = "UNPACK\n";
    std::vector<std::string> listed = {};  // empty: the run stops
    Lines error_lines = {};
  } cases[] = {
      {"this week's list before its archive",
       {{"NODELIST.099", NetList("Plain_099")}, {"NODELIST.Z99", Zip("NODELIST.099", "Zip_099")}},
       "UNPACK\n",
       {"Plain_099"}},
      {"this week's archive before last week's list",
       {{"NODELIST.092", NetList("Plain_092")}, {"NODELIST.Z99", Zip("NODELIST.099", "Zip_099")}},
       "UNPACK\n",
       {"Zip_099"},
       {"darudazo: reading NODELIST.099 from {nodes}/NODELIST.Z99 (ZIP)"}},
      {"archives in the order of their names",
       {{"NODELIST.b99", Zip("NODELIST.099", "Zip_b99")}, {"NODELIST.A99", Zip("NODELIST.099", "Zip_A99")}},
       "UNPACK\n",
       {"Zip_A99"},
       {"darudazo: reading NODELIST.099 from {nodes}/NODELIST.A99 (ZIP)"}},
      {"a damaged archive is passed over",
       {{"NODELIST.A99", cut}, {"NODELIST.B99", Zip("NODELIST.099", "Zip_B99")}},
       "UNPACK\n",
       {"Zip_B99"},
       {"darudazo: {nodes}/NODELIST.A99: cannot read a nodelist from it: damaged archive: *",
        "darudazo: reading NODELIST.099 from {nodes}/NODELIST.B99 (ZIP)"}},
      {"an ARC archive cannot be read, last week's zip can",
       {{"NODELIST.A99", ArcArchive("NODELIST.099", NetList("Arc_099"))},
        {"NODELIST.Z92", Zip("NODELIST.092", "Zip_092")}},
       "UNPACK\n",
       {"Zip_092"},
       {"darudazo: {nodes}/NODELIST.A99: cannot read a nodelist from it: an archive that cannot be read: *",
        "darudazo: reading NODELIST.092 from {nodes}/NODELIST.Z92 (ZIP)"}},
      {"an archive of two members, neither named like the list",
       {{"NODELIST.Z99", MakeArchive(kZip, {{"README.TXT", "x"}, {"NODES.TXT", NetList("Two_099")}})},
        {"NODELIST.092", NetList("Plain_092")}},
       "UNPACK\n",
       {"Plain_092"},
       {"darudazo: {nodes}/NODELIST.Z99: cannot read a nodelist from it: no member named NODELIST.099 (it "
        "holds README.TXT, NODES.TXT); passed over"}},
      {"a text file named like an archive",
       {{"NODELIST.Z99", zip_text}},
       "UNPACK\n",
       {},
       {"darudazo: {nodes}/NODELIST.Z99: cannot read a nodelist from it: not an archive; passed over",
        "darudazo: neither {nodes}/NODELIST.099 (this week's) nor {nodes}/NODELIST.092 (last week's) can be "
        "opened for reading: No such file or directory, and no archive of either (NODELIST.?99, "
        "NODELIST.?92, a letter for the ?) holds one that can be read; fetch the week's nodelist into "
        "NODEPATH, or name the one to read outright in NODELIST (see darudazo.cfg(5))"}},
      {"an archive two weeks old is never taken",
       {{"NODELIST.Z85", Zip("NODELIST.085", "Zip_085")}, {"NODELIST.Z06", Zip("NODELIST.106", "Zip_106")}},
       "UNPACK\n",
       {},
       {"darudazo: neither *"}},
      {"without UNPACK no archive is looked at",
       {{"NODELIST.Z99", Zip("NODELIST.099", "Zip_099")}},
       "",
       {},
       {"darudazo: neither {nodes}/NODELIST.099 (this week's) nor {nodes}/NODELIST.092 (last week's) can be "
        "opened for reading: No such file or directory; fetch the week's nodelist into NODEPATH, or name the "
        "one to read outright in NODELIST (see darudazo.cfg(5))"}},
  };
  const std::vector<std::string> systems = {"Plain_099", "Zip_099",   "Zip_b99", "Zip_A99", "Zip_B99",
                                            "Zip_092",   "Plain_092", "Two_099", "Arc_099", "Cut_Short"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("NODELIST NODELIST.???\n" + c.config, c.files);
    const Outcome outcome = board.Run();
    ExpectErrorLines(board, outcome, c.error_lines);
    EXPECT_EQ(Listed(board.dir, systems), c.listed);
    if (c.listed.empty()) {
      EXPECT_EQ(outcome.exit_code, 1);
      EXPECT_EQ(outcome.lines().back(), "No nodelist younger than 14 days found -- aborting");
      EXPECT_FALSE(std::filesystem::exists(board.dir / "varn.asc"));
    } else {
      EXPECT_EQ(outcome.exit_code, 0);
      EXPECT_EQ(ConfigLines(outcome), kAutodetectLines);
      EXPECT_EQ(outcome.lines().back(), "Finished.");
    }
  }
}

// A nodelist named outright that is an archive is read from its only member;
// one that is text is read as text, as without UNPACK.
TEST(ArchivedNodelistRun, ReadsAnArchiveNamedOutright) {
  // Cut inside the member's header.
  std::string cut = Zip("NODELIST.099", "Cut_Short");
  cut.resize(20);
  const struct {
    std::string name;
    std::string config;
    std::string bytes;
    int exit_code;
    std::string last_config_line;
    Lines error_lines;
    std::vector<std::string> listed;
  } cases[] = {
      {"a zip",
       "UNPACK\n",
       Zip("NODELIST.099", "Zip_099"),
       0,
       "Found nodelist",
       {"darudazo: reading NODELIST.099 from {nodes}/NODELIST.Z99 (ZIP)"},
       {"Zip_099"}},
      {"a 7z",
       "UNPACK\n",
       MakeArchive(kSevenZip, {{"nodes.txt", NetList("Seven_099")}}),
       0,
       "Found nodelist",
       {"darudazo: reading nodes.txt from {nodes}/NODELIST.Z99 (7Z)"},
       {"Seven_099"}},
      {"a text file", "UNPACK\n", NetList("Text_099"), 0, "Found nodelist", {}, {"Text_099"}},
      {"a damaged zip",
       "UNPACK\n",
       cut,
       1,
       "Unable to access: nodes\\NODELIST.Z99 -- aborting",
       {"darudazo: {nodes}/NODELIST.Z99: cannot read the nodelist from it: damaged archive: *"},
       {}},
      {"a zip of two members",
       "UNPACK\n",
       MakeArchive(kZip, {{"NODELIST.099", NetList("Zip_099")}, {"README.TXT", "x"}}),
       1,
       "Unable to access: nodes\\NODELIST.Z99 -- aborting",
       {"darudazo: {nodes}/NODELIST.Z99: cannot read the nodelist from it: more than one member (it holds "
        "NODELIST.099, README.TXT); name the nodelist itself, or its archive, in NODELIST (see "
        "darudazo.cfg(5))"},
       {}},
      // Without UNPACK the zip is read as text, as it always was.
      {"a zip without UNPACK",
       "",
       Zip("NODELIST.099", "Zip_099"),
       0,
       "Found nodelist",
       {"darudazo: no line of nodes\\NODELIST.Z99 begins with \"Host,512\", so nothing was added; WHOLENET "
        "in "
        "darudazo.cfg finds a net or region by its number in zone MYZONE (see darudazo(1))"},
       {}},
  };
  const std::vector<std::string> systems = {"Zip_099", "Seven_099", "Text_099"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("NODELIST NODELIST.Z99\n" + c.config, {{"NODELIST.Z99", c.bytes}});
    const Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    const Lines lines = ConfigLines(outcome);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Direct mode was selected, trying to access nodes\\NODELIST.Z99");
    EXPECT_EQ(lines[3], c.last_config_line);
    ExpectErrorLines(board, outcome, c.error_lines);
    EXPECT_EQ(Listed(board.dir, systems), c.listed);
  }
}

// Member data that is damaged after the scan has begun is a read error, as
// on a plain file: the run stops with error 100 and says which archive and
// member failed, and the library's words for what is wrong.
TEST(ArchivedNodelistRun, DamagedDataInsideTheMemberIsAReadError) {
  std::string list;
  // Nets of five digits: none begins like 512.
  for (int net = 60000; list.size() < 3000000; ++net) {
    list += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) + ",Town,Sysop,49-1-" +
            std::to_string(net) + ",9600,CM\r\n";
    for (int node = 1; node <= 20; ++node) {
      list += "," + std::to_string(node) + ",Node_" + std::to_string(net * 100 + node) + ",Town,Sysop,49-" +
              std::to_string(net) + "-" + std::to_string(1000 + node) + ",9600,CM\r\n";
    }
  }
  std::string zip = MakeArchive(kZip, {{"NODELIST.099", list + NetList("After_The_Damage")}});
  for (std::size_t i = zip.size() / 2; i < zip.size() / 2 + 64; ++i) {
    zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  }
  Board board("NODELIST NODELIST.???\nUNPACK\n", {{"NODELIST.Z99", zip}});
  const Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 100);
  EXPECT_EQ(outcome.lines().back(), "Adding systems, this may take a few seconds");
  EXPECT_EQ(outcome.standard_output.rfind("Runtime error 100 at ", 0), 0u) << outcome.standard_output;
  ExpectErrorLines(board, outcome,
                   {"darudazo: reading NODELIST.099 from {nodes}/NODELIST.Z99 (ZIP)",
                    "darudazo: {nodes}/NODELIST.Z99: cannot read NODELIST.099 from it (ZIP *"});
  EXPECT_TRUE(outcome.error_output.ends_with("): the archive's data is damaged or cut short\n"))
      << outcome.error_output;
  EXPECT_EQ(Listed(board.dir, {"After_The_Damage"}), Lines{});
}

// NEWEST: when neither weekly issue is there, the newest list of the last
// 14 days named like NODELIST, its ??? a day number, counted back across the
// year's end; with UNPACK its archives too, a letter and the day's last two
// digits in their names.
TEST(ArchivedNodelistRun, NewestTakesTheYoungestListOfTheLast14Days) {
  const platform::Date wednesday{1993, 4, 14, 3};       // day 104; Fridays 099, 092
  const platform::Date new_year{1994, 1, 3, 1};         // day 3; Fridays 365, 358 of 1993
  const platform::Date after_leap_year{1993, 1, 4, 1};  // day 4; 1992 had 366 days
  auto daily = [](const std::string& name) {
    return std::make_pair(name, NetList("Daily_" + name.substr(8)));
  };
  auto zipped = [](const std::string& name, const std::string& day) {
    return std::make_pair(name, Zip("Z2DAILY." + day, "Zip_" + name.substr(8)));
  };
  const struct {
    std::string name;
    platform::Date today;
    std::string config;
    NodeFiles files;
    std::vector<std::string> listed;  // empty: the run stops
    Lines error_lines;
  } cases[] = {
      {"the youngest daily list",
       wednesday,
       "NEWEST\n",
       {daily("Z2DAILY.101"), daily("Z2DAILY.103"), daily("Z2DAILY.095")},
       {"Daily_103"},
       {"darudazo: neither this week's nor last week's nodelist is there: NEWEST takes {nodes}/Z2DAILY.103, "
        "of "
        "day 103, the newest of the last 14 days"}},
      {"today's",
       wednesday,
       "NEWEST\n",
       {daily("z2daily.104"), daily("Z2DAILY.103")},
       {"Daily_104"},
       {"darudazo: neither *"}},
      {"one 13 days old",
       wednesday,
       "NEWEST\n",
       {daily("Z2DAILY.091")},
       {"Daily_091"},
       {"darudazo: neither *"}},
      {"none younger than 14 days",
       wednesday,
       "NEWEST\n",
       {daily("Z2DAILY.090")},
       {},
       {"darudazo: neither {nodes}/Z2DAILY.099 (this week's) nor {nodes}/Z2DAILY.092 (last week's) can be "
        "opened for reading: No such file or directory, and no other file named like Z2DAILY.??? (a day "
        "number for the ???"
        ") is of the last 14 days; fetch the week's nodelist into NODEPATH, or name the "
        "one to read outright in NODELIST (see darudazo.cfg(5))"}},
      {"a day still to come is the year before's",
       wednesday,
       "NEWEST\n",
       {daily("Z2DAILY.105")},
       {},
       {"darudazo: neither *"}},
      {"across the year's end",
       new_year,
       "NEWEST\n",
       {daily("Z2DAILY.360"), daily("Z2DAILY.350")},
       {"Daily_360"},
       {"darudazo: neither *"}},
      {"the new year's before the old year's",
       new_year,
       "NEWEST\n",
       {daily("Z2DAILY.364"), daily("Z2DAILY.002")},
       {"Daily_002"},
       {"darudazo: neither *"}},
      {"13 days back into the old year",
       new_year,
       "NEWEST\n",
       {daily("Z2DAILY.355")},
       {"Daily_355"},
       {"darudazo: neither *"}},
      {"14 days back into the old year",
       new_year,
       "NEWEST\n",
       {daily("Z2DAILY.354")},
       {},
       {"darudazo: neither *"}},
      {"day 366 of a leap year",
       after_leap_year,
       "NEWEST\n",
       {daily("Z2DAILY.366")},
       {"Daily_366"},
       {"darudazo: neither *"}},
      {"without NEWEST no daily list", wednesday, "", {daily("Z2DAILY.103")}, {}, {"darudazo: neither *"}},
      {"without UNPACK no archive",
       wednesday,
       "NEWEST\n",
       {zipped("Z2DAILY.Z03", "103")},
       {},
       {"darudazo: neither *"}},
      {"an archive younger than the list",
       wednesday,
       "NEWEST\nUNPACK\n",
       {daily("Z2DAILY.101"), zipped("Z2DAILY.Z03", "103")},
       {"Zip_Z03"},
       {"darudazo: neither this week's nor last week's nodelist is there: NEWEST takes {nodes}/Z2DAILY.Z03, "
        "of "
        "day 103, the newest of the last 14 days",
        "darudazo: reading Z2DAILY.103 from {nodes}/Z2DAILY.Z03 (ZIP)"}},
      {"the list before an archive of its day",
       wednesday,
       "NEWEST\nUNPACK\n",
       {zipped("Z2DAILY.A03", "103"), daily("Z2DAILY.103")},
       {"Daily_103"},
       {"darudazo: neither *"}},
      {"an archive that cannot be read is passed over",
       wednesday,
       "NEWEST\nUNPACK\n",
       {{"Z2DAILY.A03", ArcArchive("Z2DAILY.103", NetList("Arc_103"))}, daily("Z2DAILY.102")},
       {"Daily_102"},
       {"darudazo: {nodes}/Z2DAILY.A03: cannot read a nodelist from it: an archive that cannot be read: *",
        "darudazo: neither this week's nor last week's nodelist is there: NEWEST takes {nodes}/Z2DAILY.102, "
        "of "
        "day 102, the newest of the last 14 days"}},
      {"an archive across the year's end",
       new_year,
       "NEWEST\nUNPACK\n",
       {zipped("Z2DAILY.Z60", "360")},
       {"Zip_Z60"},
       {"darudazo: neither *", "darudazo: reading Z2DAILY.360 from {nodes}/Z2DAILY.Z60 (ZIP)"}},
  };
  const std::vector<std::string> systems = {"Daily_101", "Daily_103", "Daily_104", "Daily_091", "Daily_360",
                                            "Daily_002", "Daily_355", "Daily_366", "Daily_102", "Zip_Z03",
                                            "Zip_A03",   "Zip_Z60",   "Arc_103"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("NODELIST Z2DAILY.???\n" + c.config, c.files);
    const Outcome outcome = board.Run(c.today);
    ExpectErrorLines(board, outcome, c.error_lines);
    EXPECT_EQ(Listed(board.dir, systems), c.listed);
    EXPECT_EQ(outcome.exit_code, c.listed.empty() ? 1 : 0);
    if (!c.listed.empty()) {
      EXPECT_EQ(ConfigLines(outcome)[2], "Found nodelist (autodedect)");
    }
  }
}

// A weekly issue is found by the weekly rule before NEWEST looks at the
// days after it.
TEST(ArchivedNodelistRun, NewestComesOnlyAfterBothWeeklyIssues) {
  Board board("NODELIST NODELIST.???\nNEWEST\nUNPACK\n", {{"NODELIST.092", NetList("Weekly_092")},
                                                          {"NODELIST.103", NetList("Daily_103")},
                                                          {"NODELIST.Z03", Zip("NODELIST.103", "Zip_103")}});
  const Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.error_output, "");
  EXPECT_EQ(Listed(board.dir, {"Weekly_092", "Daily_103", "Zip_103"}), Lines{"Weekly_092"});
}

// Without UNPACK and NEWEST, archives and daily lists beside the nodelists
// change nothing a run writes: not its console, its standard error or a byte
// of its files.
TEST(ArchivedNodelistRun, WithoutTheKeywordsArchivesAndDailyListsChangeNothing) {
  const NodeFiles packed = {{"NODELIST.Z99", Zip("NODELIST.099", "Zip_099")},
                            {"NODELIST.Z92", Zip("NODELIST.092", "Zip_092")},
                            {"NODELIST.103", NetList("Daily_103")},
                            {"NODELIST.A99", ArcArchive("NODELIST.099", NetList("Arc_099"))}};
  for (const NodeFiles& weekly : {NodeFiles{{"NODELIST.099", NetList("Weekly_099")}},
                                  NodeFiles{{"NODELIST.092", NetList("Weekly_092")}}, NodeFiles{}}) {
    SCOPED_TRACE(weekly.empty() ? "no weekly list" : weekly.front().first);
    NodeFiles with_archives = weekly;
    with_archives.insert(with_archives.end(), packed.begin(), packed.end());
    Board alone("NODELIST NODELIST.???\n", weekly);
    Board beside("NODELIST NODELIST.???\n", with_archives);
    const Outcome before = alone.Run();
    const Outcome after = beside.Run();
    EXPECT_EQ(after.exit_code, before.exit_code);
    EXPECT_EQ(after.console, before.console);
    // The stop's line names the board's own directory.
    std::string expected_error = before.error_output;
    for (std::size_t at; (at = expected_error.find(alone.dir.path().string())) != std::string::npos;) {
      expected_error.replace(at, alone.dir.path().string().size(), beside.dir.path().string());
    }
    EXPECT_EQ(after.error_output, expected_error);
    for (const char* file : {"bbslist.bbs", "varn.ans", "varn.asc"}) {
      EXPECT_EQ(ReadFile(beside.dir / file), ReadFile(alone.dir / file)) << file;
    }
  }
}

// The most memory the built program held at once in a run in `dir`: the
// high-water mark of its resident set (KiB), sampled from /proc while it
// runs. Its own image only: the copy of the test's process that it starts
// as, before it becomes the program, does not count. Nothing when no sample
// of the program was taken.
struct MeasuredRun {
  std::optional<int> exit_code;
  std::optional<long> peak_kib;
};
MeasuredRun RunMeasuringMemory(const TempDir& dir) {
  using namespace std::chrono_literals;
  RunningProgram program((ProgramStart(dir.path())));
  program.CloseInput();
  const std::filesystem::path status = "/proc/" + std::to_string(program.pid()) + "/status";
  MeasuredRun run;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(run.exit_code = program.WaitForExit(0ms)) && std::chrono::steady_clock::now() < deadline) {
    const std::string text = ReadFile(status);
    const std::size_t high_water = text.find("\nVmHWM:");
    if (text.find("Name:\tdarudazo\n") == std::string::npos || high_water == std::string::npos) {
      continue;
    }
    const long kib = std::strtol(text.c_str() + high_water + 8, nullptr, 10);
    run.peak_kib = std::max(run.peak_kib.value_or(0), kib);
  }
  return run;
}

// However large the member, the run holds only its buffers: the built
// program reads a member of 40 MB in the memory it takes for one of 4 MB.
TEST(ArchivedNodelistRun, ALargeMemberIsReadInLittleMemory) {
  // Nets of twenty nodes each, net 512 at the very end, so that the scan
  // reads the whole member; the others have five digits, so that none
  // begins like 512.
  auto nets = [](std::size_t bytes) {
    std::string list;
    char line[128];
    for (int net = 60000; list.size() < bytes; ++net) {
      int n =
          std::snprintf(line, sizeof line, "Host,%d,Net_%d,Town,Sysop,49-1-%d,9600,CM\r\n", net, net, net);
      list.append(line, static_cast<std::size_t>(n));
      for (int node = 1; node <= 20; ++node) {
        n = std::snprintf(line, sizeof line, ",%d,Node_%d_%d,Town_%d,Sysop_%d,49-%d-%d,9600,CM,XA,V32B\r\n",
                          node, net, node, net % 977, node, net, 100000 + node);
        list.append(line, static_cast<std::size_t>(n));
      }
    }
    return list + NetList("The_Last_Net");
  };
  // The archive is written and its text let go before the run, so that
  // the test holds little while the program runs beside it.
  auto peak_for = [&](std::size_t bytes) -> std::optional<long> {
    TempDir dir;
    PrepareRunDirectory(dir, Dos("NODELIST NODELIST.Z99\nMYNET 512\nUNPACK\n"));
    WriteFile(dir / "NODELIST.Z99", MakeArchive(kFastZip, {{"NODELIST.099", nets(bytes)}}));
    const MeasuredRun run = RunMeasuringMemory(dir);
    EXPECT_EQ(run.exit_code, std::optional<int>(0));
    EXPECT_EQ(Listed(dir, {"The_Last_Net"}), Lines{"The_Last_Net"});
    return run.peak_kib;
  };
  constexpr std::size_t kSmall = 4 * 1000 * 1000;
  constexpr std::size_t kLarge = 40 * 1000 * 1000;
  const std::optional<long> small = peak_for(kSmall);
  const std::optional<long> large = peak_for(kLarge);
  ASSERT_TRUE(small && large) << "the program ended before its memory was seen";
  RecordProperty("peak_kib_member_4mb", std::to_string(*small));
  RecordProperty("peak_kib_member_40mb", std::to_string(*large));
  std::printf("peak resident set: %ld KiB for a member of %zu bytes, %ld KiB for one of %zu bytes\n", *small,
              kSmall, *large, kLarge);
  EXPECT_LT(*large - *small, 1024) << "a member 36 MB larger took " << *large - *small << " KiB more";
}

}  // namespace
