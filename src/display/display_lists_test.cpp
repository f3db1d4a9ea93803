#include "display/display_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "memory_run.h"
#include "platform/disk/temporary_names.h"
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
    EXPECT_TRUE(lists.enabled());
  }
  // A system just appended to the BBS list, handed to the display lists.
  void Add(const std::string& name, const std::string& sysop, const std::string& phone,
           bool is_non_cm = false, bool is_mail_only = false) {
    shared::SetField(record, shared::kName, name);
    shared::SetField(record, shared::kSysop, sysop);
    shared::SetField(record, shared::kPhone, phone);
    lists.WriteEntry(record, {.is_non_cm = is_non_cm, .is_mail_only = is_mail_only});
  }
  // What the disk holds of a list: under its temporary name until the list
  // is put in place, then under its own. A list's bytes reach the disk once
  // it is done (Finish), or when its writer's buffer is full.
  std::string Ansi() const { return Written("varn.ans"); }
  std::string Ascii() const { return Written("varn.asc"); }
  std::string Written(const std::string& name) const {
    const std::string temporary = platform::TemporaryNamesOf(name)[0];
    return disk.Exists(temporary) ? disk.Content(temporary) : disk.Content(name);
  }

  DisplayLists lists{faults, console, settings};
  shared::BbsListRecord record{};
};

const std::string kDefaultHeaderAscii =
    Spaces(27) + "Nodes around here" + kCrLf + Spaces(27) + std::string(17, '\xC4') + kCrLf + kCrLf;
const std::string kDefaultFooter = Spaces(22) + "Press enter to finish view\x01";
// The end of a finished ASCII list: an empty line, then the footer.
const std::string kDefaultAsciiEnd = kCrLf + kDefaultFooter;

TEST(DisplayLists, LocalPrefixCutAndNonCmSystemLeftOutByteForByte) {
  ListsRun lists;
  lists.settings.my_zip = "49-6151-";
  lists.Add("Night Owl", "Sysop Zero", "49-6151-999999", /*is_non_cm=*/true);
  lists.Add("Alpha Point BBS", "Sysop One", "49-6151-123456");
  lists.Add("The Long Distance Bulletin Board", "Sysop Two", "49-69-765432");
  lists.lists.Finish();
  lists.lists.PutInPlace();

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
    lists.lists.Finish();
    EXPECT_EQ(lists.Ascii(), kDefaultHeaderAscii + c.line + kCrLf + kDefaultAsciiEnd);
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
  lists.lists.PutInPlace();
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
    lists.lists.Finish();
    const std::string underline =
        c.header_text.empty() ? "" : Spaces(c.spaces) + std::string(c.header_text.size(), '\xC4');
    const std::string block = Spaces(c.spaces) + c.header_text + kCrLf + underline + kCrLf + kCrLf;
    const std::string entries = "   A" + Spaces(34) + "B" + Spaces(20) + "1" + kCrLf + "   C" + Spaces(34) +
                                "D" + Spaces(20) + "2" + kCrLf;
    EXPECT_EQ(lists.Ascii(), block + entries + kDefaultAsciiEnd);
    EXPECT_TRUE(lists.Ansi().starts_with(kNormal + block + "   " + kBright + "A"));
    // The underline is the lists' own: the settings stay as they were.
    EXPECT_EQ(settings.separator_line, shared::DefaultSettings().separator_line);
  }
}

// A list that cannot be created turns the lists off: nothing is written to
// either, and the one that was created takes last week's place empty.
TEST(DisplayLists, AListThatCannotBeCreatedLeavesTheOtherEmpty) {
  MemoryRun memory;
  memory.disk.AddFile("varn.ans", "last week's");
  memory.disk.AddDirectory("varn.asc");
  DisplayLists lists(memory.faults, memory.console, memory.settings);
  lists.Create({});
  EXPECT_FALSE(lists.enabled());
  EXPECT_TRUE(memory.settings.lists_enabled) << "the settings were changed";
  EXPECT_EQ(memory.terminal.Lines(), std::vector<std::string>{"Problem creating ASCII files"});
  const std::size_t creations = memory.faults.operations().size();
  shared::BbsListRecord record{};
  lists.WriteEntry(record, {});
  EXPECT_EQ(memory.faults.operations().size(), creations) << "an entry was written";
  lists.Finish();
  lists.PutInPlace();
  EXPECT_FALSE(lists.header_written());
  for (std::size_t i = creations; i < memory.faults.operations().size(); ++i) {
    EXPECT_NE(memory.faults.operations()[i].kind, "write");
  }
  EXPECT_EQ(memory.disk.open_count(), 0u);
  EXPECT_EQ(memory.disk.Content("varn.ans"), "");
  EXPECT_EQ(memory.disk.KindOf("varn.asc").value().type, platform::FileType::kDirectory);
  EXPECT_FALSE(memory.disk.Exists("varn.$an"));
  EXPECT_FALSE(memory.disk.Exists("varn.$as"));
}

