#pragma once

#include <string>
#include <string_view>

#include "bbslist/list_record.h"
#include "config/settings.h"
#include "nodelist/node_entry.h"

namespace bbslist {

// What the display lists need to know of a node besides its record.
struct ListingFlags {
  bool IsNonCm = false;     // the flags hold no "CM": no mail at all hours
  bool IsMailOnly = false;  // the flags hold "MO": no human callers
};

// The flags of a node, from the letters anywhere in its flags text.
ListingFlags ListingFlagsOf(std::string_view flags_text);

// The record's comment for a node's flags text: modem and service pieces
// joined without separators, cut to the field's 60 characters.
std::string CommentFor(std::string_view flags_text, const config::Settings& settings);

// Sets the eight fields of a new record from the node and the configured
// texts. Only each field's length byte and characters, and the two baud
// bytes, are set: every other byte keeps what `record` held.
void FillRecord(const nodelist::NodeEntry& node, const config::Settings& settings,
                BbsListRecord& record);

}  // namespace bbslist
