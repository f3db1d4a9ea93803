// Whole runs of the built program that end early or lose their display
// lists: each says on the standard error, in one line, which file, what was
// being done and why, and a stop also what to do; the console and the exit
// code are the run's own.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// A board whose data files are in data/, with a nodelist named outright.
void PrepareBoard(const TempDir& dir) {
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH nodes\nNODELIST NODELIST.099\n"));
  WriteFile(dir / "data/config.bbs", BbsConfigBytes());
  // One record is already there, so the list exists before the run; the damaged and read-only
  // cases then spoil this very file.
  WriteFile(dir / "data/bbslist.bbs", ListRecordBytes("Old Board", "Old Sysop", "49-89-9"));
  // The only net is 512, which MYNET above asks for; a case that asks for another number finds no
  // Host line. The DOS end-of-file character is added outside Dos() and stands after the last line
  // end.
  WriteFile(dir / "nodes/NODELIST.099", Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1,9600,CM\n"
                                            ",1,New_Board,Munich,New_Sysop,49-89-11,9600,CM\n;\n") +
                                            "\x1A");
}

// The rows of the table fill this struct by position, so a field added or moved here shifts the
// meaning of every row.
struct FailureCase {
  std::string what;
  // Runs on a board that PrepareBoard has just filled, so it holds only the one change that makes
  // the run fail. It may be empty when the value of VARN alone does that.
  std::function<void(const TempDir&)> prepare;
  // Handed over as written, a backslash at the end included: "notadir\\" is expected to come back
  // in the note as notadir.
  std::string varn;  // VARN for the run
  int exit_code;
  // Compared as a beginning only, so "Runtime error 103" also matches a line that goes on after
  // the number.
  std::string last_line;  // of the console
  // Compared for equality once the board's path is taken out, so a case with several lines must
  // give them all, in order, each with its line end. BOARD stands for the bare directory.
  std::string note;       // the whole standard error
};

