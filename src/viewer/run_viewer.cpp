#include "viewer/run_viewer.h"

#include <ostream>
#include <string>

#include "viewer/command_line.h"
#include "viewer/list_file.h"
#include "viewer/list_table.h"
#include "viewer/read_file.h"
#include "viewer/report.h"

namespace viewer {
namespace {

// Writes `text` to the output whole, so that a warning after it follows it
// on the terminal; false when the output failed.
bool Emit(std::ostream& out, std::string_view text) {
  out << text;
  // Buffered text may fail only when it is flushed, so the state is tested after this. A stream
  // already marked bad on entry writes nothing and gives false too.
  out.flush();
  return static_cast<bool>(out);
}

int ReportWriteFailure(const ViewerContext& context, std::string_view what) {
  context.err << "bbslist: error writing the " << what << '\n';
  return kExitFailed;
}

int ShowList(const std::string& file, const std::string& bytes, const ViewerContext& context) {
  const ListContent content = SplitRecords(bytes);
  if (!Emit(context.out,
            FormatListTable(content.records) + SummaryLine(content.records.size(), content.stray_bytes))) {
    return ReportWriteFailure(context, "table");
  }
  if (content.stray_bytes > 0) {
    context.err << FragmentWarning(file, content.stray_bytes);
    if (LooksLikeDisplayList(bytes)) {
      context.err << DisplayListHint(file);
    }
    return kExitFailed;
  }
  return kExitShown;
}

int ShowDisplayList(const std::string& bytes, const ViewerContext& context) {
  if (!Emit(context.out, screen::RenderDisplayList(bytes, context.out_ansi))) {
    return ReportWriteFailure(context, "display list");
  }
  return kExitShown;
}

int ShowFile(const Request& request, const ViewerContext& context) {
  // The file is read to its end before anything is shown, so a failed read leaves no partial table
  // on the output.
  auto bytes = ReadWholeFile(context.disk, request.file);
  if (!bytes.ok()) {
    context.err << "bbslist: " << request.file << ": " << ReadFailureText(bytes.error()) << '\n';
    return kExitFailed;
  }
  return request.action == Action::kShowDisplayList ? ShowDisplayList(*bytes, context)
                                                    : ShowList(request.file, *bytes, context);
}

}  // namespace

int RunViewer(std::span<const std::string_view> arguments, const ViewerContext& context) {
  const Request request = ParseCommandLine(arguments);
  switch (request.action) {
    case Action::kShowHelp:
      // A failed write of help or version shows in the exit code alone, with no message.
      return Emit(context.out, HelpText()) ? kExitShown : kExitFailed;
    case Action::kShowVersion:
      return Emit(context.out, VersionText()) ? kExitShown : kExitFailed;
    case Action::kUsageError:
      context.err << "bbslist: " << request.problem << '\n'
                  << kUsageLine << "\n"
                  << "Try 'bbslist --help' for more information.\n";
      return kExitUsage;
    case Action::kShowList:
    case Action::kShowDisplayList:
      break;
  }
  return ShowFile(request, context);
}

}  // namespace viewer
