#include "display/display_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/temporary_name.h"
#include "memory_run.h"
#include "shared/list_record.h"

namespace display {
namespace {

using testing_support::MemoryRun;
using testing_support::StopCodeOf;

const std::string kCrLf = "\r\n";
const std::string kNormal = "\x1B[0;0;36m";
const std::string kBright = "\x1B[1;36;40m";

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// Both display lists created under their default names, as the
// configuration step leaves them.
struct ListsRun : MemoryRun {
  ListsRun() {
    lists.Create({});
    EXPECT_TRUE(settings.lists_enabled);
  }
  // A system just appended to the BBS list, handed to the display lists.
  void Add(const std::string& name, const std::string& sysop, const std::string& phone,
           bool is_non_cm = false, bool is_mail_only = false) {
    shared::SetField(record, shared::kName, name);
    shared::SetField(record, shared::kSysop, sysop);
    shared::SetField(record, shared::kPhone, phone);
    lists.WriteEntry(record, {.is_non_cm = is_non_cm, .is_mail_only = is_mail_only});
  }
  // What has been written of a list: under its temporary name until the
  // list is done, then under its own.
  std::string Ansi() const { return Written("varn.ans"); }
  std::string Ascii() const { return Written("varn.asc"); }
  std::string Written(const std::string& name) const {
    const std::string temporary = TemporaryNameOf(name);
    return disk.Exists(temporary) ? disk.Content(temporary) : disk.Content(name);
  }

