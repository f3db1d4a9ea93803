#include "bbslist/bbs_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bbslist/list_journal.h"
#include "bbslist/node_admission.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "run/console.h"
#include "run/stop.h"
#include "shared/list_record.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace bbslist {
namespace {

constexpr char kListPath[] = "C:\\BBS\\bbslist.bbs";

std::string Record(std::string_view name, std::string_view phone, unsigned char fill) {
  shared::BbsListRecord record;
  record.fill(fill);
  shared::SetField(record, shared::kName, name);
  shared::SetField(record, shared::kPhone, phone);
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// The list of one run on a disk in memory, at C:\BBS\bbslist.bbs.
class ListTest : public ::testing::Test {
 protected:
  ListTest() : ListTest(memory_disk_) {}
  explicit ListTest(platform::Disk& disk) : disk_(disk), console_(terminal_) {}

  // Puts the list with `records` and counts them as the run does: the
  // count, the last record in the buffer, and the list left open for the
  // appends. The phone numbers are not read yet.
  void GivenList(const std::vector<std::string>& records) {
    std::string content;
    for (const std::string& record : records) {
      content += record;
    }
    memory_disk_.AddFile(kListPath, content);
    list_.reset();
    list_.emplace(disk_, console_, settings_);
    list_->OpenAndCount(kListPath, "C:\\BBS\\");
    ASSERT_EQ(list_->RecordCount(), static_cast<std::int64_t>(records.size()));
    files_read_before_ = memory_disk_.files_read().size();
    console_before_ = terminal_.text().size();
  }

  // The list of the run, which the first GivenList opens.
  BbsList& list() {
    if (!list_) {
      list_.emplace(disk_, console_, settings_);
    }
    return *list_;
  }
  bool IsDuplicate(std::string_view phone) { return list().IsListed(shared::PhoneKey::OfNumber(phone)); }
  // Offers the node to the list, as the run's loop does.
  shared::NodeOutcome AddSystem() { return list().Add(node_).outcome; }
  // The console since the list was counted.
  std::string Console() const { return terminal_.text().substr(console_before_); }

  // True when no file was opened since the list was.
  bool NoFileOpened() const { return memory_disk_.files_read().size() == files_read_before_; }

  void GivenNode(std::string phone, std::string flags_text = "CM") {
    node_.system_name = "Some_BBS";
    node_.sysop_name = "Some_Sysop";
    node_.phone_number = std::move(phone);
    node_.node_address = "2:512/9";
    node_.baud_rate = 2400;
    node_.flags_text = std::move(flags_text);
  }

  // The exit code when the call ends the run; nothing when it returns.
  template <typename Call>
  std::optional<int> StopCode(Call call) {
    try {
      call();
    } catch (const run::Stop& stop) {
      return stop.exit_code();
    }
    return std::nullopt;
  }

  std::string List() const { return memory_disk_.Content(kListPath); }

  std::size_t files_read_before_ = 0;
  std::size_t console_before_ = 0;

  platform::MemoryDisk memory_disk_;
  platform::Disk& disk_;
  platform::MemoryTerminal terminal_;
  run::Console console_;
  shared::Settings settings_ = shared::DefaultSettings();
  std::optional<BbsList> list_;
  shared::NodeEntry node_;
};

TEST_F(ListTest, IsDuplicateComparesThePhoneExactly) {
  GivenList({Record("First", "49-89-111", 0x11), Record("Middle", "49-89-222", 0x22),
             Record("Last", "49-89-333", 0x33), Record("Long", "49-6151-1234567", 0x44)});
  struct Case {
    std::string phone;
    bool duplicate;
  };
  const std::vector<Case> cases = {
      {"49-89-111", true},
      {"49-89-222", true},
      {"49-89-333", true},
      // Other separators, other length, other case: other numbers.
      {"49 89 111", false},
      {"4989111", false},
      {"49-89-11", false},
      {"49-89-1111", false},
      {"49-89-333 ", false},
      {"", false},
      // Only the 15 characters a record can hold are compared.
      {"49-6151-1234567", true},
      {"49-6151-1234567890", true},
      {"49-6151-123456", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone);
    node_.phone_number = c.phone;
    EXPECT_EQ(IsDuplicate(node_.phone_number), c.duplicate);
  }
  EXPECT_TRUE(NoFileOpened());
}

TEST_F(ListTest, IsDuplicateKeepsTheLastRecordOfTheListInTheBuffer) {
  GivenList({Record("First", "1", 0x11), Record("Second", "2", 0x22), Record("Third", "3", 0x33)});
  node_.phone_number = "9";
  ASSERT_FALSE(IsDuplicate(node_.phone_number));
  EXPECT_EQ(shared::GetField(list().RecordBuffer(), shared::kName), "Third");
  EXPECT_EQ(list().RecordBuffer()[shared::kRecordSize - 1], 0x33);

  // A duplicate ends the scan, so what the buffer holds then is never used.
  node_.phone_number = "2";
  EXPECT_TRUE(IsDuplicate(node_.phone_number));
}

TEST_F(ListTest, IsDuplicateOnAnEmptyListReadsNothing) {
  GivenList({});
  list().FillRecordBufferForTesting(0x5C);
  node_.phone_number = "";
  EXPECT_FALSE(IsDuplicate(node_.phone_number));
  shared::BbsListRecord untouched;
  untouched.fill(0x5C);
  EXPECT_EQ(list().RecordBuffer(), untouched);
}

TEST_F(ListTest, IsDuplicateTouchesNoFileAndAListNotOpenShowsAtTheAppend) {
  memory_disk_.AddDirectory("C:\\BBS");
  GivenNode("1");
  EXPECT_FALSE(IsDuplicate(node_.phone_number));
  EXPECT_TRUE(memory_disk_.files_read().empty());
  EXPECT_EQ(StopCode([&] {
              AddSystem();
              list().Commit();
            }),
            103);
  EXPECT_TRUE(terminal_.standard_output().starts_with("Runtime error 103 at "));
}

TEST_F(ListTest, AppendedPhoneNumbersAreFoundAsDuplicates) {
  GivenList({Record("A", "1", 0x11)});
  GivenNode("49-6151-1234567890");
  ASSERT_FALSE(IsDuplicate(node_.phone_number));
  AddSystem();
  // The record keeps 15 characters, and so does the test.
  node_.phone_number = "49-6151-1234567";
  EXPECT_TRUE(IsDuplicate(node_.phone_number));
  node_.phone_number = "49-6151-123456";
  EXPECT_FALSE(IsDuplicate(node_.phone_number));
}

// The answer of a pass over the whole file from its first record, the way
// the list could always be searched; the index must agree with it, and the
// buffer must hold what such a pass would leave in it.
struct FullPass {
  bool duplicate = false;
  std::optional<shared::BbsListRecord> last_read;
};
FullPass SearchWholeList(const std::string& content, const std::string& phone) {
  FullPass pass;
  for (std::size_t offset = 0; offset + shared::kRecordSize <= content.size();
       offset += shared::kRecordSize) {
    shared::BbsListRecord record;
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(offset), shared::kRecordSize, record.begin());
    pass.last_read = record;
    if (shared::GetField(record, shared::kPhone) == phone.substr(0, shared::kPhone.capacity)) {
      pass.duplicate = true;
      break;
    }
  }
  return pass;
}

TEST_F(ListTest, IndexAgreesWithAPassOverTheWholeList) {
  // Phone numbers from a small alphabet, so that repeats, 15-character cuts
  // and near misses all occur.
  std::mt19937 random(20261222);
  auto phone = [&] {
    std::string text;
    std::size_t length = random() % 19;
    for (std::size_t i = 0; i < length; ++i) {
      text += "12-"[random() % 3];
    }
    return text;
  };
  std::vector<std::string> records;
  for (int i = 0; i < 40; ++i) {
    records.push_back(Record("Old", phone(), static_cast<unsigned char>(i)));
  }
  GivenList(records);
  // The list as it will be once written: its records, and those added.
  std::string content = List();
  for (int step = 0; step < 400; ++step) {
    GivenNode(phone());
    FullPass pass = SearchWholeList(content, node_.phone_number);
    ASSERT_EQ(IsDuplicate(node_.phone_number), pass.duplicate) << "phone " << node_.phone_number;
    if (!pass.duplicate) {
      if (pass.last_read) {
        ASSERT_EQ(list().RecordBuffer(), *pass.last_read);
      }
      AddSystem();
      content.append(list().RecordBuffer().begin(), list().RecordBuffer().end());
    }
  }
  list().Commit();
  EXPECT_TRUE(List() == content);
  EXPECT_EQ(List().size(), static_cast<std::size_t>(list().RecordCount()) * shared::kRecordSize);
}

TEST_F(ListTest, SkippedNodesPrintTheirLineAndTouchNothing) {
  struct Case {
    shared::NodeKind kind;
    std::string line;
  };
  const std::vector<Case> cases = {
      {shared::NodeKind::kHub, "Administrative node (Hub), skipping    "},
      {shared::NodeKind::kPrivate, "Private node dedected, skipping        "},
      {shared::NodeKind::kHold, "Hold node found, skipping              "},
      {shared::NodeKind::kDown, "Down node found, skipping              "},
  };
  for (shared::ScanMode mode : {shared::ScanMode::kWeekly, shared::ScanMode::kWholeNet}) {
    settings_.scan_mode = mode;
    GivenList({Record("First", "1", 0x11)});
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.line << (mode == shared::ScanMode::kWholeNet ? " whole net" : ""));
      GivenNode("49-89-5");
      node_.kind = c.kind;
      std::size_t console_before = terminal_.text().size();
      EXPECT_EQ(AddSystem(), shared::NodeOutcome::kSkipped);
      EXPECT_EQ(terminal_.text().substr(console_before), c.line + "\n");
    }
    EXPECT_EQ(list().RecordCount(), 1);
    EXPECT_EQ(List(), Record("First", "1", 0x11));
    EXPECT_TRUE(NoFileOpened());
    // No record was built: the buffer holds the list's last record.
    EXPECT_EQ(std::string(list().RecordBuffer().begin(), list().RecordBuffer().end()),
              Record("First", "1", 0x11));
  }
}

