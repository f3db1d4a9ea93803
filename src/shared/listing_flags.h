#pragma once

namespace shared {

// What the display lists need to know of a node besides its record.
struct ListingFlags {
  bool is_non_cm = false;     // the flags hold no "CM": no mail at all hours
  bool is_mail_only = false;  // the flags hold "MO": no human callers
};

}  // namespace shared
