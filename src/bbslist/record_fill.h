#pragma once

#include <string_view>

#include "shared/list_record.h"
#include "shared/listing_flags.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace bbslist {

// The letters in a node's flags text that its record and its listing
// depend on, each found anywhere in the text with the letter case as
// written: the text is looked at once, whatever is asked of it.
struct FlagLetters {
  bool cm = false;    // "CM": mail at all hours
  bool mo = false;    // "MO": mail only
  bool v32 = false;   // "V32", also inside "V32B"
  bool v32b = false;  // "V32B"
  bool hst = false;   // "HST"
  bool freq = false;  // "XX" or "XR": file requests
};
FlagLetters FlagLettersOf(std::string_view flags_text);

// The flags of a node, from the letters anywhere in its flags text.
shared::ListingFlags ListingFlagsOf(std::string_view flags_text);

// Sets the eight fields of a new record from the node and the configured
// texts, and gives what the display lists need to know of the node besides
// its record. Only each field's length byte and characters, and the two
// baud bytes, are set: every other byte keeps what `record` held. The
// comment is the modem and service pieces joined without separators, cut
// to the field's 60 characters.
shared::ListingFlags FillRecord(const shared::NodeEntry& node, const shared::Settings& settings,
                                shared::BbsListRecord& record);

}  // namespace bbslist
