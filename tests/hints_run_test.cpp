// The hints on the standard error when a run adds nothing because the net
// was not found, or stops reading it early. The console of the run stays
// exactly as it is without them; a run that never found its net exits with
// 1, and a second line names the net, the zone and the nets next to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "nodelist_generator.h"

namespace testing_support {
namespace {

// Ends the expected hints that recommend WHOLENET. The newline is not part of it, so each case
// adds "\n" after it. Where the text before it is a single literal, that literal is wrapped in
// std::string first, because two character arrays cannot be joined with +.
constexpr char kSeeManual[] = " (see darudazo(1))";

// The line after the hint of a net that was not found in NODELIST.TST.
std::string NotFound(const std::string& net, const std::string& zone, const std::string& nearest = "") {
  return "darudazo: net " + net + " of zone " + zone + " was not found in NODELIST.TST" +
         (nearest.empty() ? "" : " (the nets of zone " + zone + " next to it: " + nearest + ")") +
         "; nothing was added, so the run ends with exit code 1\n";
}

struct HintCase {
  std::string what;
  std::string config_text;
  NodelistGenerator list;
  LineEnd end;
  std::int64_t added;  // systems the run adds
  int exit_code;
  std::string hint;  // the whole standard error; empty for none
};

std::vector<HintCase> HintCases() {
  const NodelistGenerator zone_one_first = WorldList(ZoneOrder::kZoneOneFirst);
  const NodelistGenerator own_zone_first = WorldList(ZoneOrder::kOwnZoneFirst);
  const std::string zone_one_line = std::to_string(zone_one_first.LineNumberOf("Zone,1,"));
  NodelistGenerator one_net;
  one_net.Host(512).Node(1).Node(2);
  return {
      // Without WHOLENET.
      // Nodes 3 and 4 of the net share "-Unpublished-": node 4, six lines
      // after the Host line (the hub, nodes 1 and 2, a comment, node 3),
      // ends the scan.
      {"the net ends at a shared placeholder", "MYNET 512\n", own_zone_first, LineEnd::kCrLf, 3, 0,
       "darudazo: line " + std::to_string(own_zone_first.LineNumberOf("Host,512,") + 6) +
           " of NODELIST.TST ended the scan of net 512: its phone number \"-Unpublished-\" is no number to "
           "call, but it is listed already, so the rest of the net was not read; WHOLENET in darudazo.cfg "
           "passes over nodes without a phone number and reads the whole net" +
           kSeeManual + "\n"},
      {"the net is found", "MYNET 512\n", one_net, LineEnd::kCrLf, 2, 0, ""},
      {"a blank after the net number", "MYNET 512 \n", own_zone_first, LineEnd::kCrLf, 0,
       kNetNotFoundExitCode,
       "darudazo: MYNET \"512 \" holds a blank, which becomes part of the net number: the one character "
       "after MYNET separates it from the value, everything after that is the value; write it as \"MYNET "
       "512\" with nothing after the number (see darudazo.cfg(5))\n" +
           NotFound("\"512 \"", "2")},
      {"an equals sign and blanks", "MYNET = 512\n", own_zone_first, LineEnd::kCrLf, 0, kNetNotFoundExitCode,
       "darudazo: MYNET \"= 512\" holds a blank, which becomes part of the net number: the one character "
       "after MYNET separates it from the value, everything after that is the value; write it as \"MYNET "
       "512\" with nothing after the number (see darudazo.cfg(5))\n" +
           NotFound("\"= 512\"", "2")},
      {"a Zone,1 line ends the search", "MYNET 512\n", zone_one_first, LineEnd::kCrLf, 0,
       kNetNotFoundExitCode,
       "darudazo: line " + zone_one_line +
           " of NODELIST.TST, \"Zone,1,Zone_1_Coordination,Lak...\", ended the search for Host,512 before it "
           "was found; for a list with zone 1 first set WHOLENET in darudazo.cfg, which searches zone "
           "MYZONE" +
           kSeeManual + "\n" + NotFound("512", "2")},
      // Net 2448 itself is in zone 2, but the search takes only three
      // characters: the Host lines of zone 2 before the Zone,1 line give the
      // nets next to it.
      {"a net of four digits", "MYNET 2448\n", own_zone_first, LineEnd::kCrLf, 0, kNetNotFoundExitCode,
       std::string(
           "darudazo: MYNET \"2448\" has 4 characters, but a Host line is found only for a net number of "
           "three; WHOLENET in darudazo.cfg finds a net of any number") +
           kSeeManual + "\n" + NotFound("2448", "2", "512 and 5120")},
      {"a region of two digits", "MYNET 24\n", zone_one_first, LineEnd::kCrLf, 0, kNetNotFoundExitCode,
       std::string(
           "darudazo: MYNET \"24\" has 2 characters, but a Host line is found only for a net number of "
           "three; WHOLENET in darudazo.cfg finds a net of any number") +
           kSeeManual + "\n" + NotFound("24", "2")},
      {"a net of one digit", "MYNET 5\n", one_net, LineEnd::kCrLf, 0, kNetNotFoundExitCode,
       std::string("darudazo: MYNET \"5\" has 1 character, but a Host line is found only for a net number of "
                   "three; WHOLENET in darudazo.cfg finds a net of any number") +
           kSeeManual + "\n" + NotFound("5", "2", "512")},
      {"no Host line of the net", "MYNET 999\n", one_net, LineEnd::kCrLf, 0, kNetNotFoundExitCode,
       std::string(
           "darudazo: no line of NODELIST.TST begins with \"Host,999\", so nothing was added; WHOLENET in "
           "darudazo.cfg finds a net or region by its number in zone MYZONE") +
           kSeeManual + "\n" + NotFound("999", "2", "512")},
      {"no MYNET", "", own_zone_first, LineEnd::kCrLf, 0, kNetNotFoundExitCode,
       "darudazo: MYNET is not set in darudazo.cfg, so no net is searched for: nothing was added, and the "
       "run "
       "ends with exit code 1\n"},
      {"Unix line ends", "MYNET 512\n", one_net, LineEnd::kLf, 2, 0, ""},
      // With WHOLENET.
      {"the whole net is found", "MYNET 512\nWHOLENET\n", zone_one_first, LineEnd::kLf, 6, 0, ""},
      // Net 512 of zone 1 and the regions of zone 2 are no neighbours.
      {"no net of that number in the zone", "MYNET 999\nWHOLENET\n", zone_one_first, LineEnd::kCrLf, 0,
       kNetNotFoundExitCode,
       "darudazo: zone 2 of NODELIST.TST (lines " + std::to_string(zone_one_first.LineNumberOf("Zone,2,")) +
           " to " + std::to_string(zone_one_first.LineNumberOf("Zone,3,") - 1) +
           ") has no Host or Region line of net 999 (MYNET)\n" + NotFound("999", "2", "512 and 2448")},
      {"the net in the last zone", "MYNET 999\nMYZONE 3\nWHOLENET\n", zone_one_first, LineEnd::kCrLf, 0,
       kNetNotFoundExitCode,
       "darudazo: zone 3 of NODELIST.TST (lines " + std::to_string(zone_one_first.LineNumberOf("Zone,3,")) +
           " to the end) has no Host or Region line of net 999 (MYNET)\n" + NotFound("999", "3", "640")},
      {"no such zone", "MYNET 512\nMYZONE 4\nWHOLENET\n", zone_one_first, LineEnd::kCrLf, 0,
       kNetNotFoundExitCode,
       "darudazo: NODELIST.TST has no Zone line of zone 4 (MYZONE), so net 512 is not found\n" +
           NotFound("512", "4")},
      {"a blank after the net number", "MYNET 512 \nWHOLENET\n", zone_one_first, LineEnd::kCrLf, 0,
       kNetNotFoundExitCode,
       "darudazo: MYNET \"512 \" is not a net number (digits alone, no blanks), so no net is found\n" +
           NotFound("\"512 \"", "2")},
      {"a zone that is no number", "MYNET 512\nMYZONE two\nWHOLENET\n", zone_one_first, LineEnd::kCrLf, 0,
       kNetNotFoundExitCode,
       "darudazo: MYZONE \"two\" is not a zone number (digits alone, no blanks), so no zone is found\n" +
           NotFound("512", "\"two\"")},
      {"a list without Zone lines", "MYNET 999\nWHOLENET\n", one_net, LineEnd::kLf, 0, kNetNotFoundExitCode,
       "darudazo: NODELIST.TST has no Host or Region line of net 999 (MYNET)\n" +
           NotFound("999", "2", "512")},
      {"no MYNET, whole net", "WHOLENET\n", zone_one_first, LineEnd::kCrLf, 0, kNetNotFoundExitCode,
       "darudazo: MYNET is not set in darudazo.cfg, so no net is searched for: nothing was added, and the "
       "run "
       "ends with exit code 1\n"},
  };
}

TEST(HintsRun, OneLineOnTheStandardErrorAndTheConsoleAsAlways) {
  for (const HintCase& c : HintCases()) {
    SCOPED_TRACE(c.what);
    Board board(c.config_text, "");
    board.WriteNodelistBytes(c.list.Text(c.end));
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.error_output, c.hint);
    EXPECT_EQ(ScanLines(outcome).back(), "Finished.");
    EXPECT_EQ(board.Records().size(), static_cast<std::size_t>(c.added));
    if (c.added == 0) {
      EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 0));
    }
  }
}

