// Runs the built viewer on real files and checks what it prints, its exit
// code, and that the file is left as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "viewer/viewer_test_support.h"

namespace viewer {
namespace {

using testing_support::ListBytes;
using testing_support::MakeRecord;
using testing_support::Outcome;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::filesystem::path kViewer = BBSLIST_BINARY;

// Starts the viewer inside the test's own directory, so that a bare name such as "bbslist.bbs"
// means the file the test wrote there, and messages can be compared with the name as it was typed.
Outcome RunViewer(const TempDir& dir, const std::vector<std::string>& arguments) {
  return testing_support::RunProgram(kViewer, arguments, dir.path());
}

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text) { return ::testing_support::SplitLines(text); }

// Name and phone follow from the position, counted from 1: the third record is "Board 3" with
// phone 49-89-1003, so a test can tell from the output which record it sees. A count of 0 gives no
// records, which the test of trailing fragments uses.
std::vector<shared::BbsListRecord> SomeRecords(int count) {
  std::vector<shared::BbsListRecord> records;
  for (int n = 1; n <= count; ++n) {
    const std::string name = "Board " + std::to_string(n);
    const std::string phone = "49-89-" + std::to_string(1000 + n);
    records.push_back(MakeRecord({name, "Some Sysop", phone, 2400, "24 hrs.", "2:512/1", ""}, 'x'));
  }
  return records;
}

// Heading, rule, two records and the count make the five lines. The records differ in the length
// of their texts, so that the padding of the columns shows.
TEST(BbslistProgram, ShowsEveryRecordThenTheCount) {
  TempDir dir;
  WriteFile(dir / "bbslist.bbs",
            ListBytes({MakeRecord({"Alpha Point BBS", "John Doe", "49-89-123456", 9600, "24 hrs.", "2:512/5",
                                   "V32 V32B "}),
                       MakeRecord({"Gamma BBS", "J\x94rg R\x94hl", "49-228-555", 2400, "=NOT= 24h.",
                                   "2:512/8", "HST =NO= BBSoffers Freq"})}));

  const Outcome outcome = RunViewer(dir, {"bbslist.bbs"});

  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  const auto lines = Lines(outcome.out);
  // An ASSERT, because the lines are indexed below: with fewer of them the test must stop here
  // rather than read past the end of the vector.
  ASSERT_EQ(lines.size(), 5u) << outcome.out;
  EXPECT_EQ(lines[0].substr(0, 9), "#  Name  ");
  EXPECT_EQ(lines[2], "1  Alpha Point BBS  John Doe   49-89-123456  9600  24 hrs.     2:512/5  V32 V32B ");
  // The byte 0x94 is "ö" in code page 437 and comes out as UTF-8. Padding counts characters, not
  // bytes: "Jörg Röhl" is 9 wide, so "John Doe" above gets one blank more. "Gamma BBS" is filled
  // up to the 15 characters of "Alpha Point BBS", and two blanks part the columns.
  EXPECT_EQ(
      lines[3],
      "2  Gamma BBS        Jörg Röhl  49-228-555    2400  =NOT= 24h.  2:512/8  HST =NO= BBSoffers Freq");
  EXPECT_EQ(lines[4], "2 records.");
}

// A file of 0 bytes is a sound list, not an error. Heading and rule are still printed, which makes
// the count the third line.
TEST(BbslistProgram, EmptyListShowsNoRecords) {
  TempDir dir;
  WriteFile(dir / "bbslist.bbs", "");
  const Outcome outcome = RunViewer(dir, {"bbslist.bbs"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  const auto lines = Lines(outcome.out);
  ASSERT_EQ(lines.size(), 3u) << outcome.out;
  EXPECT_EQ(lines[2], "0 records.");
}

// The cases take a fragment of one byte, one of 344 bytes, which is a single byte short of a
// record, and one in between. Together they also cover singular and plural of "record" and "byte",
// with 0 counting as plural.
TEST(BbslistProgram, ShowsTheWholeRecordsBeforeWarningOfATrailingFragment) {
  struct Case {
    int records;
    std::size_t stray;
    std::string summary;
    std::string warning;
  };
  const Case cases[] = {
      {2, 100, "2 records, then 100 stray bytes.", "the last 100 bytes are not a whole record"},
      {1, 344, "1 record, then 344 stray bytes.", "the last 344 bytes are not a whole record"},
      {0, 1, "0 records, then 1 stray byte.", "the last 1 byte is not a whole record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    TempDir dir;
    const auto records = SomeRecords(c.records);
    // The fragment is the start of a plausible record, which must not be
    // shown as one.
    const std::string fragment =
        ListBytes({MakeRecord({"Ghost BBS", "Nobody", "0-0-0", 0, "", "", ""})}).substr(0, c.stray);
    WriteFile(dir / "bbslist.bbs", ListBytes(records) + fragment);

    const Outcome outcome = RunViewer(dir, {"bbslist.bbs"});

    // The exit code reports the fragment even though the whole records were shown.
    EXPECT_EQ(outcome.exit_code, 1);
    const auto lines = Lines(outcome.out);
    // Two lines for heading and rule, one per whole record, one for the summary: 2 + 2 + 1 = 5 in
    // the first case.
    ASSERT_EQ(lines.size(), 2u + records.size() + 1u) << outcome.out;
    for (int n = 1; n <= c.records; ++n) {
      // Record n stands at index 1 + n, behind heading and rule at 0 and 1. The 10 characters
      // compared fit "1  Board 1" and hold only while n has one digit.
      EXPECT_EQ(lines[1 + n].substr(0, 10), std::to_string(n) + "  Board " + std::to_string(n));
    }
    EXPECT_EQ(outcome.out.find("Ghost"), std::string::npos);
    EXPECT_EQ(lines.back(), c.summary);
    // The warning goes to standard error and the summary to standard output, so output that is
    // redirected keeps the table and its summary without the warning.
    EXPECT_EQ(outcome.err, "bbslist: warning: bbslist.bbs: " + c.warning +
                               " of 345 bytes; darudazo stops with error 100 on this list\n");
  }
}

// A display list given without --show is no list; the viewer says how to
// show it. A list whose piece at the end is no text gets no such line.
TEST(BbslistProgram, ADisplayListWithoutShowSuggestsIt) {
  TempDir dir;
  const std::string display_list = "\r\n   Alpha Point BBS" + std::string(20, ' ') + "John Doe" +
                                   std::string(13, ' ') + "49-89-123456\r\n\r\n" + std::string(22, ' ') +
                                   "Press enter to finish view\x01";
  WriteFile(dir / "varn.asc", display_list);

  const Outcome outcome = RunViewer(dir, {"varn.asc"});

  EXPECT_EQ(outcome.exit_code, 1);
  // The text is 126 bytes long, less than the 345 of one record, so no record is found and the
  // whole file counts as stray.
  EXPECT_EQ(Lines(outcome.out).back(),
            "0 records, then " + std::to_string(display_list.size()) + " stray bytes.");
  // The order matters: first the warning that any list with stray bytes gets, then the hint, which
  // names the file again so that the command can be copied.
  EXPECT_EQ(outcome.err,
            "bbslist: warning: varn.asc: the last " + std::to_string(display_list.size()) +
                " bytes are not a whole record of 345 bytes; darudazo stops with error 100 on this "
                "list\n"
                "bbslist: varn.asc reads as a display list (text with CR LF line ends), not a BBS "
                "list: bbslist --show varn.asc shows it\n");
  const Outcome shown = RunViewer(dir, {"--show", "varn.asc"});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_NE(shown.out.find("Alpha Point BBS"), std::string::npos);
}

TEST(BbslistProgram, NeverChangesTheFileAndReadsAWriteProtectedOne) {
  TempDir dir;
  const auto list = dir / "bbslist.bbs";
  // The four bytes of "tail" are no record, so this run also goes through the warning, hence exit
  // code 1 below.
  const std::string bytes = ListBytes(SomeRecords(3)) + "tail";
  WriteFile(list, bytes);
  std::filesystem::permissions(list, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // Taken after the permissions are set, so that the mode compared later is the read-only one.
  struct stat before {};
  ASSERT_EQ(::stat(list.c_str(), &before), 0);

  const Outcome outcome = RunViewer(dir, {"bbslist.bbs"});

  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_NE(outcome.out.find("3  Board 3"), std::string::npos) << outcome.out;
  struct stat after {};
  ASSERT_EQ(::stat(list.c_str(), &after), 0);
  EXPECT_EQ(testing_support::ReadFile(list), bytes);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // Compared to the nanosecond, since a rewrite within the same second would leave tv_sec as it
  // was.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // The list must be the directory's only entry: a temporary or backup file left by the viewer
  // would fail here.
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()), {}),
            std::vector<std::filesystem::path>{list});
}

// The reasons and numbers are those of DOS: 2 for a missing file, 3 for a missing directory on the
// way to it, 5 for something that cannot be opened as a file.
TEST(BbslistProgram, UnreadableFileIsReportedWithExitCode1) {
  struct Case {
    std::string argument;
    std::string reason;
  };
  const Case cases[] = {
      {"missing.bbs", "file not found (error 2)"},
      {"nodir/bbslist.bbs", "path not found (error 3)"},
      {"data", "access denied (error 5)"},
      {"list.bbs/bbslist.bbs", "path not found (error 3)"},
      {"", "file not found (error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    TempDir dir;
    // The directory "data" is there to be named as if it were a file, and the file "list.bbs" to
    // be used as if it were a directory, which counts as a path not found.
    std::filesystem::create_directory(dir / "data");
    WriteFile(dir / "list.bbs", "");
    const Outcome outcome = RunViewer(dir, {c.argument});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "bbslist: " + c.argument + ": " + c.reason + "\n");
  }
}

TEST(BbslistProgram, FileWithoutReadPermissionIsReported) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads files whatever their permissions";
  }
  TempDir dir;
  WriteFile(dir / "bbslist.bbs", ListBytes(SomeRecords(1)));
  // With no permission left even the owner cannot open the file; the answer is the same error 5
  // that naming a directory gives above.
  std::filesystem::permissions(dir / "bbslist.bbs", std::filesystem::perms::none);
  const Outcome outcome = RunViewer(dir, {"bbslist.bbs"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "bbslist: bbslist.bbs: access denied (error 5)\n");
}

// No file, two files, unknown options, and --show without its file. Code 2 keeps wrong usage apart
// from code 1, which stands for trouble with the file itself.
TEST(BbslistProgram, WrongUsageExitsWith2AndAUsageLine) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"a.bbs", "b.bbs"}, {"-x"}, {"--verbose", "bbslist.bbs"}, {"--show"}};
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    TempDir dir;
    const Outcome outcome = RunViewer(dir, arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    const auto lines = Lines(outcome.err);
    // The problem, the synopsis and one line more. Only the prefix of the first is compared, so
    // the wording of a problem may change without touching this test.
    ASSERT_EQ(lines.size(), 3u) << outcome.err;
    EXPECT_EQ(lines[0].substr(0, 9), "bbslist: ");
    EXPECT_EQ(lines[1], "Usage: bbslist [--show] FILE");
  }
}

