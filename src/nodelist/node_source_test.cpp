#include "nodelist/node_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive_maker.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "program_test_support.h"
#include "run/console.h"
#include "run/stop.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace nodelist {
namespace {

constexpr char kNodelistPath[] = "C:\\NODES\\NODELIST.099";

using testing_support::Dos;

// A node line of net 512 with its own phone number, about 60 bytes long.
std::string Node(int number) {
  std::string n = std::to_string(number);
  return ",N" + n + ",Board_" + n + ",Munich,Sysop_" + n + ",49-89-" + n + ",9600,CM,XA,V32B\n";
}

// The nodes of the net taken from a source on a disk in memory that counts
// its operations, as the run's loop takes them, by a list that starts empty
// and adds every phone number it has not seen; the weekly scan ends at one
// it has seen.
class ScanTest : public ::testing::Test {
 protected:
  ScanTest() {
    settings_.my_net = "512";
    EmptyList();
  }

  std::optional<int> Scan(const std::string& path = kNodelistPath,
                          const std::optional<std::string>& member = std::nullopt) {
    given_.clear();
    try {
      NodeSource nodes(disk_, console_, settings_, path, member);
      nodes.Open();
      while (const shared::NodeEntry* node = nodes.Next()) {
        given_.push_back(node->phone_number);
        if (listed_.insert(node->phone_number).second) {
          ++added_;
        } else if (settings_.scan_mode == shared::ScanMode::kWeekly) {
          nodes.EndAtListedNumber();
          break;
        }
      }
      result_ = nodes.Finish();
    } catch (const run::Stop& stop) {
      return stop.exit_code();
    }
    return std::nullopt;
  }

  std::size_t NodelistReads() const {
    std::size_t reads = 0;
    for (const auto& operation : disk_.operations()) {
      if (operation.kind == "read" && operation.path == kNodelistPath) {
        ++reads;
      }
    }
    return reads;
  }

  void EmptyList() {
    listed_.clear();
    added_ = 0;
  }

  std::size_t ListRecords() const { return added_; }