// Each list is written under its temporary name, and last week's list
// stays as it was until this week's is done and put in its place.
TEST(DisplayLists, LastWeeksListsStayWholeUntilThisWeeksArePutInPlace) {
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
  lists.Finish();
  EXPECT_TRUE(memory.disk.Content("varn.$an").find("   \x1B[1;36;40mA") != std::string::npos);
  EXPECT_EQ(memory.disk.Content("varn.ans"), "last week's ANSI list");
  EXPECT_EQ(memory.disk.Content("VARN.ASC"), "last week's ASCII list");
  lists.PutInPlace();
  EXPECT_TRUE(memory.disk.Content("varn.ans").ends_with("Press enter to finish view\x01"));
  // The case variant of DOS data is the file replaced, not a second file.
  EXPECT_TRUE(memory.disk.Content("VARN.ASC").ends_with("Press enter to finish view\x01"));
  EXPECT_FALSE(memory.disk.Exists("varn.$an"));
  EXPECT_FALSE(memory.disk.Exists("varn.$as"));
  EXPECT_EQ(memory.disk.open_count(), 0u);
  // A left-over temporary of this user's is no news.
  EXPECT_EQ(memory.terminal.notes(), "");
}

// Every write, sync and close of a list that fails ends the run with its
// number; a write that the disk takes only in part is a full disk, 101.
TEST(DisplayLists, EveryFailingWriteSyncOrCloseEndsTheRun) {
  auto whole_run = [](ListsRun& lists) {
    lists.Add("A", "B", "1");
    lists.Add("C", "D", "2");
    lists.lists.Finish();
    lists.lists.PutInPlace();
  };
  std::size_t operations = 0;
  std::size_t creations = 0;
  {
    ListsRun dry;
    creations = dry.faults.operations().size();
    whole_run(dry);
    operations = dry.faults.operations().size();
  }
  // For each list the write of its whole text (the header, 2 entries and
  // the footer, held in its writer's buffer until then), a sync, a close
  // and the rename into place; then one sync of the directory that holds
  // both.
  ASSERT_EQ(operations - creations, 4u * 2 + 1);
  for (std::uint64_t point = creations + 1; point <= operations; ++point) {
    for (auto fault :
         {platform::FaultInjectingDisk::Fault::kError, platform::FaultInjectingDisk::Fault::kShortWrite}) {
      ListsRun lists;
      lists.faults.FailAt(point, platform::kAccessDenied, fault);
      std::optional<int> code = StopCodeOf([&] { whole_run(lists); });
      const auto& failed = lists.faults.operations()[point - 1];
      SCOPED_TRACE(testing::Message() << point << " " << failed.kind << " " << failed.path);
      if (failed.kind == "rename") {
        // A list that may not be renamed into place is written there in
        // place, a file of its own where there was none.
        EXPECT_EQ(code, std::nullopt);
        EXPECT_TRUE(lists.disk.Content(failed.other).ends_with("Press enter to finish view\x01"));
        EXPECT_FALSE(lists.disk.Exists(failed.path));
        EXPECT_NE(lists.terminal.notes().find("could not be renamed into its place"), std::string::npos)
            << lists.terminal.notes();
        continue;
      }
      bool short_write = failed.kind == "write" && fault == platform::FaultInjectingDisk::Fault::kShortWrite;
      EXPECT_EQ(code, short_write ? 101 : 5);
      // A temporary is closed once it is renamed into place, and that
      // rename is still synced.
      EXPECT_EQ(lists.faults.operations().size(), point + (failed.kind == "close" ? 1 : 0));
    }
  }
}

