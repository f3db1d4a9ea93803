/*
 * Turns the viewer's arguments into one Request and supplies the texts of --help and --version.
 * ParseCommandLine sorts the arguments in a single pass and judges the number of files only when
 * the pass is over. It prints nothing and opens no file; both are left to its caller.
 */
#include "viewer/command_line.h"

#include <vector>

namespace viewer {

// Help, version and an unknown option return at once, so the first of them decides: "--help -x"
// shows the help, "-x --help" is a usage error, and "a b --help" shows the help despite two files.
Request ParseCommandLine(std::span<const std::string_view> arguments) {
  std::vector<std::string_view> files;
  bool options_ended = false;
  bool display_list = false;
  for (std::string_view argument : arguments) {
    // The size is tested before front(), which is undefined on an empty view; an empty argument
    // thus becomes a file name.
    if (options_ended || argument.size() < 2 || argument.front() != '-') {
      // A lone "-" is a file name too: there is no standard-input mode.
      files.push_back(argument);
    } else if (argument == "--") {
      // A second "--" is taken as a file name by the first branch.
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      return Request{Action::kShowHelp, {}, {}};
    } else if (argument == "--version") {
      return Request{Action::kShowVersion, {}, {}};
    } else if (argument == "--show") {
      // Only noted here, so --show may also follow the file.
      display_list = true;
    } else {
      return Request{Action::kUsageError, {}, "unknown option '" + std::string(argument) + "'"};
    }
  }
  if (files.empty()) {
    return Request{Action::kUsageError, {}, display_list ? "no display list given" : "no list file given"};
  }
  if (files.size() > 1) {
    return Request{Action::kUsageError, {}, "only one file can be shown at a time"};
  }
  // The name is copied, so the Request does not depend on the arguments' storage.
  return Request{display_list ? Action::kShowDisplayList : Action::kShowList, std::string(files.front()), {}};
}

std::string_view HelpText() {
  return R"(Usage: bbslist [--show] FILE

Shows the records of a BBS list file such as bbslist.bbs, the list that
darudazo appends to, as a table: record number (from 1), name, sysop, phone,
baud, hours, address and comment. The text of the records is code page 437
and is shown in UTF-8.

With --show, FILE is a display list such as varn.ans or varn.asc, shown as
a caller of the BBS sees it: code page 437 as UTF-8, CR LF as line ends,
the ANSI colours on a terminal; on a pipe, and when NO_COLOR is set, the
colours are left out.

The file is found as darudazo finds its files: "\" reads as "/", and a name
that is not there is looked for in any letter case (DATA/BBSLIST.BBS for
data/bbslist.bbs). It is opened for reading only and is never changed. When
the length of a list file is not a whole number of 345-byte records, the
whole records are shown and a warning names the bytes left over; darudazo
stops with error 100 on such a list.

Options:
  --show      show FILE as a display list
  -h, --help  show this help and exit
  --version   show the version and exit
  --          end of options; a FILE beginning with "-" follows

Exit status:
  0  the file was shown
  1  the file could not be read, or a list file ends in part of a record
  2  wrong usage

See bbslist(1) and darudazo(1).
)";
}

std::string VersionText() {
  // The macro must be a string literal, since it is joined to its neighbours at compile time.
  return "bbslist (darudazo) " DARUDAZO_VERSION
         "\n"
         "Copyright (c) 2026 The Darudazo developers\n"
         "Released under the MIT License.\n";
}

}  // namespace viewer
