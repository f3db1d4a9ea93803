#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbslist/phone_index.h"
#include "platform/disk/disk.h"
#include "platform/disk/record_file.h"
#include "run/console.h"
#include "run/stop.h"
#include "shared/list_record.h"
#include "shared/listing_flags.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace bbslist {

// "bbslist.bbs" from its first opening to its close: opened or created,
// locked, counted, searched by phone number, appended to and synced, all
// here. The list stays open and locked for the whole run, so that no other
// run appends in between, and every record goes to its end.
//
// A run is all or nothing for the list: before its first append the run
// writes a rollback journal beside the list (see list_journal.h). Its
// records become the list's at the commit point, the sync of Commit; a run
// that stops before it takes them back itself (TakeBack), and a run that
// finds a journal when it starts takes back what the run that left it
// appended, when it was killed or the machine lost its power.
//
// The records of new systems are collected and written together, up to
// kRecordsPerWrite with one write at the list's end, and what is left at
// the commit point: a run that stops takes them back whether they were
// written or not.
//
// Every failure ends the run through the stops of the console.
class BbsList {
 public:
  // How many new records one write takes at most.
  static constexpr std::size_t kRecordsPerWrite = 64;
  // The most records the BBS package counts: its count of them is a 16-bit
  // signed number.
  static constexpr std::int64_t kLargestCount = 32767;
  // What became of a node offered to the list, and for a system added what
  // the display lists need to know of it besides its record, which is the
  // record buffer then.
  struct Addition {
    shared::NodeOutcome outcome = shared::NodeOutcome::kSkipped;
    shared::ListingFlags flags;
  };

  // `settings` are the run's; the texts of the new records come from them
  // at each append.
  BbsList(platform::Disk& disk, run::Console& console, const shared::Settings& settings);
  BbsList(const BbsList&) = delete;
  BbsList& operator=(const BbsList&) = delete;

  // Opens the list at `path`, or creates it when it is missing, takes its
  // lock (waiting, with a note on the standard error, while another run
  // holds it), takes back the records of a run that did not finish (its
  // journal is in `data_dir` beside the list), reads every record, counting
  // them and taking their phone numbers, and says how many there are,
  // naming `data_dir`. The last record is left in the record buffer.
  void OpenAndCount(const std::string& path, std::string_view data_dir);

  // The number of records in the list, and the number the next append
  // writes. Counted exactly, also beyond 32767.
  std::int64_t RecordCount() const { return record_count_; }

  // True when a record of the list holds the number of `phone`.
  bool IsListed(const shared::PhoneKey& phone);

  // Adds `node` as a new record at the end of the list, or shows the line
  // that says why it is not added, as the rule of node_admission.h has it
  // for the scan mode of the settings. The record may wait for the next
  // write with others.
  Addition Add(const shared::NodeEntry& node);

  // The one record buffer of the run: every record read lands here, and a
  // new record is built here, so it keeps the bytes it does not set from
  // the record read last. Zero bytes until a record has been read; after
  // an append, the record appended.
  const shared::BbsListRecord& RecordBuffer() const { return record_buffer_; }
  // Sets every byte of the record buffer, so that a test can tell which
  // steps leave it alone.
  void FillRecordBufferForTesting(unsigned char byte) { record_buffer_.fill(byte); }

  // The commit point of the run: writes what is collected and puts the
  // list on stable storage; from here on the run's records are the list's,
  // whatever stops the run. A failed sync ends the run, and leaves the
  // journal for the next run, since the disk may have lost what it was
  // given.
  void Commit();
  // At the end of the run: commits, when that is not done yet, removes the
  // journal and closes the list, and with it lets its lock go.
  void Finish();
  // After a stop before the commit point: takes back what this run added,
  // so that the list is as the run found it: cut back to its length before
  // the first append and put on stable storage, or, when this run created
  // it, removed again; the journal then goes. One line on the standard
  // error says so. What cannot be taken back now stays to the next run,
  // with the journal. After the commit point it only lets the journal go.
  void TakeBack();