TEST(BbslistProgram, HelpExplainsUsageAndExitsWith0) {
  for (const std::string option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const Outcome outcome = RunViewer(dir, {option});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err, "");
    // at() throws when nothing was printed, which fails the test instead of reading an element
    // that is not there.
    EXPECT_EQ(Lines(outcome.out).at(0), "Usage: bbslist [--show] FILE");
    EXPECT_NE(outcome.out.find("never changed"), std::string::npos);
    EXPECT_NE(outcome.out.find("Exit status"), std::string::npos);
  }
}

TEST(BbslistProgram, VersionNamesTheProgramAndTouchesNoFile) {
  TempDir dir;
  // These 8 bytes are no list: had the viewer opened the file, a warning and exit code 1 would
  // follow instead of the clean result expected below.
  WriteFile(dir / "bbslist.bbs", "not read");
  const Outcome outcome = RunViewer(dir, {"--version", "bbslist.bbs"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  const auto lines = Lines(outcome.out);
  ASSERT_FALSE(lines.empty());
  // The macro must expand to a string literal, as it is joined to the text before it at compile
  // time.
  EXPECT_EQ(lines[0], "bbslist (darudazo) " DARUDAZO_VERSION);
  EXPECT_NE(outcome.out.find("MIT License"), std::string::npos);
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()), {}),
            std::vector<std::filesystem::path>{dir / "bbslist.bbs"});
}

