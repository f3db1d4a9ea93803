/*
 * Picks the fixed console line that tells why a node of a given kind is skipped, the views
 * pointing at literals that last as long as the program.
 */
#include "bbslist/node_admission.h"

namespace bbslist {

namespace {

constexpr std::string_view kHubLine = "Administrative node (Hub), skipping    ";
constexpr std::string_view kPrivateLine = "Private node dedected, skipping        ";
constexpr std::string_view kHoldLine = "Hold node found, skipping              ";
constexpr std::string_view kDownLine = "Down node found, skipping              ";
static_assert(kHubLine.size() == 39 && kPrivateLine.size() == 39 && kHoldLine.size() == 39 &&
              kDownLine.size() == 39 && kNoPhoneLine.size() == 39);

}  // namespace

std::string_view SkipLineOf(shared::NodeKind kind) {
  // Without a default, a compiler that warns of unhandled enumerators can point here when a kind
  // is added; until then it would get the empty line.
  switch (kind) {
    case shared::NodeKind::kHub:
      return kHubLine;
    case shared::NodeKind::kPrivate:
      return kPrivateLine;
    case shared::NodeKind::kHold:
      return kHoldLine;
    case shared::NodeKind::kDown:
      return kDownLine;
    case shared::NodeKind::kOrdinary:
      break;
  }
  return {};
}

}  // namespace bbslist
