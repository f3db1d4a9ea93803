#include "nodelist/scan_hints.h"

#include "nodelist/node_line.h"
#include "run/stop.h"

namespace nodelist {
namespace {

// A text from the configuration or the nodelist as a hint shows it: a
// control character becomes "?", so that none reaches the terminal, and a
// long text is cut.
std::string Shown(std::string_view text, std::size_t longest = 60) {
  std::string shown = run::Printable(text.substr(0, longest));
  if (text.size() > longest) {
    shown += "...";
  }
  return shown;
}

std::string NodelistNamed(std::string_view path) {
  return path.empty() ? std::string("the nodelist on the standard input") : Shown(path, 255);
}

// A net or zone number from the configuration as a line shows it: a number
// as it is, anything else in quotes, so that a blank in it shows.
std::string NumberShown(std::string_view number) {
  return IsDecimalNumber(number) ? std::string(number) : "\"" + Shown(number) + "\"";
}

}  // namespace

std::string MissingNetHint(const shared::Settings& settings, std::string_view path, const SearchEnd& end) {
  const std::string named = NodelistNamed(path);
  const std::string net = Shown(settings.my_net);
  const std::string zone = Shown(settings.my_zone);
  constexpr std::string_view kSeeManual = " (see darudazo(1))";
  if (settings.my_net.empty()) {
    return "darudazo: MYNET is not set in darudazo.cfg, so no net is searched for: nothing was added, and "
           "the run ends with exit code 1";
  }
  if (settings.scan_mode == shared::ScanMode::kWeekly) {
    if (settings.my_net.find_first_of(" \t") != std::string::npos) {
      return "darudazo: MYNET \"" + net +
             "\" holds a blank, which becomes part of the net number: the one character after MYNET "
             "separates it from the value, everything after that is the value; write it as \"MYNET 512\" "
             "with nothing after the number (see darudazo.cfg(5))";
    }
    if (settings.my_net.size() != 3) {
      return "darudazo: MYNET \"" + net + "\" has " + std::to_string(settings.my_net.size()) +
             (settings.my_net.size() == 1 ? " character" : " characters") +
             ", but a Host line is found only for a net number of three; WHOLENET in "
             "darudazo.cfg finds a net of any number" +
             std::string(kSeeManual);
    }
    if (end.line_number > 0) {
      return "darudazo: line " + std::to_string(end.line_number) + " of " + named + ", \"" +
             Shown(end.line, 30) + "\", ended the search for Host," + net +
             " before it was found; for a list with zone 1 first set "
             "WHOLENET in darudazo.cfg, which searches zone MYZONE" +
             std::string(kSeeManual);
    }
    return "darudazo: no line of " + named + " begins with \"Host," + net +
           "\", so nothing was added; WHOLENET in darudazo.cfg finds a net or region by its number in zone "
           "MYZONE" +
           std::string(kSeeManual);
  }
  if (!IsDecimalNumber(settings.my_net)) {
    return "darudazo: MYNET \"" + net +
           "\" is not a net number (digits alone, no blanks), so no net is found";
  }
  if (end.saw_zone && end.own_zone_line == 0) {
    if (!IsDecimalNumber(settings.my_zone)) {
      return "darudazo: MYZONE \"" + zone +
             "\" is not a zone number (digits alone, no blanks), so no zone is found";
    }
    return "darudazo: " + named + " has no Zone line of zone " + zone + " (MYZONE), so net " + net +
           " is not found";
  }
  if (end.own_zone_line > 0) {
    std::string last = end.line_number > 0 ? std::to_string(end.line_number - 1) : std::string("the end");
    return "darudazo: zone " + zone + " of " + named + " (lines " + std::to_string(end.own_zone_line) +
           " to " + last + ") has no Host or Region line of net " + net + " (MYNET)";
  }
  return "darudazo: " + named + " has no Host or Region line of net " + net + " (MYNET)";
}

std::optional<std::string> NetNotFoundLine(const shared::Settings& settings, std::string_view path,
                                           const SearchEnd& end) {
  if (settings.my_net.empty()) {
    return std::nullopt;
  }
  const std::string zone = NumberShown(settings.my_zone);
  std::string line = "darudazo: net " + NumberShown(settings.my_net) + " of zone " + zone +
                     " was not found in " + NodelistNamed(path);
  const std::string nearest = end.nearest.Text();
  if (!nearest.empty()) {
    line += " (the nets of zone " + zone + " next to it: " + nearest + ")";
  }
  return line + "; nothing was added, so the run ends with exit code 1";
}

std::string ListedPlaceholderHint(const shared::Settings& settings, std::string_view path,
                                  const ListedEnd& end) {
  return "darudazo: line " + std::to_string(end.line_number) + " of " + NodelistNamed(path) +
         " ended the scan of net " + Shown(settings.my_net) + ": its phone number \"" +
         Shown(end.phone_number) +
         "\" is no number to call, but it is listed already, so the rest of the net was not read; WHOLENET "
         "in darudazo.cfg passes over nodes without a phone number and reads the whole net (see "
         "darudazo(1))";
}

std::string TerminalInputHint(std::string_view path) {
  const std::string from =
      path.empty() ? std::string("the standard input, as darudazo.cfg names no file with NODELIST")
                   : Shown(path, 255);
  return "darudazo: reading the nodelist from the terminal (" + from +
         "); type or paste its lines and end them with Ctrl-D at the start of a line, or stop the run with "
         "Ctrl-C (see darudazo.cfg(5))";
}

}  // namespace nodelist