// DOS data copied to Linux keeps its upper-case names; the viewer finds
// them as darudazo does, under any spelling of the path.
TEST(BbslistProgram, FindsUpperCaseDosNamesUnderAnySpelling) {
  TempDir dir;
  const std::string list = ListBytes(SomeRecords(2));
  WriteFile(dir / "DATA" / "BBSLIST.BBS", list);
  WriteFile(dir / "TEXT" / "VARN.ASC", "   Board 1\r\n\r\nPress enter to finish view\x01");
  // Lower case, the exact name, mixed case with a DOS backslash, and an absolute path of which
  // only the last two parts are spelled differently from the disk.
  const std::vector<std::string> paths = {"data/bbslist.bbs", "DATA/BBSLIST.BBS", "Data\\BbsList.Bbs",
                                          (dir / "data" / "bbslist.bbs").string()};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const Outcome outcome = RunViewer(dir, {path});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(Lines(outcome.out).back(), "2 records.");
  }
  const Outcome shown = RunViewer(dir, {"--show", "text\\varn.asc"});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.err, "");
  // CR LF becomes a plain line end, and the closing 0x01 byte is not printed; a line end stands in
  // its place.
  EXPECT_EQ(shown.out, "   Board 1\n\nPress enter to finish view\n");
  // Found, not created: the directory holds the DOS names alone.
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir / "DATA"), {}),
            std::vector<std::filesystem::path>{dir / "DATA" / "BBSLIST.BBS"});
  EXPECT_EQ(testing_support::ReadFile(dir / "DATA" / "BBSLIST.BBS"), list);
}

TEST(BbslistProgram, FileNamedLikeAnOptionFollowsDoubleDash) {
  TempDir dir;
  WriteFile(dir / "-h", ListBytes(SomeRecords(1)));
  // Without "--" this would print the help, which also exits with 0; only the count in the last
  // line shows that the file was read.
  const Outcome outcome = RunViewer(dir, {"--", "-h"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Lines(outcome.out).back(), "1 record.");
}

}  // namespace
}  // namespace viewer
