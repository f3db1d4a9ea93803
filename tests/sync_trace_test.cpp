// The system calls of whole runs, as strace shows them: "Finished." may only
// be written once the list's last record is on stable storage, a stop after
// appended records syncs the list before the process ends, and the display
// lists are synced before they are closed.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::ProgramStart;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::size_t kRecordSize = 345;
constexpr const char* kStrace = "/usr/bin/strace";

// One system call of the program, as traced.
struct Call {
  std::string name;
  int fd = -1;            // the descriptor it works on; -1 when none
  std::string path;       // the file that descriptor was opened as
  std::string arguments;  // as strace shows them
};

// The calls of the trace, each descriptor named by the file it was opened
// as, until it was closed.
std::vector<Call> ParseTrace(const std::string& trace) {
  static const std::regex kLine(R"(^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?).*$)");
  static const std::regex kOpenPath(R"re(^[A-Z_]+, "([^"]*)")re");
  std::map<int, std::string> open_files = {{0, "<stdin>"}, {1, "<stdout>"}, {2, "<stderr>"}};
  std::vector<Call> calls;
  for (const std::string& line : testing_support::SplitLines(trace)) {
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) {
      continue;
    }
    Call call{match[1], -1, "", match[2]};
    // The end of the process returns nothing: "= ?".
    const long result = match[3] == "?" ? -1 : std::stol(match[3]);
    static const std::regex kFirstName(R"re("([^"]*)")re");
    if (call.name == "openat") {
      std::smatch path;
      if (result >= 0 && std::regex_search(call.arguments, path, kOpenPath)) {
        open_files[static_cast<int>(result)] = path[1];
      }
    } else if (call.name.starts_with("rename") || call.name.starts_with("unlink")) {
      // The name the call takes away: the first name among its arguments.
      std::smatch path;
      if (std::regex_search(call.arguments, path, kFirstName)) {
        call.path = path[1];
      }
    } else if (call.name != "exit_group") {
      call.fd = std::stoi(call.arguments);
      call.path = open_files[call.fd];
      if (call.name == "close") {
        open_files.erase(call.fd);
      }
    }
    calls.push_back(call);
  }
  return calls;
}

bool WritesTo(const Call& call, std::string_view file) {
  return (call.name == "write" || call.name == "pwrite64" || call.name == "writev") &&
         call.path.ends_with(file);
}

// The index of the last call that `pick` accepts; nothing when none does.
template <typename Pick>
std::optional<std::size_t> Last(const std::vector<Call>& calls, Pick pick) {
  for (std::size_t i = calls.size(); i-- > 0;) {
    if (pick(calls[i])) {
      return i;
    }
  }
  return std::nullopt;
}

template <typename Pick>
std::optional<std::size_t> First(const std::vector<Call>& calls, Pick pick) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (pick(calls[i])) {
      return i;
    }
  }
  return std::nullopt;
}

// The written file's sync comes after its last write and before `before`.
void ExpectSyncedBetween(const std::vector<Call>& calls, std::string_view file, std::size_t before) {
  SCOPED_TRACE(std::string(file));
  auto last_write = Last(calls, [&](const Call& c) { return WritesTo(c, file); });
  ASSERT_TRUE(last_write.has_value()) << "the run never wrote the file";
  auto sync = Last(calls, [&](const Call& c) { return c.name == "fdatasync" && c.path.ends_with(file); });
  ASSERT_TRUE(sync.has_value()) << "the file is never synced";
  EXPECT_LT(*last_write, *sync) << "written after its sync";
  EXPECT_LT(*sync, before);
}

class TracedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kStrace, X_OK) != 0) {
      GTEST_SKIP() << "strace is not installed, so the system calls cannot be traced";
    }
    WriteFile(dir_ / "DATA/bbslist.bbs",
              ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11));
    WriteFile(dir_ / "DATA/config.bbs", BbsConfigBytes(1));
  }

  // Runs the program under strace with `input` on its standard input, ends
  // it with `signal` once the list holds `records` new records when a
  // signal is given, and returns the calls. Tracing may not be allowed
  // here: then the reason is noted for the test to skip.
  // With a signal, it is sent once the console shows `signal_after`.
  std::vector<Call> Trace(const std::string& input, std::optional<int> signal = std::nullopt,
                          std::string_view signal_after = {}, const std::filesystem::path& directory = {}) {
    ProgramStart start(directory.empty() ? dir_.path() : directory);
    start.variables = {{"VARN", "DATA"},
                       // The leak check stops the process's threads the way a
                       // tracer does, which a traced process cannot.
                       {"ASAN_OPTIONS", "detect_leaks=0"}};
    // The tracer runs as a grandchild, so that the process started here is
    // the program itself: the signal goes to it, and its end is the run's.
    start.wrapper = {kStrace,
                     "-D",
                     "-f",
                     "-q",
                     "-o",
                     (trace_dir_ / "trace").string(),
                     "-e",
                     std::string("trace=openat,write,pwrite64,writev,fdatasync,fsync,close,") +
                         "rename,renameat,renameat2,unlink,unlinkat,exit_group"};
    RunningProgram program(start);
    program.Feed(input);
    if (signal) {
      (void)program.WaitForConsole(signal_after, 10s);
      program.Signal(*signal);
    } else {
      program.CloseInput();
    }
    exit_code_ = program.WaitForExit(30s);
    program.CloseInput();
    console_ = program.Console();
    const std::string errors = program.ErrorOutput();
    if (errors.find("strace:") != std::string::npos && errors.find("ptrace") != std::string::npos) {
      skip_reason_ = "system calls cannot be traced here: " + errors;
    }
    // The tracer writes the end of the process last, after the process has
    // ended.
    std::string trace;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      trace = ReadFile(trace_dir_ / "trace");
      if (trace.find(" +++ ") == std::string::npos) {
        std::this_thread::sleep_for(2ms);
      }
    } while (trace.find(" +++ ") == std::string::npos && std::chrono::steady_clock::now() < deadline);
    return ParseTrace(trace);
  }

  TempDir dir_;
  TempDir trace_dir_;
  std::optional<int> exit_code_;
  std::string console_;
  std::string skip_reason_;  // set when tracing is not allowed here
};

