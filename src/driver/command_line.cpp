/*
 * Turns the arguments into one Request and carries it out: RunCommandLine has ParseArguments
 * choose the action, then starts the run or the dry run, or writes the help, the version or a
 * refusal. Parsing touches neither disk nor terminal, so a refused line has had no effect before
 * its note appears. The help and the version go through WriteAnswer, whose result decides between
 * exit code 0 and kOutputFailedExitCode; a refusal is a note with an exit code of its own.
 */
#include "driver/command_line.h"

#include <cstdio>
#include <string>

#include "driver/banner.h"
#include "driver/run.h"

namespace driver {

namespace {

// An argument as the refusal shows it: printable ASCII as it is, every other
// byte as \xNN, so that no argument can send control sequences to the
// terminal.
std::string Shown(std::string_view argument) {
  std::string shown;
  for (char c : argument) {
    // Where char is signed, a byte such as 0xC3 is negative and would be widened to FFFFFFC3 by
    // %X; as an unsigned char it prints as C3.
    auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that \x1B typed as four characters shows as \x5Cx1B and
    // cannot be mistaken for the single byte 0x1B.
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      // Backslash, x, two digits and the closing null fill the five places exactly; a byte never
      // needs more than two hex digits.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace

bool WriteAnswer(platform::Terminal& terminal, std::string_view text, std::string_view what) {
  const platform::Status written = terminal.WriteStandardOutput(text);
  if (written.ok()) {
    return true;
  }
  terminal.WriteNote("darudazo: standard output: cannot write " + std::string(what) + ": " +
                     platform::CauseText(written));
  return false;
}

Request ParseArguments(std::span<const std::string_view> arguments) {
  Request request;
  bool dry_run = false;
  bool show_lists = false;
  for (std::string_view argument : arguments) {
    Action action = Action::kRefuse;
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      action = Action::kShowHelp;
    } else if (argument == "--version") {
      action = Action::kShowVersion;
    } else if (argument == "--dry-run" || argument == "-n") {
      // Only noted here, since the action is settled after the loop: order and repeats then make
      // no difference, and a --help that follows still finds kRun and takes effect.
      dry_run = true;
      continue;
    } else if (argument == "--show-lists") {
      show_lists = true;
      continue;
    } else {
      // Leaves the loop at once with a fresh Request, which drops an action chosen earlier:
      // "--help extra" is refused.
      return Request{Action::kRefuse, DryRunShows::kReport,
                     "darudazo: unknown argument \"" + Shown(argument) +
                         "\"; a run takes no arguments but --dry-run (darudazo --help tells more)"};
    }
    // kRun means that neither --help nor --version has been seen yet, so the first one stays. The
    // loop still goes on, because a later argument may be unknown.
    if (request.action == Action::kRun) {
      request.action = action;
    }
  }
  // Has to come before the check of --show-lists: "--help --show-lists" shows the help, although
  // --show-lists without --dry-run is refused otherwise.
  if (request.action != Action::kRun) {
    return request;
  }
  if (show_lists && !dry_run) {
    return Request{Action::kRefuse, DryRunShows::kReport,
                   "darudazo: --show-lists shows the display lists of a dry run: it goes with --dry-run "
                   "(darudazo --help tells more)"};
  }
  if (dry_run) {
    request.action = Action::kDryRun;
    request.shows = show_lists ? DryRunShows::kReportAndDisplayLists : DryRunShows::kReport;
  }
  return request;
}

// The view points into a string literal, so it stays valid as long as the program runs. Everything
// between the delimiters is printed as it stands, indents and line ends included.
std::string_view HelpText() {
  return R"(Usage: darudazo [--dry-run [--show-lists]]
       darudazo --help | -h | /? | --version

Adds the systems of your FidoNet net to the BBS list of the Varnholt BBS
package. Run it without arguments in the directory that holds darudazo.cfg,
once the week's nodelist has arrived; it asks no questions.

A run reads
  darudazo.cfg        in the current directory: the nodelist (NODELIST,
                      NODEPATH), your net and zone (MYNET, MYZONE), WHOLENET
                      for the lists of today, UNPACK and NEWEST (below),
                      and the display lists
  $VARN/config.bbs    the package's configuration, read through
  $VARN/bbslist.bbs   the BBS list, counted and then appended to
  the nodelist        as named, or NODELIST.nnn of this or last Friday
and writes
  $VARN/bbslist.bbs   one 345-byte record per new system; nothing else in
                      it changes
  varn.ans, varn.asc  the display lists of the systems added (ANSIPATH,
                      ASCIIPATH)
VARN is the Varnholt data directory; unset or empty, the current directory.

Nodelists as they arrive, with a line of each in darudazo.cfg:
  UNPACK              read the nodelist straight from its archive (zip, 7z,
                      LHA, RAR, gzip and more): the week's NODELIST.Z52,
                      .A52 ... for NODELIST.352, or the one named outright
  NEWEST              when neither Friday's issue is there, the newest list
                      of the last 14 days named like NODELIST, ??? the day
                      (a daily list, a late issue)
For a board that receives the weekly list zipped:
  NODELIST NODELIST.???
  NODEPATH /srv/fido/nodelist
  MYNET 512
  UNPACK

To see what a run would do before it appends anything, as when you try a
new darudazo.cfg, run it dry: it reads every file as a run does, shows the
run's console, and changes no file at all; after the console it lists the
records the run would append, the display lists it would write and the exit
code it would end with:
  cp darudazo.cfg darudazo.old; editor darudazo.cfg   (a new MYNET, say)
  darudazo --dry-run --show-lists
  mv darudazo.old darudazo.cfg                        (back to the old one)

Arguments (any other is refused):
  --dry-run, -n   run without changing any file, then report what the run
                  would change
  --show-lists    with --dry-run: show the display lists the run would
                  write too, as bbslist --show does
  --help, -h, /?  show this help and exit
  --version       show the version and exit

The manual page tells the rest: man darudazo
)";
}

// DARUDAZO_VERSION must be a string literal, as it is joined to its neighbours at compile time,
// before any + is applied.
std::string VersionText() {
  return "darudazo " DARUDAZO_VERSION " (Darudazo version v" + std::string(kVersion) +
         ")\n"
         "Copyright (c) 2026 The Darudazo developers\n"
         "Released under the MIT License.\n";
}

int RunCommandLine(std::span<const std::string_view> arguments, platform::Host& host) {
  Request request = ParseArguments(arguments);
  switch (request.action) {
    case Action::kRun:
      return RunProgram(host);
    case Action::kDryRun:
      return RunDryRun(host, request.shows);
    case Action::kShowHelp:
      return WriteAnswer(host.terminal, HelpText(), "the help") ? 0 : kOutputFailedExitCode;
    case Action::kShowVersion:
      return WriteAnswer(host.terminal, VersionText(), "the version") ? 0 : kOutputFailedExitCode;
    case Action::kRefuse:
      host.terminal.WriteNote(request.problem);
      return kUsageExitCode;
  }
  // Each enumerator returns above; a value outside them, which the enum's type can hold, ends as a
  // refused argument does.
  return kUsageExitCode;
}

}  // namespace driver