 private:
  // Ends the run when the list is no plain file that keeps what is written
  // to it.
  void RefuseUnlessRegular();
  // Opens the list, or creates it when it is missing; true when it is open.
  // `missing` tells whether it was missing (and a creation tried).
  bool OpenOrCreate(std::string_view data_dir, platform::Status& opened, bool& missing);
  // Ends the run for a list that could be neither opened nor created, with
  // the line that says why and what to do.
  [[noreturn]] void StopNotOpen(std::string_view data_dir, const platform::Status& opened, bool missing);
  // Takes the list's lock before anything is counted, so that a run that
  // has to wait counts the list as the other run left it. False when the
  // run it waited for removed the list (the list it had created), which is
  // then to be opened anew.
  bool Lock(const std::string& path);
  // Reads every record: the count, the phone numbers, and the last record
  // into the record buffer.
  void Count();
  // A journal left by a run that did not finish: the list is cut back to
  // its length before that run when the journal is whole and matches the
  // list; one that was never finished goes quietly; else the journal is
  // moved aside and the list left as it is. Anything but a plain file at
  // the journal's name ends the run, before anything is changed.
  void TakeBackUnfinishedRun();
  // The bytes of the journal file, at most one more than a journal holds;
  // nothing when there is none.
  std::optional<std::vector<unsigned char>> ReadJournal();
  // Moves the journal to the first free name for journals kept aside;
  // that name, or nothing (and a line on the standard error) when none
  // could be used.
  std::optional<std::string> MoveJournalAside();
  // Writes the journal for a run whose first record is `first_record` and
  // puts it, with its name, on stable storage; before the run's first
  // append.
  void WriteJournal(const shared::BbsListRecord& first_record);
  // Removes the journal and puts the removal on stable storage.
  platform::Status RemoveJournal();
  // The record that ends at byte `end` of the list (a whole number of
  // records), read into `record`.
  void ReadRecordBefore(std::uint64_t end, shared::BbsListRecord& record);
  // Builds the node's record and collects it for the next write; what the
  // display lists need to know of the node besides its record.
  shared::ListingFlags Append(const shared::NodeEntry& node);
  // Writes the records collected so far, with one write at the list's end:
  // when kRecordsPerWrite are collected, and at the commit. A write that
  // the disk takes only in part keeps the whole records that fit, and ends
  // the run.
  void WritePending();
  // Cuts the list back as TakeBack does, and says on the standard error
  // what became of the run's systems.
  void CutBackAfterStop();
  // The list and what was being done with it, for the line that a failure
  // writes.
  run::FileAction Doing(std::string_view doing) const;
  // How many systems this run has added, written or not.
  std::int64_t SystemsAdded() const { return record_count_ - static_cast<std::int64_t>(counted_); }

  platform::Disk& disk_;
  run::Console& console_;
  const shared::Settings& settings_;
  std::string path_;
  std::string journal_path_;
  platform::RecordFile file_;
  bool journal_written_ = false;
  // The list's length before the run's first append, as the journal has it.
  std::uint64_t journal_length_ = 0;
  // True when this run created the list.
  bool created_ = false;
  // True once the run's records are the list's (Commit).
  bool committed_ = false;
  // True once a sync of the list failed: the disk may have lost records it
  // had taken, so only the next run's recovery can be trusted with them.
  bool sync_failed_ = false;
  // The records collected for the next write, whole.
  std::vector<std::byte> pending_;
  std::int64_t record_count_ = 0;
  shared::BbsListRecord record_buffer_{};
  // The phone numbers of every record in the list, read at the count, and
  // of every record appended since; the count's records are the first
  // `counted_`, and the Phone fields of those this run added are kept.
  std::optional<PhoneIndex> listed_phones_;
  std::uint64_t counted_ = 0;
  std::vector<std::array<unsigned char, shared::PhoneKey::kFieldSize>> added_phones_;
};

}  // namespace bbslist