// The order of the tests: the weekly scan's phone number first, so that a
// hub whose number is listed is a duplicate; the whole net's kind first,
// then a number that can be called, then the duplicate.
TEST_F(ListTest, AddTestsInTheOrderOfTheScan) {
  constexpr shared::ScanMode kWeekly = shared::ScanMode::kWeekly;
  constexpr shared::ScanMode kWholeNet = shared::ScanMode::kWholeNet;
  struct Case {
    shared::ScanMode mode;
    shared::NodeKind kind;
    std::string phone;
    shared::NodeOutcome outcome;
    std::string line;
  };
  const std::vector<Case> cases = {
      {kWeekly, shared::NodeKind::kHub, "49-89-1", shared::NodeOutcome::kAlreadyListed,
       "Duplicate entry, skipping"},
      {kWholeNet, shared::NodeKind::kHub, "49-89-1", shared::NodeOutcome::kSkipped,
       "Administrative node (Hub), skipping    "},
      {kWeekly, shared::NodeKind::kOrdinary, "-Unpublished-", shared::NodeOutcome::kAdded, ""},
      {kWholeNet, shared::NodeKind::kOrdinary, "-Unpublished-", shared::NodeOutcome::kSkipped,
       "No phone number, skipping              "},
      {kWholeNet, shared::NodeKind::kOrdinary, "49-89-1", shared::NodeOutcome::kAlreadyListed,
       "Duplicate entry, skipping"},
      {kWholeNet, shared::NodeKind::kOrdinary, "49-89-2", shared::NodeOutcome::kAdded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phone << (c.mode == kWholeNet ? " whole net" : ""));
    settings_.scan_mode = c.mode;
    GivenList({Record("First", "49-89-1", 0x11)});
    GivenNode(c.phone);
    node_.kind = c.kind;
    EXPECT_EQ(AddSystem(), c.outcome);
    EXPECT_EQ(Console(), c.line.empty() ? "" : c.line + "\n");
    EXPECT_EQ(list().RecordCount(), c.outcome == shared::NodeOutcome::kAdded ? 2 : 1);
  }
}

