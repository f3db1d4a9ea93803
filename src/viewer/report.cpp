#include "viewer/report.h"

#include "shared/list_record.h"

namespace viewer {
namespace {

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string SummaryLine(std::size_t records, std::size_t stray_bytes) {
  std::string line = Counted(records, "record", "records");
  if (stray_bytes > 0) {
    line += ", then " + Counted(stray_bytes, "stray byte", "stray bytes");
  }
  return line + ".\n";
}

// The verb travels with the noun so that both agree: "the last 1 byte is", "the last 5 bytes are".
std::string FragmentWarning(std::string_view file, std::size_t stray_bytes) {
  return "bbslist: warning: " + std::string(file) + ": the last " +
         Counted(stray_bytes, "byte is", "bytes are") + " not a whole record of " +
         std::to_string(shared::kRecordSize) + " bytes; darudazo stops with error 100 on this list\n";
}

std::string DisplayListHint(std::string_view file) {
  return "bbslist: " + std::string(file) +
         " reads as a display list (text with CR LF line ends), not a BBS list: bbslist --show " +
         std::string(file) + " shows it\n";
}

}  // namespace viewer
