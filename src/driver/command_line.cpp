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
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

// Writes an answer (the help, the version) to the standard output; one that
// cannot be written is said on the standard error, with the system's
// reason, since the exit code alone does not tell what went wrong.
int Answer(platform::Terminal& terminal, std::string_view text, std::string_view what) {
  const platform::Status written = terminal.WriteStandardOutput(text);
  if (written.ok()) {
    return 0;
  }
  terminal.WriteNote("darudazo: standard output: cannot write " + std::string(what) + ": " +
                     platform::CauseText(written));
  return kOutputFailedExitCode;
}

}  // namespace

Request ParseArguments(std::span<const std::string_view> arguments) {
  Request request;
  for (std::string_view argument : arguments) {
    Action action = Action::kRefuse;
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      action = Action::kShowHelp;
    } else if (argument == "--version") {
      action = Action::kShowVersion;
    } else {
      return Request{Action::kRefuse, "darudazo: unknown argument \"" + Shown(argument) +
                                          "\"; a run takes no arguments (darudazo --help tells more)"};
    }
    if (request.action == Action::kRun) {
      request.action = action;
    }
  }
  return request;
}

std::string_view HelpText() {
  return R"(Usage: darudazo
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

Options (a run takes none; any other argument is refused):
  --help, -h, /?  show this help and exit
  --version       show the version and exit

The manual page tells the rest: man darudazo
)";
}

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
    case Action::kShowHelp:
      return Answer(host.terminal, HelpText(), "the help");
    case Action::kShowVersion:
      return Answer(host.terminal, VersionText(), "the version");
    case Action::kRefuse:
      host.terminal.WriteNote(request.problem);
      return kUsageExitCode;
  }
  return kUsageExitCode;
}

}  // namespace driver