TEST_F(ListTest, AppendsAtRecordCountAndLeavesEarlierRecordsAlone) {
  std::vector<std::string> records = {Record("A", "1", 0x11), Record("B", "2", 0x22), Record("C", "3", 0x33)};
  GivenList(records);
  GivenNode("49-89-5");
  ASSERT_FALSE(IsDuplicate(node_.phone_number));
  AddSystem();

  EXPECT_EQ(list().RecordCount(), 4);
  EXPECT_EQ(Console(), "");
  EXPECT_TRUE(NoFileOpened());
  list().Commit();
  std::string content = List();
  ASSERT_EQ(content.size(), 4 * shared::kRecordSize);
  EXPECT_EQ(content.substr(0, 3 * shared::kRecordSize), records[0] + records[1] + records[2]);
  shared::BbsListRecord added;
  std::copy_n(content.begin() + 3 * shared::kRecordSize, shared::kRecordSize, added.begin());
  EXPECT_EQ(shared::GetField(added, shared::kName), "Some BBS");
  EXPECT_EQ(shared::GetField(added, shared::kPhone), "49-89-5");
  // The bytes the new record does not set come from the last record read.
  EXPECT_EQ(std::string(added.begin() + shared::kRestOffset, added.end()), std::string(150, '\x33'));
  EXPECT_EQ(added[shared::kName.offset + 9], 0x33);
  EXPECT_EQ(added, list().RecordBuffer());
  EXPECT_EQ(memory_disk_.open_count(), 1u);  // the list, open for the run
}

TEST_F(ListTest, FirstRecordOfAnEmptyListHasZeroBytesWhereNothingIsSet) {
  GivenList({});
  GivenNode("49-89-5");
  ASSERT_FALSE(IsDuplicate(node_.phone_number));
  AddSystem();
  list().Commit();
  std::string content = List();
  ASSERT_EQ(content.size(), shared::kRecordSize);
  EXPECT_EQ(content.substr(shared::kRestOffset), std::string(150, '\0'));
  EXPECT_EQ(list().RecordCount(), 1);
}

// ---- The rollback journal --------------------------------------------------

constexpr char kJournalPath[] = "C:\\BBS\\bbslist.jnl";
constexpr char kMovedJournalPath[] = "C:\\BBS\\badjourn.jnl";

