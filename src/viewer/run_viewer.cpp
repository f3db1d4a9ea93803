#include "viewer/run_viewer.h"

#include <ostream>
#include <variant>

#include "viewer/command_line.h"
#include "viewer/list_file.h"
#include "viewer/list_table.h"
#include "viewer/report.h"

namespace viewer {
namespace {

int ShowList(const std::string& file, std::ostream& out, std::ostream& err) {
  auto read = ReadListFile(file);
  if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    err << "bbslist: " << file << ": " << failure->reason << '\n';
    return kExitFailed;
  }
  const auto& content = std::get<ListContent>(read);
  out << FormatListTable(content.records) << SummaryLine(content.records.size(), content.stray_bytes);
  // The table is complete on the terminal before the warning follows it.
  out.flush();
  if (!out) {
    err << "bbslist: error writing the table\n";
    return kExitFailed;
  }
  if (content.stray_bytes > 0) {
    err << FragmentWarning(file, content.stray_bytes);
    return kExitFailed;
  }
  return kExitShown;
}

}  // namespace

int RunViewer(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  Request request = ParseCommandLine(arguments);
  switch (request.action) {
    case Action::kShowHelp:
      out << HelpText();
      out.flush();
      return out ? kExitShown : kExitFailed;
    case Action::kUsageError:
      err << "bbslist: " << request.problem << '\n'
          << kUsageLine << "\n"
          << "Try 'bbslist --help' for more information.\n";
      return kExitUsage;
    case Action::kShowList:
      break;
  }
  return ShowList(request.file, out, err);
}

}  // namespace viewer