// The display lists as a run finds them: last week's, or a link or
// device in their place.
struct LastWeeks : MemoryRun {
  LastWeeks() {
    settings.ansi_list_name = "BBS\\varn.ans";
    settings.ascii_list_name = "BBS\\varn.asc";
    disk.AddFile("BBS\\varn.ans", kLastAnsi);
    disk.AddFile("BBS\\varn.asc", kLastAscii);
  }
  // Creates the lists and writes this week's whole, up to their place.
  void ThisWeeks(DisplayLists& lists) {
    lists.Create({});
    shared::BbsListRecord record{};
    shared::SetField(record, shared::kName, "Alpha Point BBS");
    lists.WriteEntry(record, {});
    lists.Finish();
  }
  bool Untouched() const {
    return disk.Content("BBS\\varn.ans") == kLastAnsi && disk.Content("BBS\\varn.asc") == kLastAscii;
  }
  bool NoTemporaries() {
    const std::vector<std::string> names = disk.ListDirectory("BBS").value();
    return std::none_of(names.begin(), names.end(),
                        [](const std::string& name) { return name.find('$') != std::string::npos; });
  }

  static constexpr const char* kLastAnsi = "\x1B[0;0;36mlast week's ANSI list";
  static constexpr const char* kLastAscii = "last week's ASCII list";
};

// Where a rename would lose something, the list is held in memory and
// written over last week's at the end, through the file opened at the
// creation, with a line on the standard error that says why. A stop even
// after that puts last week's bytes back.
TEST(DisplayListsInPlace, EachReasonWritesOverLastWeeksAtTheEndOnly) {
  struct Case {
    std::string title;
    std::function<void(platform::MemoryDisk&)> prepare;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a link the sysop keeps",
       [](platform::MemoryDisk& disk) {
         disk.SetKind("BBS\\varn.asc", {platform::FileType::kRegular, true});
       },
       "it is a symbolic link, which stays as it is"},
      {"a second hard link",
       [](platform::MemoryDisk& disk) { disk.AddHardLink("BBS\\varn.asc", "NODE2\\varn.asc"); },
       "it has more than one name (hard links)"},
      {"a sticky directory, the list another user's",
       [](platform::MemoryDisk& disk) {
         disk.MakeSticky("BBS");
         disk.GiveToAnotherUser("BBS\\varn.asc");
       },
       "its directory does not let this user replace it"},
      {"a directory where no names can be made",
       [](platform::MemoryDisk& disk) { disk.DenyCreatingIn("BBS"); },
       "its directory does not let this user replace it"},
      {"an attribute a new file cannot be given",
       [](platform::MemoryDisk& disk) { disk.SetAttribute("BBS\\varn.asc", "trusted.origin", "fido"); },
       "its ACL or extended attributes cannot be given to a new file (Operation not permitted)"},
  };
  for (const Case& c : cases) {
    for (bool stop_after_finish : {false, true}) {
      SCOPED_TRACE(c.title + (stop_after_finish ? ", stopped after Finish" : ""));
      LastWeeks memory;
      c.prepare(memory.disk);
      const bool no_names = c.title.find("no names") != std::string::npos;
      DisplayLists lists(memory.faults, memory.console, memory.settings);
      memory.ThisWeeks(lists);
      const std::string ascii = memory.disk.Content("BBS\\varn.asc");
      EXPECT_TRUE(ascii.starts_with(std::string(27, ' ') + "Nodes around here")) << ascii;
      EXPECT_TRUE(ascii.ends_with("Press enter to finish view\x01"));
      EXPECT_FALSE(memory.disk.Exists("BBS\\varn.$as"));
      const std::string note =
          "darudazo: BBS/varn.asc: the ASCII display list is written in place at the end "
          "of the run, not replaced by a rename: " +
          c.why;
      EXPECT_NE(memory.terminal.notes().find(note), std::string::npos) << memory.terminal.notes();
      if (stop_after_finish) {
        lists.TakeBack();
        EXPECT_TRUE(memory.Untouched());
      } else {
        lists.PutInPlace();
        EXPECT_EQ(memory.disk.Content("BBS\\varn.asc"), ascii);
        if (c.title.find("hard link") != std::string::npos) {
          EXPECT_EQ(memory.disk.Content("NODE2\\varn.asc"), ascii);
        }
        // The ANSI list beside it is replaced by a rename where it can be.
        EXPECT_EQ(memory.terminal.notes().find("BBS/varn.ans") != std::string::npos, no_names)
            << memory.terminal.notes();
      }
      EXPECT_TRUE(memory.NoTemporaries());
      EXPECT_EQ(memory.disk.open_count(), 0u);
    }
  }
}

