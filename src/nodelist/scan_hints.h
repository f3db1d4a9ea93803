#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nodelist/net_search.h"
#include "shared/settings.h"

namespace nodelist {

// The lines on the standard error that tell why a run added nothing, or
// stopped reading its net early, or what it waits for: the console of the
// run stays as it is without them. `path` names the nodelist as the host
// does (empty for the standard input), or the member of an archive in it.

// The node whose phone number, listed already, ended the weekly scan.
struct ListedEnd {
  int line_number = 0;
  std::string phone_number;
};

// Why the net was not found, from where the search ended.
std::string MissingNetHint(const shared::Settings& settings, std::string_view path, const SearchEnd& end);
// What became of a run whose net was not found, after the line that says
// why: the net and zone looked for, and the nets of that zone next to it in
// number that the search met. Nothing when MYNET is not set: its hint says
// it all.
std::optional<std::string> NetNotFoundLine(const shared::Settings& settings, std::string_view path,
                                           const SearchEnd& end);
// Why a weekly scan that ended at a listed number ended early, when that
// number is none to call: a placeholder that two nodes of the net share.
std::string ListedPlaceholderHint(const shared::Settings& settings, std::string_view path,
                                  const ListedEnd& end);
// What a run that reads the nodelist from a terminal waits for.
std::string TerminalInputHint(std::string_view path);

}  // namespace nodelist