  platform::MemoryDisk memory_disk_;
  platform::FaultInjectingDisk disk_{memory_disk_};
  platform::MemoryTerminal terminal_;
  run::Console console_{terminal_};
  shared::Settings settings_ = shared::DefaultSettings();
  std::set<std::string> listed_;
  std::size_t added_ = 0;
  // The phone numbers of the nodes given, in order, and what Finish said.
  std::vector<std::string> given_;
  std::optional<NetSearch> result_;
};

TEST_F(ScanTest, ANodelistThatNoLongerOpensEndsTheRun) {
  memory_disk_.AddDirectory("C:\\NODES");
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(terminal_.text(), std::string("Not found or unable to open: ") + kNodelistPath + ", aborting\n");
  EXPECT_EQ(ListRecords(), 0u);
}

// A nodelist typed at a terminal: one line on the standard error says what
// the run waits for and how to end it. Piped or read from a file, the run
// says nothing more.
TEST_F(ScanTest, ANodelistReadFromATerminalIsNamedAndHowToEndIt) {
  const std::string nodelist = Dos("Host,512,Net,Munich,Host,49-89-0,9600,CM\n" + Node(1) + ";\n");
  const std::string hint =
      "darudazo: reading the nodelist from the terminal (the standard input, as darudazo.cfg names no "
      "file with NODELIST); type or paste its lines and end them with Ctrl-D at the start of a line, or "
      "stop the run with Ctrl-C (see darudazo.cfg(5))\n";
  const struct {
    std::string what;
    std::string path;
    bool terminal;
    std::string notes;
  } cases[] = {
      {"standard input, a terminal", "", true, hint},
      {"standard input, a pipe", "", false, ""},
      {"a file, while the standard input is a terminal", kNodelistPath, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryDisk memory;
    memory.SetStandardInput(nodelist);
    memory.AddFile(kNodelistPath, nodelist);
    if (c.terminal) {
      memory.MakeStandardInputATerminal();
    }
    platform::MemoryTerminal terminal;
    run::Console console(terminal);
    std::size_t given = 0;
    NodeSource nodes(memory, console, settings_, c.path, std::nullopt);
    nodes.Open();
    while (nodes.Next() != nullptr) {
      ++given;
    }
    EXPECT_EQ(nodes.Finish(), NetSearch::kFound);
    EXPECT_EQ(terminal.notes(), c.notes);
    EXPECT_EQ(given, 1u);
  }
}

// The nodelist is read only as far as the scan goes, whatever follows: a
// large rest of the file costs nothing.
TEST_F(ScanTest, ReadingStopsWhereTheScanEnds) {
  std::string rest;
  while (rest.size() < 3 * kNodelistBufferSize) {
    rest += Node(static_cast<int>(rest.size()));
  }
  struct Case {
    std::string what;
    std::string head;  // the nodelist up to the line that ends the scan
    std::size_t added;
  };
  const std::vector<Case> cases = {
      {"semicolon line", "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n" + Node(1) + ";\n", 1},
      {"zone 1 line", "Zone,1,North_America,Somewhere,Coordinator,1-555-1000,9600,CM\n", 0},
      {"duplicate", "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n" + Node(1) + Node(1) + ";\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyList();
    memory_disk_.AddFile(kNodelistPath, Dos(c.head + rest) + '\x1A');
    std::size_t reads_before = NodelistReads();
    EXPECT_EQ(Scan(), std::nullopt);
    EXPECT_EQ(ListRecords(), c.added);
    // The scan's lines all lie in the first buffer.
    EXPECT_LE(NodelistReads() - reads_before, 1u);
  }
}

TEST_F(ScanTest, AReadErrorInTheSectionEndsTheRunAndKeepsWhatWasAdded) {
  std::string nodelist_text = "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  // Beyond one buffer, so that the section needs a second read.
  const int nodes = static_cast<int>(2 * kNodelistBufferSize / Node(1).size());
  for (int i = 1; i <= nodes; ++i) {
    nodelist_text += Node(i);
  }
  memory_disk_.AddFile(kNodelistPath, Dos(nodelist_text + ";\n") + '\x1A');
  // The second read of the nodelist fails: find its number in a scan that
  // does not fail.
  ASSERT_EQ(Scan(), std::nullopt);
  ASSERT_EQ(ListRecords(), static_cast<std::size_t>(nodes));
  std::size_t second_read = 0;
  std::size_t reads = 0;
  std::size_t first_of_scan = 0;
  const auto& made = disk_.operations();
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (made[i].kind == "open" && made[i].path == kNodelistPath) {
      first_of_scan = i;
    }
  }
  for (std::size_t i = first_of_scan; i < made.size(); ++i) {
    if (made[i].kind == "read" && made[i].path == kNodelistPath && ++reads == 2) {
      second_read = i;
      break;
    }
  }
  ASSERT_NE(second_read, 0u);

  EmptyList();
  std::size_t next = made.size();
  disk_.FailAt(next + (second_read - first_of_scan) + 1, platform::kAccessDenied);
  EXPECT_EQ(Scan(), 5);
  EXPECT_TRUE(disk_.fault_fired());
  EXPECT_TRUE(terminal_.standard_output().starts_with("Runtime error 005 at "));
  std::size_t added = ListRecords();
  EXPECT_GT(added, 0u);
  EXPECT_LT(added, static_cast<std::size_t>(nodes));
}

// The nodes of the section are given in their order: comments, empty lines
// and the line that ends the section are no nodes, a keyword shifts the
// fields of its node, and the weekly scan ends at a number seen already.
TEST_F(ScanTest, TheNodesOfTheSectionAreGivenInTheirOrder) {
  const std::string host = "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  std::string large;
  std::vector<std::string> large_given;
  while (large.size() <= 2 * kNodelistBufferSize) {
    large += Node(static_cast<int>(large_given.size()) + 1);
    large_given.push_back("49-89-" + std::to_string(large_given.size() + 1));
  }
  struct Case {
    std::string what;
    shared::ScanMode mode;
    std::string nodelist;
    std::vector<std::string> given;
    std::size_t added;
  };
  const std::vector<Case> cases = {
      {"weekly",
       shared::ScanMode::kWeekly,
       host + Node(1) + ";comment\n\n" + Node(2) + "Hub,3,Hub,Munich,Hub,49-89-3,9600\n;\n" + Node(4),
       // As the hub's node carries it: a keyword shifts the fields.
       {"49-89-1", "49-89-2", "Hub"},
       3},
      {"weekly, to a number seen",
       shared::ScanMode::kWeekly,
       host + Node(1) + Node(1) + Node(2),
       {"49-89-1", "49-89-1"},
       1},
      {"weekly, no nodes", shared::ScanMode::kWeekly, host + ";\n", {}, 0},
      {"whole net",
       shared::ScanMode::kWholeNet,
       "Zone,2,Europe,Here,Zc,49-1,9600\n" + host + Node(1) + ";c\n" + Node(1) + Node(2) +
           "Host,513,N,M,S,49-2,9600\n" + Node(3),
       {"49-89-1", "49-89-1", "49-89-2"},
       2},
      {"weekly, across the read buffer's edges", shared::ScanMode::kWeekly, host + large + ";\n", large_given,
       large_given.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyList();
    settings_.scan_mode = c.mode;
    settings_.my_zone = "2";
    memory_disk_.AddFile(kNodelistPath, Dos(c.nodelist) + '\x1A');
    EXPECT_EQ(Scan(), std::nullopt);
    EXPECT_EQ(given_, c.given);
    EXPECT_EQ(ListRecords(), c.added);
    EXPECT_EQ(result_, NetSearch::kFound);
  }
}

// The scan of a member of an archive ends where the scan of the text would,
// but the member is read on to its end, where its CRC is: a member found
// damaged there ends the run with error 100 and the line that names the
// archive, the member and what failed, before any hint, after the nodes
// handed on.
TEST_F(ScanTest, AMemberIsReadToItsEndWhereverTheScanEnds) {
  constexpr char kArchivePath[] = "C:\\NODES\\NODELIST.Z99";
  const std::string host = "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  // Other nets after the operator's, beyond the first blocks of the member.
  std::string rest;
  for (int net = 60000; rest.size() < 4 * kNodelistBufferSize; ++net) {
    rest += "Host," + std::to_string(net) + ",Net,Town,Sysop,49-1-" + std::to_string(net) + ",9600,CM\n";
    for (int node = 1; node <= 20; ++node) {
      rest += "," + std::to_string(node) + ",Node,Town,Sysop,49-" + std::to_string(net) + "-" +
              std::to_string(node) + ",9600,CM\n";
    }
  }
  rest = Dos(rest) + "\x1A";
  struct Case {
    std::string what;
    shared::ScanMode mode;
    std::string head;  // the nodelist up to the line that ends the scan
    std::size_t added;
    bool hint;  // a sound member's scan ends with a hint
  };
  const std::vector<Case> cases = {
      {"semicolon line", shared::ScanMode::kWeekly, host + Node(1) + ";\n", 1, false},
      {"duplicate", shared::ScanMode::kWeekly, host + Node(1) + Node(2) + Node(1) + ";\n", 2, false},
      {"zone 1 line before the net", shared::ScanMode::kWeekly,
       "Zone,1,North_America,Here,Zc,1-555-1000,9600,CM\n", 0, true},
      {"the next net's Host line", shared::ScanMode::kWholeNet, host + Node(1) + Node(2), 2, false},
      {"a Ctrl-Z", shared::ScanMode::kWeekly, host + Node(1) + "\x1A", 1, false},
  };
  for (const Case& c : cases) {
    settings_.scan_mode = c.mode;
    settings_.my_zone = "2";
    const std::string text = Dos(c.head) + rest;
    const std::string zip =
        testing_support::MakeArchive(testing_support::archive_kinds::kStoredZip, {{"NODELIST.099", text}});
    // One bit of the member's last net changed: only its CRC tells.
    std::string damaged = zip;
    const std::size_t at = damaged.find(text.substr(text.size() - 200, 60));
    ASSERT_NE(at, std::string::npos);
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    for (bool sound : {true, false}) {
      SCOPED_TRACE(c.what + (sound ? ", sound" : ", damaged"));
      EmptyList();
      const std::size_t notes_before = terminal_.notes().size();
      const std::size_t output_before = terminal_.standard_output().size();
      memory_disk_.AddFile(kArchivePath, sound ? zip : damaged);
      const std::optional<int> stopped = Scan(kArchivePath, "NODELIST.099");
      const std::string notes = terminal_.notes().substr(notes_before);
      EXPECT_EQ(ListRecords(), c.added);
      if (sound) {
        EXPECT_EQ(stopped, std::nullopt);
        EXPECT_EQ(notes.empty(), !c.hint) << notes;
        continue;
      }
      EXPECT_EQ(stopped, 100);
      EXPECT_TRUE(terminal_.standard_output().substr(output_before).starts_with("Runtime error 100 at "));
      EXPECT_TRUE(notes.starts_with(
          "darudazo: C:/NODES/NODELIST.Z99: cannot read NODELIST.099 from it (ZIP bad CRC: "))
          << notes;
      EXPECT_TRUE(notes.ends_with("): the archive's data is damaged or cut short\n")) << notes;
      EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << notes;
    }
  }
}

}  // namespace
}  // namespace nodelist