// The hints name the nodelist as the host does, whatever separators NODEPATH
// was written with: slashes only, one between two names. The console keeps
// the path as configured.
TEST(HintsRun, TheNodelistIsNamedByItsHostPath) {
  const struct {
    std::string node_path;  // as configured
    std::string console;    // the location line of the console
  } cases[] = {
      {"nodes", "Direct mode was selected, trying to access nodes\\NODELIST.TST"},
      {"nodes\\", "Direct mode was selected, trying to access nodes\\NODELIST.TST"},
      {"nodes/", "Direct mode was selected, trying to access nodes/\\NODELIST.TST"},
      {"nodes//", "Direct mode was selected, trying to access nodes//\\NODELIST.TST"},
      {".\\NODES", "Direct mode was selected, trying to access .\\NODES\\NODELIST.TST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node_path);
    TempDir dir;
    WriteFile(dir / "darudazo.cfg", Dos("NODEPATH " + c.node_path + "\nNODELIST NODELIST.TST\nMYNET 999\n"));
    WriteFile(dir / "config.bbs", BbsConfigBytes());
    WriteFile(dir / "nodes" / "nodelist.tst", Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"));
    const Outcome outcome = RunProgramBinary(dir.path());
    EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
    const std::vector<std::string> lines = outcome.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.console), lines.end()) << outcome.console;
    // The file as found, in its own letter case.
    const std::string shown = c.node_path.starts_with(".") ? "./nodes/nodelist.tst" : "nodes/nodelist.tst";
    EXPECT_EQ(
        outcome.error_output,
        "darudazo: no line of " + shown +
            " begins with \"Host,999\", so nothing was added; WHOLENET in darudazo.cfg finds a net or "
            "region by its number in zone MYZONE" +
            kSeeManual + "\n" + "darudazo: net 999 of zone 2 was not found in " + shown +
            " (the nets of zone 2 next to it: 512); nothing was added, so the run ends with exit code 1\n");
  }
}