  DisplayLists lists{faults, console, settings};
  shared::BbsListRecord record{};
};

const std::string kDefaultHeaderAscii =
    Spaces(27) + "Nodes around here" + kCrLf + Spaces(27) + std::string(17, '\xC4') + kCrLf + kCrLf;
const std::string kDefaultFooter = Spaces(22) + "Press enter to finish view\x01";

TEST(DisplayLists, LocalPrefixCutAndNonCmSystemLeftOutByteForByte) {
  ListsRun lists;
  lists.settings.my_zip = "49-6151-";
  lists.Add("Night Owl", "Sysop Zero", "49-6151-999999", /*is_non_cm=*/true);
  lists.Add("Alpha Point BBS", "Sysop One", "49-6151-123456");
  lists.Add("The Long Distance Bulletin Board", "Sysop Two", "49-69-765432");
  lists.lists.Finish();

  EXPECT_EQ(lists.Ascii(),
            Spaces(27) + "Nodes around here\r\n" +               //
                Spaces(27) + std::string(17, '\xC4') + "\r\n" +  //
                "\r\n" +                                         //
                "   Alpha Point BBS" + Spaces(20) + "Sysop One" + Spaces(12) + "123456\r\n" +
                "   The Long Distance Bulletin Board" + Spaces(3) + "Sysop Two" + Spaces(12) +
                "49-69-765432\r\n" +  //
                "\r\n" +              //
                Spaces(22) + "Press enter to finish view\x01");
  EXPECT_EQ(lists.Ansi(),
            "\x1B[0;0;36m" + Spaces(27) + "Nodes around here\r\n" +  //
                Spaces(27) + std::string(17, '\xC4') + "\r\n" +      //
                "\r\n" +                                             //
                "   \x1B[1;36;40mAlpha Point BBS" + Spaces(20) + "Sysop One" + Spaces(12) +
                "\x1B[0;0;36m123456\r\n" +  //
                "   \x1B[1;36;40mThe Long Distance Bulletin Board" + Spaces(3) + "Sysop Two" + Spaces(12) +
                "\x1B[0;0;36m49-69-765432\r\n" +  //
                "\r\n" +                          //
                "\x1B[1;36;40m" + Spaces(22) + "Press enter to finish view\x01");
  EXPECT_EQ(lists.disk.open_count(), 0u);
  // The record itself keeps the whole number.
  EXPECT_EQ(shared::GetField(lists.record, shared::kPhone), "49-69-765432");
}

// Name and sysop are padded to 35 and 21 columns; the operator's own prefix
// is left off the phone number only where it begins it.
TEST(DisplayLists, EntryLineColumnsAndShownPhone) {
  struct Case {
    std::string name, sysop, phone, my_zip;
    std::string line;  // in the ASCII list
  };
  const std::string n34(34, 'n'), n35(35, 'n'), n40(40, 'n');
  const std::string s20(20, 's'), s21(21, 's'), s35(35, 's');
  const Case cases[] = {
      {n34, "S", "1", "", "   " + n34 + " S" + Spaces(20) + "1"},
      {n35, "S", "1", "", "   " + n35 + "S" + Spaces(20) + "1"},
      {n40, "S", "1", "", "   " + n40 + "S" + Spaces(20) + "1"},
      {"", "", "", "", Spaces(3 + 35 + 21)},
      {"N", s20, "1", "", "   N" + Spaces(34) + s20 + " 1"},
      {"N", s21, "1", "", "   N" + Spaces(34) + s21 + "1"},
      {"N", s35, "1", "", "   N" + Spaces(34) + s35 + "1"},
      {"N", "S", "49-6151-123", "49-6151-", "   N" + Spaces(34) + "S" + Spaces(20) + "123"},
      {"N", "S", "49-6151-", "49-6151-", "   N" + Spaces(34) + "S" + Spaces(20)},
      {"N", "S", "1-49-6151-", "49-6151-", "   N" + Spaces(34) + "S" + Spaces(20) + "1-49-6151-"},
      {"N", "S", "49-6", "49-6151-", "   N" + Spaces(34) + "S" + Spaces(20) + "49-6"},
      {"N", "S", "49-6151-1", "49-6152-", "   N" + Spaces(34) + "S" + Spaces(20) + "49-6151-1"},
      // Every field at its capacity: the longest line there is.
      {n40, s35, "49-6151-1234567", "", "   " + n40 + s35 + "49-6151-1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ListsRun lists;
    lists.settings.my_zip = c.my_zip;
    lists.Add(c.name, c.sysop, c.phone);
    EXPECT_EQ(lists.Ascii(), kDefaultHeaderAscii + c.line + kCrLf);
  }
}

// Systems without CM and mail-only systems need their own switch each.
TEST(DisplayLists, FiltersLeaveSystemsOut) {
  struct Case {
    bool is_non_cm, is_mail_only, list_non_cm, list_mail_only, listed;
  };
  const Case cases[] = {
      {false, false, false, false, true}, {true, false, false, true, false}, {true, false, true, false, true},
      {false, true, true, false, false},  {false, true, false, true, true},  {true, true, true, false, false},
      {true, true, false, true, false},   {true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.is_non_cm << c.is_mail_only << c.list_non_cm << c.list_mail_only);
    ListsRun lists;
    lists.settings.list_non_cm = c.list_non_cm;
    lists.settings.list_mail_only = c.list_mail_only;
    lists.Add("N", "S", "1", c.is_non_cm, c.is_mail_only);
    lists.lists.Finish();
    const std::string entry = "   N" + Spaces(34) + "S" + Spaces(20) + "1" + kCrLf;
    // A run that lists nothing writes the footer alone, without a header.
    EXPECT_EQ(lists.Ascii(), (c.listed ? kDefaultHeaderAscii + entry : "") + kCrLf + kDefaultFooter);
    EXPECT_EQ(lists.Ansi().starts_with(kNormal + Spaces(27) + "Nodes around here"), c.listed);
  }
}

TEST(DisplayLists, NothingListedGivesTheFooterAlone) {
  ListsRun lists;
  lists.settings.footer_line = Spaces(28) + "Press a key";
  lists.lists.Finish();
  EXPECT_EQ(lists.Ascii(), "\r\n" + Spaces(28) + "Press a key");
  EXPECT_EQ(lists.Ansi(), "\r\n\x1B[1;36;40m" + Spaces(28) + "Press a key");
  EXPECT_EQ(lists.disk.open_count(), 0u);
}

// A configured header is underlined where it stands, one line character for
// each of its characters.
TEST(DisplayLists, ConfiguredHeaderGetsItsOwnSeparator) {
  struct Case {
    std::string header_text;
    std::size_t spaces;
  };
  const Case cases[] = {
      {"Local BBS list", 28},
      {"Systems in our net", 26},
      {"  Indented", 30},
      {std::string(69, 'h'), 0},
      {"", 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header_text);
    ListsRun lists;
    shared::Settings& settings = lists.settings;
    settings.header_given = true;
    settings.header_text = c.header_text;
    settings.header_line = Spaces(c.spaces) + c.header_text;
    lists.Add("A", "B", "1");
    lists.Add("C", "D", "2");
    const std::string underline =
        c.header_text.empty() ? "" : Spaces(c.spaces) + std::string(c.header_text.size(), '\xC4');
    const std::string block = Spaces(c.spaces) + c.header_text + kCrLf + underline + kCrLf + kCrLf;
    const std::string entries = "   A" + Spaces(34) + "B" + Spaces(20) + "1" + kCrLf + "   C" + Spaces(34) +
                                "D" + Spaces(20) + "2" + kCrLf;
    EXPECT_EQ(lists.Ascii(), block + entries);
    EXPECT_TRUE(lists.Ansi().starts_with(kNormal + block + "   " + kBright + "A"));
    // The underline is the lists' own: the settings stay as they were.
    EXPECT_EQ(settings.separator_line, shared::DefaultSettings().separator_line);
  }
}

// Lists turned off after their creation, as a failed creation of the other
// list turns them off: nothing is written to them, and they take last
// week's place empty.
TEST(DisplayLists, ListsTurnedOffGetNothingWrittenAndStayEmpty) {
  ListsRun lists;
  lists.disk.AddFile("varn.ans", "last week's");
  lists.settings.lists_enabled = false;
  const std::size_t creations = lists.faults.operations().size();
  lists.Add("A", "B", "1");
  EXPECT_EQ(lists.faults.operations().size(), creations) << "an entry was written";
  lists.lists.Finish();
  EXPECT_FALSE(lists.lists.header_written());
  for (const char* write : {"write", "append"}) {
    for (std::size_t i = creations; i < lists.faults.operations().size(); ++i) {
      EXPECT_NE(lists.faults.operations()[i].kind, write);
    }
  }
  EXPECT_EQ(lists.disk.open_count(), 0u);
  EXPECT_TRUE(lists.disk.Exists("varn.ans"));
  EXPECT_EQ(lists.disk.Content("varn.ans"), "");
  EXPECT_EQ(lists.disk.Content("varn.asc"), "");
  EXPECT_FALSE(lists.disk.Exists("varn.$an"));
  EXPECT_FALSE(lists.disk.Exists("varn.$as"));
}

// Each list is written under its temporary name, and last week's list
// stays as it was until this week's is done and takes its place.
TEST(DisplayLists, LastWeeksListsStayWholeUntilThisWeeksAreDone) {
  MemoryRun memory;
  memory.disk.AddFile("varn.ans", "last week's ANSI list");
  memory.disk.AddFile("VARN.ASC", "last week's ASCII list");
  memory.disk.AddFile("varn.$an", "left behind by a run that did not finish");
  DisplayLists lists(memory.faults, memory.console, memory.settings);
  lists.Create({});
  shared::BbsListRecord record{};
  shared::SetField(record, shared::kName, "A");
  lists.WriteEntry(record, {});
  EXPECT_EQ(memory.disk.Content("varn.ans"), "last week's ANSI list");
  EXPECT_EQ(memory.disk.Content("VARN.ASC"), "last week's ASCII list");
  EXPECT_TRUE(memory.disk.Content("varn.$an").find("   \x1B[1;36;40mA") != std::string::npos);
  lists.Finish();
  EXPECT_TRUE(memory.disk.Content("varn.ans").ends_with("Press enter to finish view\x01"));
  // The case variant of DOS data is the file replaced, not a second file.
  EXPECT_TRUE(memory.disk.Content("VARN.ASC").ends_with("Press enter to finish view\x01"));
  EXPECT_FALSE(memory.disk.Exists("varn.$an"));
  EXPECT_FALSE(memory.disk.Exists("varn.$as"));
  EXPECT_EQ(memory.disk.open_count(), 0u);
}

// Every write, sync and close of a list that fails ends the run with its
// number; a write that the disk takes only in part is a full disk, 101.
TEST(DisplayLists, EveryFailingWriteSyncOrCloseEndsTheRun) {
  auto whole_run = [](ListsRun& lists) {
    lists.Add("A", "B", "1");
    lists.Add("C", "D", "2");
    lists.lists.Finish();
  };
  std::size_t operations = 0;
  std::size_t creations = 0;
  {
    ListsRun dry;
    creations = dry.faults.operations().size();
    whole_run(dry);
    operations = dry.faults.operations().size();
  }
  // 4 header writes, 2 for each entry, 2 footer writes, and a sync, a close,
  // the rename into place and the sync of the directory for each list.
  ASSERT_EQ(operations - creations, 4u + 4 + 2 + 4 * 2);
  for (std::uint64_t point = creations + 1; point <= operations; ++point) {
    for (auto fault :
         {platform::FaultInjectingDisk::Fault::kError, platform::FaultInjectingDisk::Fault::kShortWrite}) {
      ListsRun lists;
      lists.faults.FailAt(point, platform::kAccessDenied, fault);
      std::optional<int> code = StopCodeOf([&] { whole_run(lists); });
      const auto& failed = lists.faults.operations()[point - 1];
      SCOPED_TRACE(testing::Message() << point << " " << failed.kind << " " << failed.path);
      if (failed.kind == "rename") {
        // A list that may not be renamed into place is copied there.
        EXPECT_EQ(code, std::nullopt);
        EXPECT_TRUE(lists.disk.Content(failed.other).ends_with("Press enter to finish view\x01"));
        continue;
      }
      bool short_write = failed.kind == "write" && fault == platform::FaultInjectingDisk::Fault::kShortWrite;
      EXPECT_EQ(code, short_write ? 101 : 5);
      EXPECT_EQ(lists.faults.operations().size(), point);
    }
  }
}

}  // namespace
}  // namespace display