std::string NetInput(int systems, bool open_ended) {
  std::string text = "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= systems; ++i) {
    text += "," + std::to_string(i) + ",System_" + std::to_string(i) + ",Munich,Sysop,49-89-" +
            std::to_string(100000 + i) + ",9600,CM\n";
  }
  return open_ended ? Dos(text) : Dos(text + ";\n");
}

TEST_F(TracedRun, FinishedComesAfterTheListIsSynced) {
  WriteFile(dir_ / "darudazo.cfg", Dos("MYNET 512\n"));
  const std::vector<Call> calls = Trace(NetInput(40, false));
  if (!skip_reason_.empty()) {
    GTEST_SKIP() << skip_reason_;
  }
  ASSERT_EQ(exit_code_, std::optional<int>(0)) << console_;
  ASSERT_EQ(ReadFile(dir_ / "DATA/bbslist.bbs").size(), 41 * kRecordSize);

  auto finished = First(calls, [](const Call& c) {
    return c.name == "write" && c.fd == 1 && c.arguments.find("\"Finished.") != std::string::npos;
  });
  ASSERT_TRUE(finished.has_value()) << "no write of \"Finished.\" in the trace";
  ExpectSyncedBetween(calls, "bbslist.bbs", *finished);
  // The list is opened once for the whole run, and its records are written
  // together: up to 64 with one write.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const Call& c) {
                            return c.name == "openat" &&
                                   c.arguments.find("bbslist.bbs\"") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(), [](const Call& c) { return WritesTo(c, "bbslist.bbs"); }), 1);
  // The display lists are written under their temporary names, synced,
  // renamed into place once the list is synced, and the directory of the
  // new names is synced before "Finished.".
  auto list_synced =
      Last(calls, [](const Call& c) { return c.name == "fdatasync" && c.path.ends_with("bbslist.bbs"); });
  ASSERT_TRUE(list_synced.has_value());
  for (std::string_view list : {"varn.$an", "varn.$as"}) {
    SCOPED_TRACE(std::string(list));
    auto renamed =
        First(calls, [&](const Call& c) { return c.name.starts_with("rename") && c.path.ends_with(list); });
    ASSERT_TRUE(renamed.has_value()) << list << " is never renamed into place";
    ExpectSyncedBetween(calls, list, *list_synced);
    EXPECT_LT(*list_synced, *renamed);
    auto directory_sync = First(calls, [&](const Call& c) {
      return c.name == "fsync" && &c - calls.data() > static_cast<std::ptrdiff_t>(*renamed);
    });
    ASSERT_TRUE(directory_sync.has_value()) << "the new name is never synced";
    EXPECT_LT(*directory_sync, *finished);
  }
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](const Call& c) {
    return WritesTo(c, "varn.ans") || WritesTo(c, "varn.asc");
  })) << "last week's display list was written in place";
}

