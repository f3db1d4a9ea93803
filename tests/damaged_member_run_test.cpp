// Whole runs of the built program on a nodelist read from an archive whose
// member is damaged where only its check value tells: behind the operator's
// net, which the scan leaves unread, or inside it. No record of such a
// member may stand: the run reads the member to its end, finds its check
// wrong and stops with the read error, its line naming the archive, the
// member and what failed. The same archive sound is read to "Finished.".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_maker.h"
#include "config_run.h"
#include "program_test_support.h"

namespace {

using namespace testing_support;
using namespace testing_support::archive_kinds;

// Net 512 first, with three systems, then nets enough for the member to
// run far beyond the first blocks that opening it reads.
std::string Member() {
  std::string text =
      "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
      ",1,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
      ",2,Harbour_Light,Munich,Anna_Example,49-89-123457,2400,XA\n"
      ",3,Mail_Box_Three,Munich,Max_Muster,49-89-123458,9600,CM\n"
      ";\n";
  for (int net = 60000; text.size() < 1500000; ++net) {
    text += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) + ",Town,Sysop,49-1-" +
            std::to_string(net) + ",9600,CM\n";
    for (int node = 1; node <= 20; ++node) {
      text += "," + std::to_string(node) + ",Node_" + std::to_string(node) + ",Town,Sysop,49-" +
              std::to_string(net) + "-" + std::to_string(node) + ",9600,CM\n";
    }
  }
  return Dos(text) + "\x1A";
}

// `archive`, which stores `text` as it is, with one bit changed in the byte
// that holds text[at].
std::string StoredByteChanged(std::string archive, const std::string& text, std::size_t at) {
  const std::size_t found = archive.find(text.substr(at, 48));
  EXPECT_NE(found, std::string::npos);
  if (found != std::string::npos) {
    archive[found] = static_cast<char>(archive[found] ^ 0x01);
  }
  return archive;
}

std::string ByteFromEndChanged(std::string archive, std::size_t from_end) {
  archive[archive.size() - from_end] = static_cast<char>(archive[archive.size() - from_end] ^ 0x01);
  return archive;
}

TEST(DamagedMemberRun, AMemberWhoseCheckFailsStopsTheRunWithTheReadError) {
  const std::string text = Member();
  const std::size_t in_the_rest = text.size() - 5000;
  const std::size_t in_the_net = text.find("Alpha_Point_BBS");
  const std::string zip = MakeArchive(kStoredZip, {{"NODELIST.099", text}});
  const std::string gzip = MakeArchive(kGzip, {{"NODELIST.099", text}});
  const std::string seven_zip = MakeArchive(kStoredSevenZip, {{"NODELIST.099", text}});
  const struct {
    std::string name;
    std::string config;  // besides NODELIST, MYNET and UNPACK
    std::string sound;
    std::string damaged;
    std::string read;    // what the line on reading it names: member (format)
    std::string reason;  // the beginning of the library's words
  } cases[] = {
      {"a zip, one byte behind the net changed", "", zip, StoredByteChanged(zip, text, in_the_rest),
       "NODELIST.099 from nodes/NODELIST.Z99 (ZIP)", "NODELIST.099 from it (ZIP bad CRC: "},
      {"a gzip file, its CRC changed", "", gzip, ByteFromEndChanged(gzip, 8),
       "data from nodes/NODELIST.Z99 (GZIP)", "data from it (gzip stream: incorrect data check"},
      {"a 7z, one byte behind the net changed", "", seven_zip,
       StoredByteChanged(seven_zip, text, in_the_rest), "NODELIST.099 from nodes/NODELIST.Z99 (7Z)",
       "NODELIST.099 from it (7-Zip bad CRC: "},
      {"a zip read for the whole net, one byte behind it changed", "WHOLENET\n", zip,
       StoredByteChanged(zip, text, in_the_rest), "NODELIST.099 from nodes/NODELIST.Z99 (ZIP)",
       "NODELIST.099 from it (ZIP bad CRC: "},
      {"a zip, one byte of a system of the net changed", "", zip, StoredByteChanged(zip, text, in_the_net),
       "NODELIST.099 from nodes/NODELIST.Z99 (ZIP)", "NODELIST.099 from it (ZIP bad CRC: "},
  };
  const std::string old_record = ListRecordBytes("Old Board", "Old Sysop", "49-30-999");
  auto board = [&](const TempDir& dir, const std::string& config, const std::string& archive) {
    PrepareRunDirectory(dir, Dos("NODEPATH nodes\nNODELIST NODELIST.Z99\nMYNET 512\nUNPACK\n" + config));
    WriteFile(dir / "bbslist.bbs", old_record);
    WriteFile(dir / "nodes" / "NODELIST.Z99", archive);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir sound_dir;
    board(sound_dir, c.config, c.sound);
    const Outcome sound = RunProgramBinary(sound_dir.path());
    ASSERT_EQ(sound.exit_code, 0) << sound.console << sound.error_output;
    const std::vector<std::string> sound_lines = sound.lines();
    ASSERT_GE(sound_lines.size(), 2u);
    EXPECT_EQ(sound_lines.back(), "Finished.");
    const std::string sound_list = ReadFile(sound_dir / "bbslist.bbs");
    EXPECT_EQ(sound_list.size(), old_record.size() + 3 * 345);
    EXPECT_EQ(sound.error_output, "darudazo: reading " + c.read + "\n");

    TempDir dir;
    board(dir, c.config, c.damaged);
    const Outcome damaged = RunProgramBinary(dir.path());
    EXPECT_EQ(damaged.exit_code, 100) << damaged.console << damaged.error_output;
    // The console of the sound run up to its scan, then the report.
    std::vector<std::string> lines = damaged.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("Runtime error 100 at ")) << lines.back();
    lines.pop_back();
    const auto scan =
        std::find(sound_lines.begin(), sound_lines.end(), "Adding systems, this may take a few seconds");
    ASSERT_NE(scan, sound_lines.end());
    EXPECT_EQ(lines, std::vector<std::string>(sound_lines.begin(), scan + 1));
    const std::string line = "darudazo: nodes/NODELIST.Z99: cannot read " + c.reason;
    const std::size_t at = damaged.error_output.find(line);
    ASSERT_NE(at, std::string::npos) << damaged.error_output;
    const std::string the_line = damaged.error_output.substr(at, damaged.error_output.find('\n', at) - at);
    EXPECT_TRUE(the_line.ends_with("): the archive's data is damaged or cut short")) << the_line;
    EXPECT_NE(damaged.error_output.find("darudazo: reading " + c.read + "\n"), std::string::npos);
    // No record of a damaged member stays: what the run appended, the
    // damaged system's too, is taken back, and the list is the one before.
    EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == old_record) << "the list is not as the run found it";
    EXPECT_NE(damaged.error_output.find(": the run did not finish, so the 3 systems it found are not added"),
              std::string::npos)
        << damaged.error_output;
  }
}

}  // namespace
