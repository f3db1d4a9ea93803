#pragma once

#include <string_view>

#include "shared/node_entry.h"
#include "shared/phone_key.h"
#include "shared/phone_number.h"
#include "shared/settings.h"

namespace bbslist {

// The rule by which a node of the net is added to the list or passed over,
// with the console line that says why a node is not added. The lines for
// the nodes that are never added are padded to one width with blanks.

// The line for a hub, private, held or down node; empty for an ordinary one.
std::string_view SkipLineOf(shared::NodeKind kind);

// The line for a node that has no number to list (see
// shared::HasPhoneNumber).
inline constexpr std::string_view kNoPhoneLine = "No phone number, skipping              ";

// The line for a node whose phone number the list holds already.
inline constexpr std::string_view kDuplicateLine = "Duplicate entry, skipping";

// What becomes of a node: added, or passed over with the line that says why.
struct Admission {
  shared::NodeOutcome outcome = shared::NodeOutcome::kAdded;
  std::string_view line;  // empty for a node that is added
};

// The one rule for every node the list is offered. In the weekly scan its
// phone number is tested first, so that a hub, private, held or down node
// whose number is listed already is a duplicate too (and ends the scan);
// then its kind. In the whole-net scan the kind comes first, then a missing
// number, then the listed number. `is_listed` answers whether the list holds
// a number; it is asked only where the rule needs it.
template <typename IsListed>
Admission Admit(const shared::NodeEntry& node, shared::ScanMode mode, const IsListed& is_listed) {
  const std::string_view skip_line = SkipLineOf(node.kind);
  const shared::PhoneKey phone = shared::PhoneKey::OfNumber(node.phone_number);
  if (mode == shared::ScanMode::kWholeNet) {
    if (!skip_line.empty()) {
      return {shared::NodeOutcome::kSkipped, skip_line};
    }
    if (!shared::HasPhoneNumber(node.phone_number)) {
      return {shared::NodeOutcome::kSkipped, kNoPhoneLine};
    }
  }
  if (is_listed(phone)) {
    return {shared::NodeOutcome::kAlreadyListed, kDuplicateLine};
  }
  if (!skip_line.empty()) {
    return {shared::NodeOutcome::kSkipped, skip_line};
  }
  return {};
}

}  // namespace bbslist
