#pragma once

#include <string>
#include <string_view>

#include "shared/list_record.h"
#include "shared/listing_flags.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace bbslist {

// The flags of a node, from the letters anywhere in its flags text.
shared::ListingFlags ListingFlagsOf(std::string_view flags_text);

// The record's comment for a node's flags text: modem and service pieces
// joined without separators, cut to the field's 60 characters.
std::string CommentFor(std::string_view flags_text, const shared::Settings& settings);

// Sets the eight fields of a new record from the node and the configured
// texts. Only each field's length byte and characters, and the two baud
// bytes, are set: every other byte keeps what `record` held.
void FillRecord(const shared::NodeEntry& node, const shared::Settings& settings,
                shared::BbsListRecord& record);

}  // namespace bbslist