const std::vector<FailureCase>& FailureCases() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid.
  static const std::vector<FailureCase> kCases = {
      {"no darudazo.cfg", [](const TempDir& dir) { std::filesystem::remove(dir / "darudazo.cfg"); }, "data",
       1, "No Configfile found -- aborting",
       "darudazo: darudazo.cfg: cannot open for reading: No such file or directory; darudazo reads its "
       "configuration from the current directory, BOARD: start it in the board's directory, the one that "
       "holds darudazo.cfg (cd there first, or set WorkingDirectory= in the service)\n"},
      {"no config.bbs", [](const TempDir& dir) { std::filesystem::remove(dir / "data/config.bbs"); }, "data",
       1, "Not found or unable to open: config.bbs, aborting",
       "darudazo: data/config.bbs: cannot open for reading and writing: No such file or directory; VARN must "
       "name the Varnholt data directory, the one that holds config.bbs and bbslist.bbs\n"},
      {"a read-only config.bbs", [](const TempDir& dir) { chmod((dir / "data/config.bbs").c_str(), 0444); },
       "data", 1, "Not found or unable to open: config.bbs, aborting",
       "darudazo: data/config.bbs: cannot open for reading and writing: read-only (no write permission bit); "
       "the file is there but may not be written: make it writable (chmod u+w data/config.bbs)\n"},
      {"a read-only list", [](const TempDir& dir) { chmod((dir / "data/bbslist.bbs").c_str(), 0444); },
       "data", 103, "Runtime error 103",
       "darudazo: data/bbslist.bbs: cannot open for reading and writing: read-only (no write permission "
       "bit); the file is there but may not be written: make it writable (chmod u+w data/bbslist.bbs)\n"},
      {"no data directory", [](const TempDir&) {}, "nodata", 103, "Runtime error 103",
       "darudazo: nodata/bbslist.bbs: cannot create it: No such file or directory; VARN names nodata as the "
       "data directory: make that directory, or set VARN to the Varnholt data directory, the one that holds "
       "config.bbs and bbslist.bbs\n"},
      {"a data directory that is a file", [](const TempDir& dir) { WriteFile(dir / "notadir", "text"); },
       "notadir\\", 103, "Runtime error 103",
       "darudazo: notadir/bbslist.bbs: cannot create it: Not a directory; VARN names notadir as the data "
       "directory: make that directory, or set VARN to the Varnholt data directory, the one that holds "
       "config.bbs and bbslist.bbs\n"},
      {"a damaged list",
       [](const TempDir& dir) { WriteFile(dir / "data/bbslist.bbs", std::string(400, 'x')); }, "data", 100,
       "Runtime error 100",
       "darudazo: data/bbslist.bbs: cannot read the list: the file ends inside a record\n"},
      {"a nodelist named outright that is not there",
       [](const TempDir& dir) { std::filesystem::remove(dir / "nodes/NODELIST.099"); }, "data", 1,
       "Unable to access: nodes\\NODELIST.099 -- aborting",
       "darudazo: nodes/NODELIST.099: cannot open the nodelist for reading: No such file or directory; "
       "NODEPATH and NODELIST in darudazo.cfg name it, found in any letter case (see darudazo.cfg(5))\n"},
      {"a weekly name without a dot",
       [](const TempDir& dir) { WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODE???\n")); },
       "data", 1, "Invalid nodelistname: NODE??? -- aborting",
       "darudazo: NODELIST \"NODE???\" holds ??? but no dot: the name of a weekly nodelist is written as "
       "NODELIST.???, and the day number of its Friday takes the place of the three characters after the "
       "first dot (see darudazo.cfg(5))\n"},
      {"no weekly nodelist",
       [](const TempDir& dir) {
         WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH nodes\nNODELIST NODELIST.???\n"));
         // Day 85 is 26 March, 19 days before the run. The folder thus holds a nodelist, but
         // neither of the two names that are tried.
         std::filesystem::rename(dir / "nodes/NODELIST.099", dir / "nodes/NODELIST.085");
       },
       "data", 1, "No nodelist younger than 14 days found -- aborting",
       "darudazo: neither nodes/NODELIST.099 (this week's) nor nodes/NODELIST.092 (last week's) can be "
       "opened "
       "for reading: No such file or directory; fetch the week's nodelist into NODEPATH, or name the one to "
       "read outright in NODELIST (see darudazo.cfg(5))\n"},
      // What the folder holds that would serve, and a folder that is not
      // there, named alone.
      {"no weekly nodelist, but this week's zipped, and UNPACK mistyped",
       [](const TempDir& dir) {
         WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH nodes\nNODELIST NODELIST.???\nUNPAK\n"));
         // Z99 carries the last two digits of day 099. The bytes are still those of the plain
         // nodelist; the expected line speaks only of what the file is named as.
         std::filesystem::rename(dir / "nodes/NODELIST.099", dir / "nodes/NODELIST.Z99");
       },
       "data", 1, "No nodelist younger than 14 days found -- aborting",
       "darudazo: darudazo.cfg, line 4: \"UNPAK\" is no keyword, but one letter off UNPACK; the line was "
       "ignored (see darudazo.cfg(5))\n"
       "darudazo: neither nodes/NODELIST.099 (this week's) nor nodes/NODELIST.092 (last week's) can be "
       "opened for reading: No such file or directory; fetch the week's nodelist into NODEPATH, or name the "
       "one "
       "to read outright in NODELIST (see darudazo.cfg(5))\n"
       "darudazo: nodes/NODELIST.Z99 is named as this week's nodelist in an archive: UNPACK in darudazo.cfg "
       "reads it (see darudazo.cfg(5))\n"},
      {"no weekly nodelist, but a newer daily one",
       [](const TempDir& dir) {
         // The backslash at the end of NODEPATH must not show up twice: the note is expected to
         // say nodes/Z2DAILY.099.
         WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH nodes\\\nNODELIST Z2DAILY.???\n"));
         // Day 103 is 13 April, the day before the run, so it is newer than this week's 099. The
         // lower-case name must still match NODELIST, and the note shows it as it is spelled in
         // the folder.
         std::filesystem::rename(dir / "nodes/NODELIST.099", dir / "nodes/z2daily.103");
       },
       "data", 1, "No nodelist younger than 14 days found -- aborting",
       "darudazo: neither nodes/Z2DAILY.099 (this week's) nor nodes/Z2DAILY.092 (last week's) can be "
       "opened for reading: No such file or directory; fetch the week's nodelist into NODEPATH, or name the "
       "one "
       "to read outright in NODELIST (see darudazo.cfg(5))\n"
       "darudazo: nodes/z2daily.103 is named as a nodelist of day 103, the newest of the last 14 days named "
       "like NODELIST: NEWEST in darudazo.cfg reads it when neither week's issue is there (see "
       "darudazo.cfg(5))\n"},
      {"a NODEPATH that is not there, weekly",
       [](const TempDir& dir) {
         // The board has nodes, not nodex. UNPACK is set and both weekly names are missing too,
         // yet the note is expected to name only the folder.
         WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH nodex\nNODELIST NODELIST.???\nUNPACK\n"));
       },
       "data", 1, "No nodelist younger than 14 days found -- aborting",
       "darudazo: nodex: no such folder (No such file or directory); NODEPATH in darudazo.cfg names it as "
       "the "
       "nodelist's folder (see darudazo.cfg(5))\n"},
      {"a NODEPATH that is not there, named outright",
       [](const TempDir& dir) {
         // The console path keeps a single backslash between folder and name, and the note names
         // the folder without one.
         WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH nodex\\\nNODELIST NODELIST.099\n"));
       },
       "data", 1, "Unable to access: nodex\\NODELIST.099 -- aborting",
       "darudazo: nodex: no such folder (No such file or directory); NODEPATH in darudazo.cfg names it as "
       "the "
       "nodelist's folder (see darudazo.cfg(5))\n"},
      {"a NODEPATH that is a file",
       [](const TempDir& dir) {
         // The configuration file itself serves as the folder: it exists, so the cause is "Not a
         // directory" and not a missing file.
         WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH darudazo.cfg\nNODELIST NODELIST.099\n"));
       },
       "data", 1, "Unable to access: darudazo.cfg\\NODELIST.099 -- aborting",
       "darudazo: darudazo.cfg: no such folder (Not a directory); NODEPATH in darudazo.cfg names it as the "
       "nodelist's folder (see darudazo.cfg(5))\n"},
      {"no NODELIST, only NODEPATH",
       [](const TempDir& dir) { WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODEPATH nodes\n")); },
       "data", 1, "Unable to access: nodes\\ -- aborting",
       "darudazo: NODELIST is not set in darudazo.cfg, so the nodelist's path is NODEPATH alone, the folder "
       "nodes: name the nodelist in NODELIST, such as NODELIST NODELIST.??? for the weekly issue (see "
       "darudazo.cfg(5))\n"},
      {"a nodelist named outright that is there zipped",
       [](const TempDir& dir) {
         // The configuration stays the one from PrepareBoard, without UNPACK, so the run stops as
         // for a missing nodelist and a second line points to the archive.
         std::filesystem::rename(dir / "nodes/NODELIST.099", dir / "nodes/NODELIST.Z99");
       },
       "data", 1, "Unable to access: nodes\\NODELIST.099 -- aborting",
       "darudazo: nodes/NODELIST.099: cannot open the nodelist for reading: No such file or directory; "
       "NODEPATH and NODELIST in darudazo.cfg name it, found in any letter case (see darudazo.cfg(5))\n"
       "darudazo: nodes/NODELIST.Z99 is named as NODELIST.099 in an archive: name it in NODELIST, with "
       "UNPACK "
       "in darudazo.cfg, which reads a nodelist from its archive (see darudazo.cfg(5))\n"},
      // A NODEPATH with a slash at its end gets its backslash all the
      // same; the lines name the nodelist with one slash.
      {"a net not found, NODEPATH with a slash at its end",
       [](const TempDir& dir) {
         // The nodelist has net 512 alone, hence the single number in the hint. The console still
         // ends with "Finished."; only the exit code and the notes tell that nothing was added.
         WriteFile(dir / "darudazo.cfg", Dos("MYNET 999\nNODEPATH nodes/\nNODELIST NODELIST.099\n"));
       },
       "data", 1, "Finished.",
       "darudazo: no line of nodes/NODELIST.099 begins with \"Host,999\", so nothing was added; WHOLENET in "
       "darudazo.cfg finds a net or region by its number in zone MYZONE (see darudazo(1))\n"
       "darudazo: net 999 of zone 2 was not found in nodes/NODELIST.099 (the nets of zone 2 next to it: "
       "512); "
       "nothing was added, so the run ends with exit code 1\n"},
      {"an ANSI list in a directory that is not there",
       [](const TempDir& dir) {
         // No case makes a lists directory, so creating the display list fails. That is no stop:
         // the run finishes with exit code 0.
         WriteFile(dir / "darudazo.cfg",
                   Dos("MYNET 512\nNODEPATH nodes\nNODELIST NODELIST.099\nANSIPATH lists\\varn.ans\n"));
       },
       "data", 0, "Finished.",
       "darudazo: lists/varn.ans: cannot create the ANSI display list: No such file or directory; the "
       "display "
       "lists are off for this run\n"},
      {"an ASCII list named like the list",
       [](const TempDir& dir) {
         // The path differs from data/bbslist.bbs only in letter case, so it must be recognized as
         // the same file; a display list written there would overwrite the BBS list.
         WriteFile(dir / "darudazo.cfg",
                   Dos("MYNET 512\nNODEPATH nodes\nNODELIST NODELIST.099\nASCIIPATH DATA\\BBSLIST.BBS\n"));
       },
       "data", 0, "Finished.",
       "darudazo: data/bbslist.bbs: not written as the ASCII display list: it is data/bbslist.bbs, which the "
       "run reads or keeps; give each list a name of its own (ANSIPATH, ASCIIPATH); the display lists are "
       "off "
       "for this run\n"},
  };
  return kCases;
}

TEST(FailureLines, EachStopAndFileErrorSaysWhichFileWhatAndWhy) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.what);
    // Made anew in each pass, so nothing that one case removed, renamed or made read-only reaches
    // the next.
    TempDir dir;
    PrepareBoard(dir);
    c.prepare(dir);
    // On Wednesday, 14 April 1993, this week's issue is day 99.
    const Outcome outcome = RunProgramInProcess(dir.path(), kSomeWednesday, {{"VARN", c.varn}});
    // A mismatch here doesn't end the case, so the console line and the note are still compared
    // and reported.
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.console;
    // Standard output goes last because the run-time error report is written there; when it is
    // empty, the last line is the console's own.
    std::vector<std::string> lines = SplitLines(outcome.console + outcome.standard_output);
    // back() on an empty vector is undefined, so this one must be an ASSERT; when it fails, the
    // cases after it don't run.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(c.last_line)) << outcome.console << outcome.standard_output;
    // In this process the files are found from the board's directory,
    // which the host paths name; the program run there names them from it.
    std::string notes = outcome.error_output;
    const std::string board = dir.path().string();
    // Turns a path such as <board>/data/config.bbs into data/config.bbs. This must come before the
    // next loop, which would otherwise leave BOARD/data/config.bbs.
    for (std::size_t at; (at = notes.find(board + "/")) != std::string::npos;) {
      notes.erase(at, board.size() + 1);
    }
    // What is left now is the directory named by itself, as in the note for a missing
    // darudazo.cfg; its name differs from run to run, so a fixed word takes its place.
    for (std::size_t at; (at = notes.find(board)) != std::string::npos;) {
      notes.replace(at, board.size(), "BOARD");
    }
    EXPECT_EQ(notes, c.note);
  }
}

// A console that cannot be written ends the run with the error's number;
// the line on the standard error is then the only word of what happened.
TEST(FailureLines, AStandardOutputThatCannotBeWrittenIsNamed) {
  // This run needs a process of its own, since the shell has to redirect its real standard output.
  TempDir dir;
  PrepareBoard(dir);
  ProgramStart start(dir.path());
  start.variables = {{"VARN", "data"}};
  // The shell takes the first word after the script as $0, here the program to start. exec puts it
  // in the shell's place, so the exit code is the program's own. Each write to /dev/full fails for
  // lack of space, while the standard error stays readable.
  start.wrapper = {"sh", "-c", "exec \"$0\" >/dev/full"};
  RunningProgram program(start);
  // A read of the standard input then meets its end instead of waiting for a key.
  program.CloseInput();
  // Compared as an optional, so a wait that yields no exit code fails the test as well.
  EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(101));
  EXPECT_EQ(program.ErrorOutput(),
            "darudazo: standard output: cannot write the console: No space left on device\n");
}

}  // namespace
}  // namespace testing_support
