#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/disk.h"
#include "platform/text_writer.h"
#include "run/console.h"
#include "run/stop.h"
#include "shared/list_record.h"
#include "shared/listing_flags.h"
#include "shared/settings.h"

namespace display {

// Reports the display-list settings on the console.
void ReportDisplaySettings(run::Console& console, const shared::Settings& settings);

// The two display lists, the ANSI one and the ASCII one, from their
// creation to their close: the header block before the first entry, an
// entry for every system added that the settings list, the footer, the
// sync. Each piece goes to the ANSI list first, then to the ASCII one.
// A list that was never created counts as a file that is not open.
class DisplayLists {
 public:
  // `settings` are the run's: their names, texts and switches are read at
  // each step, and a failed creation turns ListsEnabled off.
  DisplayLists(platform::Disk& disk, run::Console& console, shared::Settings& settings);
  DisplayLists(const DisplayLists&) = delete;
  DisplayLists& operator=(const DisplayLists&) = delete;

  // When the lists are on, creates both. A list that cannot be created, or
  // whose name is one of the files `kept` (the files the run reads or
  // keeps, under any spelling), turns both off with a warning, and the run
  // goes on without them; so does an ASCII list named like the ANSI one.
  void Create(std::initializer_list<std::string_view> kept);
  // Writes the entry line of `record`, just appended to the BBS list, to
  // both lists, after the header block when it is the first; unless the
  // settings leave such a system out.
  void WriteEntry(const shared::BbsListRecord& record, const shared::ListingFlags& flags);
  // The footer, then both lists synced and closed.
  void Finish();

  // True once the header block has been written.
  bool header_written() const { return header_written_; }
  const platform::TextWriter& ansi_list() const { return ansi_list_; }
  const platform::TextWriter& ascii_list() const { return ascii_list_; }

 private:
  void CreateList(platform::TextWriter& list, const std::string& name, std::string_view problem,
                  std::span<const std::string_view> kept);
  void WriteHeader();
  void WriteTo(platform::TextWriter& list, std::string_view bytes);
  void CloseList(platform::TextWriter& list);
  // The list and what was being done with it, for the line that a failure
  // writes.
  run::FileAction Doing(const platform::TextWriter& list, std::string_view doing) const;

  platform::Disk& disk_;
  run::Console& console_;
  shared::Settings& settings_;
  platform::TextWriter ansi_list_;
  platform::TextWriter ascii_list_;
  // True once the header block of the lists has been written.
  bool header_written_ = false;
};

}  // namespace display