// darudazo.cfg is read line by line whichever line ends its editor wrote:
// every keyword counts and no hint is given.
TEST(HintsRun, AConfigurationOfAnyLineEndsIsReadLineByLine) {
  // LISTMO stands last in each text, so a reader that ran lines together or dropped an unended
  // last line would lose it. The CR text has no line end after it, and the CR LF text has a 0x1A
  // byte after its last line.
  const struct {
    std::string what;
    std::string config_text;
  } cases[] = {
      {"LF", "MYNET 512\nNODELIST NODELIST.TST\nLISTMO\n"},
      {"CR", "NODELIST NODELIST.TST\rMYNET 512\rLISTMO"},
      {"CR LF", "NODELIST NODELIST.TST\r\nMYNET 512\r\nLISTMO\r\n\x1a"},
      {"mixed, a comment between", "NODELIST NODELIST.TST\rMYNET 512\n; a\nLISTMO\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the second node carries MO, so it shows whether LISTMO took effect. The configuration
    // is left empty here because each case writes its own below.
    Board board("",
                "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n"
                ",2,Mail_Only,Munich,Sysop_Two,49-89-2,9600,CM,MO\n;\n");
    // Puts the case's text in place of the board's configuration, and must come before Run() for
    // the program to read it.
    WriteFile(board.dir() / "darudazo.cfg", c.config_text);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.error_output, "");
    // Both nodes are expected in list order, with the underscores of the nodelist turned into
    // blanks: "First_BBS" becomes "First BBS". The Host line itself gives no record.
    EXPECT_EQ(Names(board), (std::vector<std::string>{"First BBS", "Mail Only"}));
    // LISTMO, the last keyword, was read too.
    EXPECT_NE(outcome.console.find("Mail only systems will be listed\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace testing_support
