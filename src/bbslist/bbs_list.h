#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bbslist/phone_index.h"
#include "platform/disk.h"
#include "platform/record_file.h"
#include "run/console.h"
#include "run/stop.h"
#include "shared/list_record.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace bbslist {

// "bbslist.bbs" from its first opening to its close: opened or created,
// locked, counted, searched by phone number, appended to and synced, all
// here. The list stays open and locked for the whole run, so that no other
// run appends in between, and every record goes to its end.
//
// Every failure ends the run through the stops of the console.
class BbsList {
 public:
  // `settings` are the run's; the texts of the new records come from them
  // at each append.
  BbsList(platform::Disk& disk, run::Console& console, const shared::Settings& settings);
  BbsList(const BbsList&) = delete;
  BbsList& operator=(const BbsList&) = delete;

  // Opens the list at `path`, or creates it when it is missing, takes its
  // lock (waiting, with a note on the standard error, while another run
  // holds it), reads every record, counting them and taking their phone
  // numbers, and says how many there are, naming `data_dir`. The last
  // record is left in the record buffer.
  void OpenAndCount(const std::string& path, std::string_view data_dir);

  // The number of records in the list, and the number the next append
  // writes. Counted exactly, also beyond 32767.
  std::int64_t RecordCount() const { return record_count_; }

  // True when a record of the list holds `phone`, compared as a record
  // would store it.
  bool IsListed(std::string_view phone);

  // Adds `node` as a new record at the end of the list, or shows the line
  // that says why it is not added. A node of the net's weekly scan is first
  // tested for its phone number, then for its kind; with WholeNet the kind
  // comes first, then a missing number, then the phone number.
  shared::NodeOutcome Offer(const shared::NodeEntry& node);

  // The one record buffer of the run: every record read lands here, and a
  // new record is built here, so it keeps the bytes it does not set from
  // the record read last. Zero bytes until a record has been read; after
  // an append, the record appended.
  const shared::BbsListRecord& RecordBuffer() const { return record_buffer_; }
  // Sets every byte of the record buffer, so that a test can tell which
  // steps leave it alone.
  void FillRecordBufferForTesting(unsigned char byte) { record_buffer_.fill(byte); }

  // At the end of the run: puts the list on stable storage and closes it,
  // and with it lets its lock go.
  void Finish();
  // After a stop: puts what this run appended on stable storage.
  void KeepAfterStop();

 private:
  // Ends the run when the list is no plain file that keeps what is written
  // to it.
  void RefuseUnlessRegular();
  // Takes the list's lock before anything is counted, so that a run that
  // has to wait counts the list as the other run left it.
  void Lock(const std::string& path);
  // Reads every record: the count, the phone numbers, and the last record
  // into the record buffer.
  void Count();
  // Builds the node's record and appends it.
  void Append(const shared::NodeEntry& node);
  // The list and what was being done with it, for the line that a failure
  // writes.
  run::FileAction Doing(std::string_view doing) const;

  platform::Disk& disk_;
  run::Console& console_;
  const shared::Settings& settings_;
  std::string path_;
  platform::RecordFile file_;
  std::int64_t record_count_ = 0;
  bool records_appended_ = false;
  shared::BbsListRecord record_buffer_{};
  // The phone numbers of every record in the list, read at the count, and
  // of every record appended since.
  std::optional<PhoneIndex> listed_phones_;
};

}  // namespace bbslist