// The list's journal is on stable storage, with its name, before the first
// record is appended, and its removal is on stable storage after the list's
// last sync and before "Finished.".
TEST_F(TracedRun, TheJournalIsSyncedBeforeTheFirstAppendAndRemovedAfterTheLast) {
  WriteFile(dir_ / "darudazo.cfg", Dos("MYNET 512\n"));
  const std::vector<Call> calls = Trace(NetInput(4, false));
  if (!skip_reason_.empty()) {
    GTEST_SKIP() << skip_reason_;
  }
  ASSERT_EQ(exit_code_, std::optional<int>(0)) << console_;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "DATA/bbslist.jnl"));
  auto first_append = First(calls, [](const Call& c) { return WritesTo(c, "bbslist.bbs"); });
  ASSERT_TRUE(first_append.has_value());
  auto journal_write = First(calls, [](const Call& c) { return WritesTo(c, "bbslist.jnl"); });
  ASSERT_TRUE(journal_write.has_value()) << "the journal is never written";
  auto journal_sync = First(calls, [](const Call& c) {
    return (c.name == "fdatasync" || c.name == "fsync") && c.path.ends_with("bbslist.jnl");
  });
  ASSERT_TRUE(journal_sync.has_value()) << "the journal is never synced";
  auto directory_sync_before = Last(calls, [&](const Call& c) {
    return c.name == "fsync" && c.path.ends_with("DATA") &&
           &c - calls.data() < static_cast<std::ptrdiff_t>(*first_append);
  });
  ASSERT_TRUE(directory_sync_before.has_value())
      << "the journal's name is not synced before the first append";
  EXPECT_LT(*journal_write, *journal_sync);
  EXPECT_LT(*journal_sync, *first_append);
  EXPECT_LT(*directory_sync_before, *first_append);

  auto finished = First(calls, [](const Call& c) {
    return c.name == "write" && c.fd == 1 && c.arguments.find("\"Finished.") != std::string::npos;
  });
  ASSERT_TRUE(finished.has_value());
  auto list_sync =
      Last(calls, [](const Call& c) { return c.name == "fdatasync" && c.path.ends_with("bbslist.bbs"); });
  auto removed = First(
      calls, [](const Call& c) { return c.name.starts_with("unlink") && c.path.ends_with("bbslist.jnl"); });
  ASSERT_TRUE(list_sync.has_value());
  ASSERT_TRUE(removed.has_value()) << "the journal is never removed";
  EXPECT_LT(*list_sync, *removed);
  auto directory_sync_after = First(calls, [&](const Call& c) {
    return c.name == "fsync" && c.path.ends_with("DATA") &&
           &c - calls.data() > static_cast<std::ptrdiff_t>(*removed);
  });
  ASSERT_TRUE(directory_sync_after.has_value()) << "the removal is never synced";
  EXPECT_LT(*directory_sync_after, *finished);
}

// The last part of a traced path: a file's name, or the directory's own
// ("." for the current one).
std::string LastPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every sync a run makes, in order, each as "fdatasync FILE" or "fsync
// DIRECTORY": the reasons are in ARCHITECTURE.md ("The syncs of a run").
std::vector<std::string> SyncsOf(const std::vector<Call>& calls) {
  std::vector<std::string> syncs;
  for (const Call& call : calls) {
    if (call.name == "fsync" || call.name == "fdatasync") {
      syncs.push_back(call.name + " " + LastPart(call.path));
    }
  }
  return syncs;
}

