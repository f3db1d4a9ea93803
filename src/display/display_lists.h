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
//
// A list is written under a temporary name beside it (temporary_name.h)
// and takes the place of last week's list in one rename when it is done,
// at the end of the run or at a stop; last week's list stays whole until
// then, also when the run is killed or the machine loses its power. A list
// for which a rename cannot serve (the standard output, a device or FIFO,
// a name that is a symbolic link, a directory where the process may not
// make names) is written in place, as it always was. The replacement keeps
// the permissions and, as far as the process may, the owner of the list it
// replaces.
class DisplayLists {
 public:
  // `settings` are the run's: their names, texts and switches are read at
  // each step, and a failed creation turns lists_enabled off.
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
  // The footer when the lists are on; then both lists synced, closed, and
  // put in the place of last week's.
  void Finish();
  // After a stop: what was written of the lists takes the place of last
  // week's as it is, without the footer.
  void KeepAfterStop();

  // True once the header block has been written.
  bool header_written() const { return header_written_; }
  const platform::TextWriter& ansi_list() const { return ansi_list_; }
  const platform::TextWriter& ascii_list() const { return ascii_list_; }

 private:
  void CreateList(platform::TextWriter& list, const std::string& name, std::string_view problem,
                  std::span<const std::string_view> kept);
  // Creates the list `name` under its temporary name, or in place where a
  // rename cannot serve; `temporary` is left with the name used, empty for
  // in place.
  platform::Status CreateFile(platform::TextWriter& list, const std::string& name, std::string& temporary);
  void WriteHeader();
  void WriteTo(platform::TextWriter& list, std::string_view bytes);
  void CloseList(platform::TextWriter& list);
  // Puts the list written under its temporary name in the place of the
  // list's own name.
  platform::Status Replace(const platform::TextWriter& list);
  // True when the two names are one file: the same existing file, or, for
  // names not there yet, names that one file would take.
  bool SameName(const std::string& name, const std::string& other);
  // True when the existing file `name` may be opened for writing.
  bool MayBeWritten(const std::string& name);
  // Writes the bytes of the file `from` over the file `to`, in place.
  platform::Status CopyInPlace(const std::string& from, const std::string& to);
  // The list's own name, and the name it is written under.
  const std::string& NameOf(const platform::TextWriter& list) const;
  std::string& TemporaryOf(const platform::TextWriter& list);
  // The list and what was being done with it, for the line that a failure
  // writes.
  run::FileAction Doing(const platform::TextWriter& list, std::string_view doing) const;

  platform::Disk& disk_;
  run::Console& console_;
  shared::Settings& settings_;
  platform::TextWriter ansi_list_;
  platform::TextWriter ascii_list_;
  // The names the lists are written under until they are done; empty for a
  // list written in place.
  std::string ansi_temporary_;
  std::string ascii_temporary_;
  // True once the header block of the lists has been written.
  bool header_written_ = false;
};

}  // namespace display
