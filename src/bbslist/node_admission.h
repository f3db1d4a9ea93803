#pragma once

#include <string_view>

#include "shared/node_entry.h"

namespace bbslist {

// The rules by which a node of the net is added to the list or passed over,
// each with the console line that says why a node is not added. The lines
// for the nodes that are never added are padded to one width with blanks.

// The line for a hub, private, held or down node; empty for an ordinary one.
std::string_view SkipLineOf(shared::NodeKind kind);

// The line for a node that has no number to list (see
// shared::HasPhoneNumber).
inline constexpr std::string_view kNoPhoneLine = "No phone number, skipping              ";

// The line for a node whose phone number the list holds already.
inline constexpr std::string_view kDuplicateLine = "Duplicate entry, skipping";

}  // namespace bbslist