// The syncs of whole runs, counted: each display list's temporary, whole
// before the commit point; the journal's bytes and then its name before the
// first append (here at the commit, with the only write of a few records);
// the list at the commit point; one sync for the new names of both display
// lists when they share a directory; and the journal's removal. Nothing
// more, also for a list the run creates, whose name the journal's sync puts
// on the disk with the journal's.
TEST_F(TracedRun, EverySyncOfARunAndItsOrder) {
  struct Case {
    std::string name;
    std::string config;
    bool new_list;
    std::string input;
    std::vector<std::string> syncs;
  };
  const std::vector<Case> cases = {
      {"display lists in the current directory",
       "MYNET 512\n",
       false,
       NetInput(3, false),
       {"fdatasync varn.$an", "fdatasync varn.$as", "fdatasync bbslist.jnl", "fsync DATA",
        "fdatasync bbslist.bbs", "fsync .", "fsync DATA"}},
      {"a new list",
       "MYNET 512\n",
       true,
       NetInput(3, false),
       {"fdatasync varn.$an", "fdatasync varn.$as", "fdatasync bbslist.jnl", "fsync DATA",
        "fdatasync bbslist.bbs", "fsync .", "fsync DATA"}},
      // The journal goes only once the lists' new names are on the disk: a
      // sync of its own, after theirs.
      {"display lists beside the list",
       "MYNET 512\nANSIPATH DATA\\varn.ans\nASCIIPATH DATA\\varn.asc\n",
       false,
       NetInput(3, false),
       {"fdatasync varn.$an", "fdatasync varn.$as", "fdatasync bbslist.jnl", "fsync DATA",
        "fdatasync bbslist.bbs", "fsync DATA", "fsync DATA"}},
      {"display lists in two directories",
       "MYNET 512\nASCIIPATH DATA\\varn.asc\n",
       false,
       NetInput(3, false),
       {"fdatasync varn.$an", "fdatasync varn.$as", "fdatasync bbslist.jnl", "fsync DATA",
        "fdatasync bbslist.bbs", "fsync .", "fsync DATA", "fsync DATA"}},
      // Nothing appended: no journal.
      {"nothing new",
       "MYNET 512\n",
       false,
       Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
           ",1,Old_Mill,Munich,Otto_Miller,49-89-900001,9600,CM\n;\n"),
       {"fdatasync varn.$an", "fdatasync varn.$as", "fdatasync bbslist.bbs", "fsync ."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    WriteFile(run / "DATA/config.bbs", BbsConfigBytes(1));
    if (!c.new_list) {
      WriteFile(run / "DATA/bbslist.bbs",
                ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11));
    }
    WriteFile(run / "darudazo.cfg", Dos(c.config));
    const std::vector<Call> calls = Trace(c.input, std::nullopt, {}, run.path());
    if (!skip_reason_.empty()) {
      GTEST_SKIP() << skip_reason_;
    }
    ASSERT_EQ(exit_code_, std::optional<int>(0)) << console_;
    EXPECT_EQ(SyncsOf(calls), c.syncs);
  }
}

// A list the run created is only found after a crash once its name is on
// stable storage: the data directory is synced after its creation, before
// "Finished.".
TEST_F(TracedRun, NewListIsSyncedWithItsName) {
  std::filesystem::remove(dir_ / "DATA/bbslist.bbs");
  WriteFile(dir_ / "darudazo.cfg", Dos("MYNET 512\n"));
  const std::vector<Call> calls = Trace(NetInput(3, false));
  if (!skip_reason_.empty()) {
    GTEST_SKIP() << skip_reason_;
  }
  ASSERT_EQ(exit_code_, std::optional<int>(0)) << console_;
  ASSERT_EQ(ReadFile(dir_ / "DATA/bbslist.bbs").size(), 3 * kRecordSize);

  auto finished = First(calls, [](const Call& c) {
    return c.name == "write" && c.fd == 1 && c.arguments.find("\"Finished.") != std::string::npos;
  });
  ASSERT_TRUE(finished.has_value());
  auto created = First(calls, [](const Call& c) {
    return c.name == "openat" && c.arguments.find("bbslist.bbs\"") != std::string::npos &&
           c.arguments.find("O_CREAT") != std::string::npos;
  });
  ASSERT_TRUE(created.has_value()) << "the list is never created";
  auto directory_sync = First(calls, [&](const Call& c) {
    return c.name == "fsync" && c.path.ends_with("/DATA") &&
           &c - calls.data() > static_cast<std::ptrdiff_t>(*created);
  });
  ASSERT_TRUE(directory_sync.has_value()) << "the data directory is never synced after the list's creation";
  EXPECT_LT(*directory_sync, *finished);
}

// A stop after appended records takes them back, and puts the list so cut
// back on stable storage before the process ends.
TEST_F(TracedRun, StopAfterAppendsSyncsTheListTakenBackBeforeTheEnd) {
  WriteFile(dir_ / "darudazo.cfg", Dos("MYNET 512\n"));
  // More systems than one write takes, so that a batch of them is in the
  // list, then a hub whose line tells that the run has taken them.
  const std::vector<Call> calls =
      Trace(NetInput(70, true) + Dos("Hub,100,Hub,Munich,Hub,49-89-1111,9600,CM\n"), SIGTERM,
            "Administrative node (Hub), skipping    \n");
  if (!skip_reason_.empty()) {
    GTEST_SKIP() << skip_reason_;
  }
  ASSERT_EQ(exit_code_, std::optional<int>(128 + SIGTERM)) << console_;
  ASSERT_EQ(ReadFile(dir_ / "DATA/bbslist.bbs").size(), 1 * kRecordSize);
  ASSERT_FALSE(std::filesystem::exists(dir_ / "DATA/bbslist.jnl"));
  auto end = Last(calls, [](const Call& c) { return c.name == "exit_group"; });
  ASSERT_TRUE(end.has_value()) << "the trace does not show the end of the process";
  ExpectSyncedBetween(calls, "bbslist.bbs", *end);
}

}  // namespace
