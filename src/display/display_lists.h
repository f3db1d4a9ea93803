#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/disk/disk.h"
#include "platform/disk/replacing_file.h"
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
// Last week's lists stay as they are until this week's are done and the
// run has come to its end: each list is a platform::ReplacingFile, written
// under a temporary name beside last week's and put in its place by one
// rename (which keeps its owner as far as the process may, its mode, its
// ACL and extended attributes), or, where a rename would lose something,
// held in memory and written over last week's at the end, through the
// descriptor opened at the creation, with a line on the standard error
// that says why. A run that stops leaves last week's lists as they were.
// The standard output, devices and FIFOs are written as the entries come.
class DisplayLists {
 public:
  // `settings` are the run's: their names, texts and switches are read at
  // each step, never changed.
  DisplayLists(platform::Disk& disk, run::Console& console, const shared::Settings& settings);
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
  // The footer when the lists are on; then both lists whole on the disk,
  // ready to take last week's place: a failure here ends the run, and
  // TakeBack leaves last week's lists.
  void Finish();
  // After Finish, once nothing can take the run back: both lists in the
  // place of last week's.
  void PutInPlace();
  // After a stop: last week's lists stay, or get their bytes back where
  // Finish wrote this week's over them; the temporaries go. Nothing once
  // the lists are in place.
  void TakeBack();

  // False once a list could not be created (or when the settings turn the
  // lists off).
  bool enabled() const { return enabled_; }
  // True once the header block has been written.
  bool header_written() const { return header_written_; }
  const platform::ReplacingFile& ansi_list() const { return lists_[0].file; }
  const platform::ReplacingFile& ascii_list() const { return lists_[1].file; }

 private:
  // One of the two lists.
  struct List {
    platform::ReplacingFile file;
    std::string_view which;    // "ANSI" or "ASCII"
    std::string_view problem;  // the console's warning when it cannot be created
    std::string shared::Settings::*name;
  };

  void CreateList(List& list, std::span<const std::string_view> kept);
  // The lines on the standard error that say which temporary names were
  // passed over, and why the list is written in place.
  void NoteHowWritten(const List& list);
  // The line that says why the list is written in place, when it is.
  void NoteInPlace(const List& list);
  void WriteHeader();
  void WriteTo(List& list, std::string_view bytes);
  const std::string& NameOf(const List& list) const { return settings_.*list.name; }
  // The list and what was being done with it, for the line that a failure
  // writes.
  run::FileAction Doing(const List& list, std::string_view doing) const;

  platform::Disk& disk_;
  run::Console& console_;
  const shared::Settings& settings_;
  std::array<List, 2> lists_;
  bool enabled_ = false;
  // True once the header block of the lists has been written.
  bool header_written_ = false;
};

}  // namespace display