// Until the end of the run a list written in place is not touched at all:
// a stop at any point before leaves last week's.
TEST(DisplayListsInPlace, AStopBeforeTheEndLeavesLastWeeksUntouched) {
  LastWeeks memory;
  memory.disk.AddHardLink("BBS\\varn.asc", "NODE2\\varn.asc");
  DisplayLists lists(memory.faults, memory.console, memory.settings);
  lists.Create({});
  shared::BbsListRecord record{};
  lists.WriteEntry(record, {});
  for (const auto& operation : memory.faults.operations()) {
    EXPECT_FALSE(operation.kind == "write" && operation.path == "BBS\\varn.asc");
  }
  lists.TakeBack();
  EXPECT_TRUE(memory.Untouched());
  EXPECT_TRUE(memory.NoTemporaries());
  EXPECT_EQ(memory.disk.open_count(), 0u);
}

// A temporary name that someone else's file, a link or the list itself
// holds is passed over for the next, with a line that says so; what holds
// it is left alone.
TEST(DisplayListsTemporaries, ANameTakenBySomethingElseIsPassedOver) {
  struct Case {
    std::string title;
    std::string list_name;
    std::function<void(platform::MemoryDisk&)> prepare;
    std::string taken;
    std::string used;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"another user's file", "BBS\\varn.asc",
       [](platform::MemoryDisk& disk) {
         disk.AddFile("BBS\\varn.$as", "someone's");
         disk.GiveToAnotherUser("BBS\\varn.$as");
       },
       "BBS\\varn.$as", "BBS\\varn.$a0", "another user's file has that name"},
      {"a link", "BBS\\varn.asc",
       [](platform::MemoryDisk& disk) {
         disk.AddFile("BBS\\varn.$as", "someone's");
         disk.SetKind("BBS\\varn.$as", {platform::FileType::kRegular, true});
       },
       "BBS\\varn.$as", "BBS\\varn.$a0", "a symbolic link has that name"},
      {"a FIFO", "BBS\\varn.asc",
       [](platform::MemoryDisk& disk) {
         disk.AddFile("BBS\\varn.$as", "someone's");
         disk.SetKind("BBS\\varn.$as", {platform::FileType::kFifo, false});
       },
       "BBS\\varn.$as", "BBS\\varn.$a0", "something that is not a left-over temporary has that name"},
      {"the list itself", "BBS\\x.$$$",
       [](platform::MemoryDisk& disk) { disk.AddFile("BBS\\x.$$$", "someone's"); }, "BBS\\x.$$$",
       "BBS\\x.$$0", "it is the list's own name, or cannot be told apart from it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    LastWeeks memory;
    memory.settings.ascii_list_name = c.list_name;
    c.prepare(memory.disk);
    DisplayLists lists(memory.faults, memory.console, memory.settings);
    lists.Create({});
    EXPECT_TRUE(memory.disk.Exists(c.used));
    EXPECT_EQ(memory.terminal.notes(),
              "darudazo: " + memory.disk.HostPath(c.taken) + ": not used as the temporary name of " +
                  memory.disk.HostPath(c.list_name) + ", the ASCII display list: " + c.why +
                  "; it is written under " + memory.disk.HostPath(c.used) + " instead\n");
    lists.Finish();
    lists.PutInPlace();
    EXPECT_EQ(memory.disk.Content(c.taken),
              c.list_name == c.taken ? memory.disk.Content(c.list_name) : std::string("someone's"));
    EXPECT_TRUE(memory.disk.Content(c.list_name).ends_with("Press enter to finish view\x01"));
    EXPECT_FALSE(memory.disk.Exists(c.used));
    EXPECT_EQ(memory.disk.open_count(), 0u);
  }
}

