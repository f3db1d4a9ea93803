#include "viewer/command_line.h"

#include <vector>

namespace viewer {

Request ParseCommandLine(std::span<const std::string_view> arguments) {
  std::vector<std::string_view> files;
  bool options_ended = false;
  for (std::string_view argument : arguments) {
    if (options_ended || argument.size() < 2 || argument.front() != '-') {
      // A lone "-" is a file name too: there is no standard-input mode.
      files.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      return Request{Action::kShowHelp, {}, {}};
    } else {
      return Request{Action::kUsageError, {}, "unknown option '" + std::string(argument) + "'"};
    }
  }
  if (files.empty()) {
    return Request{Action::kUsageError, {}, "no list file given"};
  }
  if (files.size() > 1) {
    return Request{Action::kUsageError, {}, "only one list file can be shown at a time"};
  }
  return Request{Action::kShowList, std::string(files.front()), {}};
}

std::string_view HelpText() {
  return R"(Usage: bbslist FILE

Shows the records of a BBS list file such as bbslist.bbs, the list that
darudazo appends to, as a table: record number (from 1), name, sysop, phone,
baud, hours, address and comment. The text of the records is code page 437
and is shown in UTF-8.

The file is opened for reading only and is never changed. When its length
is not a whole number of 345-byte records, the whole records are shown and a
warning names the bytes left over; darudazo stops with error 100 on such a
list.

Options:
  -h, --help  show this help and exit
  --          end of options; a FILE beginning with "-" follows

Exit status:
  0  the list was shown
  1  the file could not be read, or it ends in part of a record
  2  wrong usage

See bbslist(1) and darudazo(1).
)";
}

}  // namespace viewer