std::span<const unsigned char> BytesOf(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The journal of a run that found `list_before` and appended `first` first.
std::string JournalFor(const std::string& list_before, const std::string& first) {
  std::span<const unsigned char> last;
  if (list_before.size() >= shared::kRecordSize) {
    last = BytesOf(list_before).last(shared::kRecordSize);
  }
  shared::BbsListRecord first_record{};
  std::copy_n(first.begin(), shared::kRecordSize, first_record.begin());
  const auto bytes = EncodeJournal(list_before.size(), last, first_record);
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(ListTest, TheJournalStandsBesideTheListFromTheFirstAppendToTheEnd) {
  const std::string before = Record("A", "1", 0x11) + Record("B", "2", 0x22);
  GivenList({Record("A", "1", 0x11), Record("B", "2", 0x22)});
  GivenNode("49-89-5");
  ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
  const std::string first(list().RecordBuffer().begin(), list().RecordBuffer().end());
  GivenNode("49-89-6");
  ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
  EXPECT_FALSE(memory_disk_.Exists(kJournalPath)) << "a journal before anything is appended";
  EXPECT_TRUE(List() == before) << "appended before the batch was full";
  list().Commit();
  ASSERT_TRUE(memory_disk_.Exists(kJournalPath));
  EXPECT_EQ(memory_disk_.Content(kJournalPath), JournalFor(before, first));
  EXPECT_EQ(List().size(), 4 * shared::kRecordSize);
  list().Finish();
  EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
  EXPECT_EQ(List().size(), 4 * shared::kRecordSize);
  // Nothing of it is left for a crash to bring back.
  EXPECT_EQ(memory_disk_.UnsyncedChanges(), 0u);
}

TEST_F(ListTest, ARunThatAddsNothingWritesNoJournal) {
  GivenList({Record("A", "1", 0x11)});
  GivenNode("1");
  EXPECT_EQ(AddSystem(), shared::NodeOutcome::kAlreadyListed);
  list().Finish();
  EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
  EXPECT_EQ(std::count_if(memory_disk_.files_written().begin(), memory_disk_.files_written().end(),
                          [](const std::string& path) { return path == kJournalPath; }),
            0);
}

// A run that stops before its commit point takes back what it added, the
// records written and those still collected alike, and says so once.
TEST_F(ListTest, AStopTakesBackWhatTheRunAdded) {
  const std::string before = Record("A", "1", 0x11);
  constexpr int kBatch = static_cast<int>(BbsList::kRecordsPerWrite);
  struct Case {
    std::string what;
    int written;    // records written to the list before the stop
    int collected;  // records collected and not written yet
    std::string note;
  };
  const std::vector<Case> cases = {
      {"written", kBatch, 0,
       "darudazo: C:/BBS/bbslist.bbs: the run did not finish, so the 64 systems it found are not added: the "
       "list is as it was before the run\n"},
      {"written and collected", kBatch, 2,
       "darudazo: C:/BBS/bbslist.bbs: the run did not finish, so the 66 systems it found are not added: the "
       "list is as it was before the run\n"},
      {"collected only", 0, 1,
       "darudazo: C:/BBS/bbslist.bbs: the run did not finish, so the system it found is not added: the list "
       "is as it was before the run\n"},
      {"nothing", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t notes_before = terminal_.notes().size();
    GivenList({before});
    int phone = 5;
    for (int i = 0; i < c.written + c.collected; ++i) {
      GivenNode("49-89-" + std::to_string(phone++));
      ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
    }
    // A whole batch is written, with the journal before it.
    ASSERT_EQ(List().size(), before.size() + static_cast<std::size_t>(c.written) * shared::kRecordSize);
    ASSERT_EQ(memory_disk_.Exists(kJournalPath), c.written > 0);
    list().TakeBack();
    EXPECT_TRUE(List() == before) << "the list was not cut back";
    EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
    EXPECT_EQ(memory_disk_.UnsyncedChanges(), 0u) << "the cut or the removal is not on the disk";
    EXPECT_EQ(memory_disk_.open_count(), 0u);
    EXPECT_EQ(terminal_.notes().substr(notes_before), c.note);
  }
}

// A list the run created goes again at a stop, with or without records (a
// run stopped for a missing config.bbs leaves no empty list behind), and
// without a word when it was empty.
TEST_F(ListTest, AStopRemovesTheListTheRunCreated) {
  memory_disk_.AddDirectory("C:\\BBS");
  for (int added : {0, 2}) {
    SCOPED_TRACE(added);
    const std::size_t notes_before = terminal_.notes().size();
    list_.reset();
    list().OpenAndCount(kListPath, "C:\\BBS\\");
    for (int i = 0; i < added; ++i) {
      GivenNode("49-89-" + std::to_string(5 + i));
      ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
    }
    list().TakeBack();
    EXPECT_FALSE(memory_disk_.Exists(kListPath));
    EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
    // Gone on the disk too, whatever a power loss keeps.
    const platform::MemoryDisk after_crash = memory_disk_.Crash({platform::CrashPlan::Keep::kAll});
    EXPECT_FALSE(after_crash.Exists(kListPath));
    EXPECT_FALSE(after_crash.Exists(kJournalPath));
    EXPECT_EQ(terminal_.notes().substr(notes_before),
              added == 0
                  ? ""
                  : "darudazo: C:/BBS/bbslist.bbs: the run did not finish, so the 2 systems it found are "
                    "not added: the list it created is removed again\n");
  }
}

// After the commit point a stop takes nothing back.
TEST_F(ListTest, AStopAfterTheCommitKeepsTheRecords) {
  GivenList({Record("A", "1", 0x11)});
  GivenNode("49-89-5");
  ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
  list().Commit();
  list().TakeBack();
  EXPECT_EQ(List().size(), 2 * shared::kRecordSize);
  EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
  EXPECT_EQ(memory_disk_.UnsyncedChanges(), 0u);
  EXPECT_EQ(terminal_.notes(), "");
}

// A list past what the BBS package counts keeps its records, with one line
// that says so.
TEST_F(ListTest, AListThatGrowsPastTheBbsPackagesCountSaysSo) {
  GivenList(std::vector<std::string>(BbsList::kLargestCount, Record("Old", "1", 0x11)));
  GivenNode("49-89-5");
  ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
  list().Finish();
  EXPECT_EQ(list().RecordCount(), BbsList::kLargestCount + 1);
  EXPECT_EQ(
      terminal_.notes(),
      "darudazo: C:/BBS/bbslist.bbs: the list holds 32768 records now, more than the 32767 that the BBS "
      "package counts; the records are kept, but the BBS may not show those beyond that number\n");
}

// A journal found at the start, whole and written for this list: what came
// after its length is taken back before the count, when it is what the run
// that left it appended.
TEST_F(ListTest, AJournalThatMatchesTakesBackWhatTheUnfinishedRunAppended) {
  const std::string before = Record("A", "1", 0x11) + Record("B", "2", 0x22);
  const std::string first = Record("New", "7", 0x77);
  struct Case {
    std::string what;
    std::string appended;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"two records", first + Record("New", "8", 0x78),
       "darudazo: C:/BBS/bbslist.bbs: took back 2 records of a run that did not finish (its journal "
       "C:/BBS/bbslist.jnl was left behind); this run adds them again\n"},
      {"a record and a cut one", first + std::string(100, 'x'),
       "darudazo: C:/BBS/bbslist.bbs: took back 1 record and a cut one of a run that did not finish (its "
       "journal C:/BBS/bbslist.jnl was left behind); this run adds them again\n"},
      {"a cut record", first.substr(0, 200),
       "darudazo: C:/BBS/bbslist.bbs: took back 0 records and a cut one of a run that did not finish (its "
       "journal C:/BBS/bbslist.jnl was left behind); this run adds them again\n"},
      {"zeros a crash left", std::string(2 * shared::kRecordSize, '\0'),
       "darudazo: C:/BBS/bbslist.bbs: took back 2 records of a run that did not finish (its journal "
       "C:/BBS/bbslist.jnl was left behind); this run adds them again\n"},
      {"nothing yet", "",
       "darudazo: C:/BBS/bbslist.bbs: took back 0 records of a run that did not finish (its journal "
       "C:/BBS/bbslist.jnl was left behind); this run adds them again\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryTerminal terminal;
    run::Console console(terminal);
    memory_disk_.AddFile(kListPath, before + c.appended);
    memory_disk_.AddFile(kJournalPath, JournalFor(before, first));
    BbsList list(memory_disk_, console, settings_);
    list.OpenAndCount(kListPath, "C:\\BBS\\");
    EXPECT_EQ(list.RecordCount(), 2);
    EXPECT_TRUE(memory_disk_.Content(kListPath) == before) << "the list was not cut back";
    EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
    EXPECT_EQ(terminal.notes(), c.note);
    EXPECT_EQ(memory_disk_.UnsyncedChanges(), 0u) << "the cut or the removal is not on the disk";
  }
}

// A journal that a run stopped while it wrote it (before any append) goes
// without a word.
TEST_F(ListTest, AJournalNeverFinishedIsRemovedQuietly) {
  const std::string before = Record("A", "1", 0x11);
  const std::string journal = JournalFor(before, Record("New", "7", 0x77));
  for (const std::string& left : {std::string(), journal.substr(0, 100), std::string(journal.size(), '\0')}) {
    SCOPED_TRACE(left.size());
    platform::MemoryTerminal terminal;
    run::Console console(terminal);
    memory_disk_.AddFile(kListPath, before);
    memory_disk_.AddFile(kJournalPath, left);
    BbsList list(memory_disk_, console, settings_);
    list.OpenAndCount(kListPath, "C:\\BBS\\");
    EXPECT_TRUE(memory_disk_.Content(kListPath) == before);
    EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
    EXPECT_FALSE(memory_disk_.Exists(kMovedJournalPath));
    EXPECT_EQ(terminal.notes(), "");
  }
}

// A journal that is damaged, of an earlier version, or written for a list
// that has been changed or put back since, says nothing sure about the
// list: the list is left as it is, the journal moved aside, and the count
// takes the list as it finds it.
TEST_F(ListTest, AJournalThatIsDamagedOrForAnotherListIsMovedAside) {
  const std::string before = Record("A", "1", 0x11) + Record("B", "2", 0x22);
  const std::string first = Record("New", "7", 0x77);
  const std::string journal = JournalFor(before, first);
  std::string older("DZJRNL1\x1A", 8);
  older += std::string(24, '\x01');
  struct Case {
    std::string what;
    std::string list;
    std::string journal;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"damaged", before + first, journal.substr(0, 20) + "xx" + journal.substr(22), "is damaged"},
      {"longer than a journal", before + first, journal + "x", "is damaged"},
      {"of an earlier version", before + first, older, "was written by an earlier version of the program"},
      {"for a list changed since", Record("A", "1", 0x11) + Record("C", "3", 0x33) + first, journal,
       "does not match C:/BBS/bbslist.bbs (the list was changed or put back since)"},
      {"for a longer list", Record("A", "1", 0x11), journal,
       "does not match C:/BBS/bbslist.bbs (the list was changed or put back since)"},
      // Last week's list put back from a backup beside the journal of a run
      // that was killed on a new list: its records are no run's.
      {"for a list put back", before + Record("C", "3", 0x33), JournalFor("", first),
       "does not match C:/BBS/bbslist.bbs (the list was changed or put back since)"},
      {"for records added by hand since", before + Record("C", "3", 0x33), journal,
       "does not match C:/BBS/bbslist.bbs (the list was changed or put back since)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryTerminal terminal;
    run::Console console(terminal);
    memory_disk_.AddFile(kListPath, c.list);
    memory_disk_.AddFile(kJournalPath, c.journal);
    (void)memory_disk_.Remove(kMovedJournalPath);
    BbsList list(memory_disk_, console, settings_);
    list.OpenAndCount(kListPath, "C:\\BBS\\");
    EXPECT_EQ(list.RecordCount(), static_cast<std::int64_t>(c.list.size() / shared::kRecordSize));
    EXPECT_TRUE(memory_disk_.Content(kListPath) == c.list) << "the list was changed";
    EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
    EXPECT_EQ(memory_disk_.Content(kMovedJournalPath), c.journal);
    EXPECT_EQ(terminal.notes(),
              "darudazo: C:/BBS/bbslist.jnl: a journal that " + c.why +
                  " was left by a run that did not finish; the list is left as it is, and the "
                  "journal moved to C:/BBS/badjourn.jnl\n");
  }
}

// Journals kept aside are the sysop's: a new one never replaces an older
// one, and a name that cannot take one is passed over.
TEST_F(ListTest, JournalsMovedAsideAreKept) {
  const std::string list = Record("A", "1", 0x11);
  memory_disk_.AddFile(kListPath, list);
  memory_disk_.AddFile(kMovedJournalPath, "the first one");
  memory_disk_.AddDirectory("C:\\BBS\\badjou01.jnl");
  memory_disk_.AddFile("C:\\BBS\\badjou02.jnl", "");
  memory_disk_.SetKind("C:\\BBS\\badjou02.jnl", {platform::FileType::kMissing, true});  // a dangling link
  memory_disk_.AddFile(kJournalPath, std::string(kJournalSize, 'x'));
  platform::MemoryTerminal terminal;
  run::Console console(terminal);
  BbsList counted(memory_disk_, console, settings_);
  counted.OpenAndCount(kListPath, "C:\\BBS\\");
  EXPECT_EQ(memory_disk_.Content(kMovedJournalPath), "the first one");
  EXPECT_EQ(memory_disk_.Content("C:\\BBS\\badjou03.jnl"), std::string(kJournalSize, 'x'));
  EXPECT_EQ(
      terminal.notes(),
      "darudazo: C:/BBS/bbslist.jnl: a journal that is damaged was left by a run that did not finish; the "
      "list is left as it is, and the journal moved to C:/BBS/badjou03.jnl\n");
}

// Anything but a plain file at the journal's name is neither read nor
// waited on nor replaced: the run stops before it changes anything.
TEST_F(ListTest, AJournalNameTakenByAnythingButAPlainFileStopsTheRun) {
  struct Case {
    std::string what;
    platform::FileKind kind;
    std::string is;
  };
  const std::vector<Case> cases = {
      {"a FIFO", {platform::FileType::kFifo, false}, "a FIFO"},
      {"a link", {platform::FileType::kRegular, true}, "a symbolic link"},
      {"a dangling link", {platform::FileType::kMissing, true}, "a symbolic link"},
      {"a device", {platform::FileType::kCharacterDevice, false}, "a device"},
  };
  const std::string list = Record("A", "1", 0x11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory_disk_.AddFile(kListPath, list);
    memory_disk_.AddFile(kJournalPath, "");
    memory_disk_.SetKind(kJournalPath, c.kind);
    platform::MemoryTerminal terminal;
    run::Console console(terminal);
    BbsList counted(memory_disk_, console, settings_);
    EXPECT_EQ(StopCode([&] { counted.OpenAndCount(kListPath, "C:\\BBS\\"); }), 5);
    EXPECT_TRUE(memory_disk_.Content(kListPath) == list);
    EXPECT_TRUE(memory_disk_.Exists(kJournalPath));
    EXPECT_EQ(terminal.notes(),
              "darudazo: C:/BBS/bbslist.jnl: the name of the list's journal is taken by " + c.is +
                  ", which the run neither reads nor replaces; nothing is changed until it is "
                  "removed\n");
    EXPECT_TRUE(terminal.standard_output().starts_with("Runtime error 005 at "));
  }
  memory_disk_.AddFile(kListPath, list);
  (void)memory_disk_.Remove(kJournalPath);
  memory_disk_.AddDirectory(kJournalPath);
  platform::MemoryTerminal terminal;
  run::Console console(terminal);
  BbsList counted(memory_disk_, console, settings_);
  EXPECT_EQ(StopCode([&] { counted.OpenAndCount(kListPath, "C:\\BBS\\"); }), 5);
  EXPECT_TRUE(terminal.notes().find("is taken by a directory") != std::string::npos) << terminal.notes();
}

// A list cut inside a record with a damaged journal beside it is what the
// sysop must look at: the count stops at the cut record as always.
TEST_F(ListTest, ADamagedJournalLeavesACutListToTheCount) {
  platform::MemoryTerminal terminal;
  run::Console console(terminal);
  memory_disk_.AddFile(kListPath, Record("A", "1", 0x11) + std::string(100, 'x'));
  memory_disk_.AddFile(kJournalPath, std::string(kJournalSize, 'x'));
  BbsList list(memory_disk_, console, settings_);
  EXPECT_EQ(StopCode([&] { list.OpenAndCount(kListPath, "C:\\BBS\\"); }), 100);
  EXPECT_TRUE(memory_disk_.Exists(kMovedJournalPath));
}

// The same records, on a disk that fails at one chosen operation.
class FailingListTest : public ListTest {
 protected:
  FailingListTest() : ListTest(failing_disk_) {}
  // The list is closed while its disk is still there.
  ~FailingListTest() override { list_.reset(); }

  // How many operations after the `first` one the `occurrence`th of `kind`
  // (from 1) comes; past the last operation when there is none.
  std::size_t OffsetOf(std::size_t first, std::string_view kind, int occurrence = 1) const {
    const auto& made = failing_disk_.operations();
    std::size_t offset = 0;
    for (int seen = 0; first + offset < made.size(); ++offset) {
      if (made[first + offset].kind == kind && ++seen == occurrence) {
        break;
      }
    }
    return offset;
  }

  // Adds the node and commits, which writes its record.
  void AddAndCommit() {
    AddSystem();
    list().Commit();
  }

  platform::FaultInjectingDisk failing_disk_{memory_disk_};
};

// A list the run created that cannot be removed at a stop is left empty,
// since nothing was written to it yet, and the line says so; it promises
// no journal, for none was written.
TEST_F(FailingListTest, AStopThatCannotRemoveTheListItCreatedSaysItStaysEmpty) {
  memory_disk_.AddDirectory("C:\\BBS");
  list().OpenAndCount(kListPath, "C:\\BBS\\");
  GivenNode("49-89-5");
  ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
  // The removal is the stop's first operation on the disk.
  failing_disk_.FailAt(failing_disk_.operations().size() + 1, platform::kAccessDenied);
  list().TakeBack();
  EXPECT_TRUE(failing_disk_.fault_fired());
  EXPECT_EQ(List(), "");
  EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
  EXPECT_EQ(terminal_.notes(),
            "darudazo: C:/BBS/bbslist.bbs: the run did not finish, so the system it found is not added; the "
            "empty list it created may stay (cannot remove the list it created: Permission denied)\n");
}

TEST_F(FailingListTest, FailuresOfTheAppendEndTheRunAndKeepTheListWhole) {
  struct Case {
    std::string operation;
    platform::FaultInjectingDisk::Fault fault;
    platform::ErrorNumber error;
  };
  const std::vector<Case> cases = {
      {"append", platform::FaultInjectingDisk::Fault::kShortWrite, platform::kDiskWriteError},
      {"append", platform::FaultInjectingDisk::Fault::kError, platform::kAccessDenied},
  };
  const std::string existing = Record("A", "1", 0x11) + Record("B", "2", 0x22);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    GivenList({Record("A", "1", 0x11), Record("B", "2", 0x22)});
    GivenNode("49-89-5");
    // Finds where in the append the operation comes, in an append that
    // does not fail; the next append makes the same operations.
    std::size_t first = failing_disk_.operations().size();
    AddAndCommit();
    const auto& made = failing_disk_.operations();
    std::size_t offset = OffsetOf(first, c.operation);
    ASSERT_LT(first + offset, made.size());

    memory_disk_.AddFile(kListPath, existing);
    GivenList({Record("A", "1", 0x11), Record("B", "2", 0x22)});
    // Operations are numbered from 1.
    failing_disk_.FailAt(made.size() + offset + 1, c.error, c.fault);
    EXPECT_EQ(StopCode([&] { AddAndCommit(); }), c.error);
    EXPECT_TRUE(failing_disk_.fault_fired());
    EXPECT_EQ(List(), existing);
    EXPECT_EQ(memory_disk_.open_count(), 1u);  // the list, open for the run
    failing_disk_.FailAt(0, 0);
    list().TakeBack();
    EXPECT_EQ(List(), existing);
    EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
  }
}

std::string Join(const std::vector<std::string>& records) {
  std::string joined;
  for (const std::string& record : records) {
    joined += record;
  }
  return joined;
}

// Nothing is appended without a whole journal on the disk: a journal that
// cannot be written, or put on the disk, ends the run before the first
// record, and leaves no piece of itself behind.
TEST_F(FailingListTest, AJournalThatCannotBeWrittenStopsTheRunBeforeTheFirstRecord) {
  const std::vector<std::string> records = {Record("A", "1", 0x11)};
  // Where the journal's operations come in a run that does not fail.
  std::vector<std::pair<std::size_t, std::string>> journal_operations;
  {
    GivenList(records);
    GivenNode("49-89-5");
    const std::size_t first = failing_disk_.operations().size();
    AddAndCommit();
    const auto& made = failing_disk_.operations();
    for (std::size_t i = first; i < made.size(); ++i) {
      if (made[i].path == kJournalPath) {
        journal_operations.emplace_back(i - first, made[i].kind);
      }
    }
  }
  ASSERT_FALSE(journal_operations.empty());
  for (const auto& [offset, kind] : journal_operations) {
    SCOPED_TRACE(kind);
    memory_disk_.AddFile(kListPath, Record("A", "1", 0x11));
    (void)memory_disk_.Remove(kJournalPath);
    GivenList(records);
    GivenNode("49-89-5");
    failing_disk_.FailAt(failing_disk_.operations().size() + offset + 1, platform::kAccessDenied);
    EXPECT_EQ(StopCode([&] { AddAndCommit(); }), 5);
    EXPECT_TRUE(failing_disk_.fault_fired());
    EXPECT_EQ(List(), Record("A", "1", 0x11)) << "a record was appended without the journal";
    EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
    failing_disk_.FailAt(0, 0);
  }
}

// ---- Records written together ----------------------------------------------

// The records of a run are collected and written up to 64 with one write,
// and what is left at the commit; each as it was built, in order.
TEST_F(FailingListTest, RecordsAreWrittenTogether) {
  GivenList({Record("Old", "1", 0x11)});
  std::string content = List();
  const std::size_t before = failing_disk_.operations().size();
  auto appends = [&] {
    return std::count_if(failing_disk_.operations().begin() + static_cast<std::ptrdiff_t>(before),
                         failing_disk_.operations().end(),
                         [](const auto& operation) { return operation.kind == "append"; });
  };
  for (int i = 0; i < 150; ++i) {
    GivenNode("49-89-" + std::to_string(1000 + i), i % 3 == 0 ? "XA" : "CM");
    const BbsList::Addition added = list().Add(node_);
    ASSERT_EQ(added.outcome, shared::NodeOutcome::kAdded);
    EXPECT_EQ(added.flags.is_non_cm, i % 3 == 0) << i;
    content.append(list().RecordBuffer().begin(), list().RecordBuffer().end());
  }
  EXPECT_EQ(appends(), 2);
  EXPECT_TRUE(List() == content.substr(0, (1 + 128) * shared::kRecordSize));
  EXPECT_EQ(list().RecordCount(), 151);
  // A node not added writes nothing, and shows its line all the same.
  GivenNode("49-89-2000");
  node_.kind = shared::NodeKind::kHub;
  ASSERT_EQ(AddSystem(), shared::NodeOutcome::kSkipped);
  EXPECT_EQ(appends(), 2);
  list().Commit();
  EXPECT_EQ(appends(), 3);
  EXPECT_TRUE(List() == content);
}

// A write that the disk takes only in part ends where one write per record
// would have ended: the whole records that fit are in the list, the run
// stops, and its take-back leaves the list as it was.
TEST_F(FailingListTest, AWriteTakenInPartKeepsTheWholeRecordsThatFitUntilTheTakeBack) {
  const std::string before = Record("Old", "1", 0x11);
  GivenList({before});
  // A first batch, so that the journal is there already, then nine records:
  // half their bytes is four records and a piece of one.
  for (int i = 0; i < static_cast<int>(BbsList::kRecordsPerWrite) + 9; ++i) {
    GivenNode("49-89-" + std::to_string(1000 + i));
    ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
  }
  // The commit's first operation is the append; half of its bytes reach the
  // disk.
  failing_disk_.FailAt(failing_disk_.operations().size() + 1, platform::kDiskWriteError,
                       platform::FaultInjectingDisk::Fault::kShortWrite);
  EXPECT_EQ(StopCode([&] { list().Commit(); }), 101);
  ASSERT_TRUE(failing_disk_.fault_fired());
  EXPECT_TRUE(std::any_of(failing_disk_.operations().end() - 3, failing_disk_.operations().end(),
                          [](const auto& operation) { return operation.kind == "truncate"; }))
      << "the piece of a record was not cut off";
  EXPECT_EQ(List().size(), (1 + BbsList::kRecordsPerWrite + 4) * shared::kRecordSize);
  failing_disk_.FailAt(0, 0);
  list().TakeBack();
  EXPECT_TRUE(List() == before);
}

// A sync that fails may have lost what the disk took, and asked again may
// say it kept it all the same: the run stops with its error, cuts its
// records off the list, and leaves the journal, so that the next run takes
// them back for good.
TEST_F(FailingListTest, AFailedSyncAtTheCommitLeavesTheJournalToTheNextRun) {
  const std::string before = Record("Old", "1", 0x11);
  GivenList({before});
  for (const char* phone : {"49-89-5", "49-89-6"}) {
    GivenNode(phone);
    ASSERT_EQ(AddSystem(), shared::NodeOutcome::kAdded);
  }
  const std::size_t notes_before = terminal_.notes().size();
  const int syncs_before = memory_disk_.sync_count(kListPath);
  // The disk fails the list's sync and loses what it was given.
  memory_disk_.FailSyncsOf(kListPath);
  EXPECT_EQ(StopCode([&] { list().Commit(); }), 101);
  list().TakeBack();
  EXPECT_TRUE(List() == before) << "the run's records are still in the list";
  EXPECT_TRUE(memory_disk_.Exists(kJournalPath)) << "the journal went on the word of a retried sync";
  EXPECT_EQ(memory_disk_.sync_count(kListPath), syncs_before + 1) << "the sync was retried";
  EXPECT_EQ(terminal_.notes().substr(notes_before),
            "darudazo: C:/BBS/bbslist.bbs: cannot put the records on the disk (sync): Input/output error\n"
            "darudazo: C:/BBS/bbslist.bbs: the run did not finish, and the 2 systems it found could not be "
            "taken back for good (the disk failed to keep what it was given); the journal C:/BBS/bbslist.jnl "
            "stays, and the next run takes them back\n");
  // The next run does.
  platform::MemoryTerminal terminal;
  run::Console console(terminal);
  BbsList next(memory_disk_, console, settings_);
  next.OpenAndCount(kListPath, "C:\\BBS\\");
  EXPECT_EQ(next.RecordCount(), 1);
  EXPECT_FALSE(memory_disk_.Exists(kJournalPath));
  EXPECT_TRUE(memory_disk_.Content(kListPath) == before);
}

// Records enough for several of the file's read-ahead blocks, each with a
// phone number and fill byte of its own.
std::vector<std::string> ManyRecords(std::size_t count) {
  std::vector<std::string> records;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(Record("Old", "49-89-" + std::to_string(1000 + i), static_cast<unsigned char>(i)));
  }
  return records;
}

TEST_F(FailingListTest, TheCountReadsEveryBlockAndTheTestsReadOneFieldAtMost) {
  const std::vector<std::string> records = ManyRecords(500);
  std::size_t before = failing_disk_.operations().size();
  GivenList(records);
  std::size_t reads = 0;
  for (std::size_t i = before; i < failing_disk_.operations().size(); ++i) {
    reads += failing_disk_.operations()[i].kind == "read";
  }
  EXPECT_GT(reads, 1u) << "one pass through several blocks";
  EXPECT_EQ(std::string(list().RecordBuffer().begin(), list().RecordBuffer().end()), records.back());

  // The first and last records, those on either side of a block's edge
  // (64 KiB hold 189 records), one in the middle: a number that is listed
  // reads its record's phone field again, one seek and one read of its 16
  // bytes, and nothing else of the list.
  for (std::size_t i : {0u, 188u, 189u, 250u, 378u, 499u}) {
    node_.phone_number = "49-89-" + std::to_string(1000 + i);
    const std::size_t before_test = failing_disk_.operations().size();
    EXPECT_TRUE(IsDuplicate(node_.phone_number)) << "record " << i;
    EXPECT_LE(failing_disk_.operations().size() - before_test, 2u) << "record " << i;
  }
  const std::size_t before_misses = failing_disk_.operations().size();
  for (int i = 0; i < 100; ++i) {
    GivenNode("49-30-" + std::to_string(5000 + i));
    EXPECT_FALSE(IsDuplicate(node_.phone_number));
  }
  EXPECT_LE(failing_disk_.operations().size() - before_misses, 2u * 100 / 10)
      << "numbers not listed read the list again and again";
}

TEST_F(FailingListTest, AnEmptyListIsNotReadForItsPhoneNumbers) {
  GivenList({});
  std::size_t before = failing_disk_.operations().size();
  GivenNode("49-89-1");
  EXPECT_FALSE(IsDuplicate(node_.phone_number));
  EXPECT_EQ(failing_disk_.operations().size(), before);
}

// A list that cannot be read whole stops the run at the count, before
// anything else of the run happens: no count line, nothing added.
TEST_F(FailingListTest, AFailedReadAtTheCountEndsTheRunWithItsError) {
  struct Case {
    std::string what;
    int occurrence;  // of the reads in the count, from 1
  };
  const std::vector<Case> cases = {
      {"the first block", 1},
      {"a later block", 2},
      {"the last block, cut short by the end", 3},
  };
  constexpr platform::ErrorNumber kReadFault = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Where the read comes in a count that does not fail.
    std::size_t first = failing_disk_.operations().size();
    GivenList(ManyRecords(500));
    std::size_t offset = OffsetOf(first, "read", c.occurrence);
    ASSERT_LT(first + offset, failing_disk_.operations().size());

    memory_disk_.AddFile(kListPath, Join(ManyRecords(500)));
    std::size_t output_before = terminal_.standard_output().size();
    std::size_t console_before = terminal_.text().size();
    // Operations are numbered from 1.
    failing_disk_.FailAt(failing_disk_.operations().size() + offset + 1, kReadFault);
    list_.reset();
    EXPECT_EQ(StopCode([&] { list().OpenAndCount(kListPath, "C:\\BBS\\"); }), kReadFault);
    EXPECT_TRUE(failing_disk_.fault_fired());
    EXPECT_TRUE(terminal_.standard_output().substr(output_before).starts_with("Runtime error 030 at "));
    EXPECT_EQ(terminal_.text().substr(console_before), "") << "a count line after the failure";
    failing_disk_.FailAt(0, 0);
  }
}

}  // namespace
}  // namespace bbslist