// A link that another user put at the list's name is never followed: the
// list cannot be created, and the lists are off.
TEST(DisplayListsInPlace, ALinkOfAnotherUserIsNotFollowed) {
  LastWeeks memory;
  memory.disk.SetKind("BBS\\varn.asc", {platform::FileType::kRegular, true});
  memory.disk.GiveToAnotherUser("BBS\\varn.asc");
  DisplayLists lists(memory.faults, memory.console, memory.settings);
  memory.ThisWeeks(lists);
  lists.PutInPlace();
  EXPECT_FALSE(lists.enabled());
  EXPECT_EQ(memory.terminal.Lines(), std::vector<std::string>{"Problem creating ASCII files"});
  EXPECT_EQ(memory.terminal.notes(),
            "darudazo: BBS/varn.asc: cannot create the ASCII display list: a symbolic link of another user, "
            "which is not followed; the display lists are off for this run\n");
  EXPECT_EQ(memory.disk.Content("BBS\\varn.asc"), LastWeeks::kLastAscii);
  EXPECT_EQ(memory.disk.Content("BBS\\varn.ans"), "");  // created before, and empty
}

// The replacement carries the list's permission bits and extended
// attributes, its ACL among them, so that whoever could read last week's
// list can read this week's.
TEST(DisplayLists, TheReplacementKeepsModeAndAttributes) {
  LastWeeks memory;
  memory.disk.SetPermissions("BBS\\varn.asc", 0640);
  memory.disk.SetAttribute("BBS\\varn.asc", "system.posix_acl_access", "user:bbs:r--");
  memory.disk.SetAttribute("BBS\\varn.asc", "user.comment", "shown at logon");
  DisplayLists lists(memory.faults, memory.console, memory.settings);
  memory.ThisWeeks(lists);
  lists.PutInPlace();
  EXPECT_TRUE(memory.disk.Content("BBS\\varn.asc").ends_with("Press enter to finish view\x01"));
  EXPECT_EQ(memory.disk.Permissions("BBS\\varn.asc"), 0640u);
  EXPECT_EQ(memory.disk.Attributes("BBS\\varn.asc"),
            (std::map<std::string, std::string>{{"system.posix_acl_access", "user:bbs:r--"},
                                                {"user.comment", "shown at logon"}}));
  EXPECT_EQ(memory.terminal.notes(), "");
}

// A stop at any file operation of the lists' run, up to the end of Finish,
// and the take-back after it: both lists byte for byte last week's, no
// temporary left, nothing open. Replaced by rename or written in place.
TEST(DisplayLists, AStopAtAnyPointLeavesLastWeeksListsByteForByte) {
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "written in place" : "replaced by rename");
    auto prepare = [in_place](LastWeeks& memory) {
      if (in_place) {
        memory.disk.AddHardLink("BBS\\varn.ans", "NODE2\\varn.ans");
        memory.disk.AddHardLink("BBS\\varn.asc", "NODE2\\varn.asc");
      }
    };
    std::size_t operations = 0;
    {
      LastWeeks dry;
      prepare(dry);
      DisplayLists lists(dry.faults, dry.console, dry.settings);
      dry.ThisWeeks(lists);
      operations = dry.faults.operations().size();
    }
    for (std::uint64_t point = 1; point <= operations; ++point) {
      for (auto fault :
           {platform::FaultInjectingDisk::Fault::kError, platform::FaultInjectingDisk::Fault::kShortWrite}) {
        LastWeeks memory;
        prepare(memory);
        memory.faults.FailAt(point, platform::kDiskWriteError, fault);
        DisplayLists lists(memory.faults, memory.console, memory.settings);
        (void)StopCodeOf([&] { memory.ThisWeeks(lists); });
        const auto& failed = memory.faults.operations()[point - 1];
        SCOPED_TRACE(testing::Message() << point << " " << failed.kind << " " << failed.path);
        lists.TakeBack();
        EXPECT_TRUE(memory.Untouched()) << memory.disk.Content("BBS\\varn.asc");
        EXPECT_TRUE(memory.NoTemporaries());
        EXPECT_EQ(memory.disk.open_count(), 0u);
      }
    }
  }
}

}  // namespace
}  // namespace display
