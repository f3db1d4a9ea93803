#include "bbslist/bbs_list.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "bbslist/list_journal.h"
#include "bbslist/node_admission.h"
#include "bbslist/record_fill.h"
#include "run/stop.h"
#include "shared/phone_number.h"

namespace bbslist {

namespace {

// True when an open failed because the file or its directory is not there.
bool IsMissing(platform::Status opened) {
  return opened.error() == platform::kFileNotFound || opened.error() == platform::kPathNotFound;
}

}  // namespace

BbsList::BbsList(platform::Disk& disk, run::Console& console, const shared::Settings& settings)
    : disk_(disk), console_(console), settings_(settings), file_(disk, shared::kRecordSize) {}

run::FileAction BbsList::Doing(std::string_view doing) const { return run::FileAction{disk_, path_, doing}; }

void BbsList::OpenAndCount(const std::string& path, std::string_view data_dir) {
  record_count_ = 0;
  path_ = path;
  journal_path_ = std::string(data_dir) + std::string(kJournalName);
  platform::Status opened = file_.Open(path);
  run::StopIfInterrupted(console_, opened);
  bool created_here = false;
  // Only a list that is missing is created: one that is there but will not
  // open (too many open files, a failing disk) is the user's only copy and
  // stays as it is.
  if (IsMissing(opened)) {
    created_here = true;
    platform::Status created = file_.Create(path);
    run::StopIfInterrupted(console_, created);
    if (created.ok()) {
      console_.WriteLine({"BBSLIST.BBS not available in directory, ", data_dir});
      console_.WriteLine("Creating new BBSLIST.BBS");
    } else if (created.error() == platform::kFileExists) {
      // Another run created it in the meantime: it is counted as found.
      created_here = false;
      opened = file_.Open(path);
      run::StopIfInterrupted(console_, opened);
    } else {
      opened = created;
    }
  }
  // A list that could be neither opened nor created ends the run where its
  // count begins, as a file that is not open; the line on the standard
  // error says why it did not open.
  if (!file_.is_open()) {
    const bool missing = created_here || IsMissing(opened) || opened.error() == platform::kFileExists;
    std::string advice;
    if (created_here && opened.error() == platform::kPathNotFound && !data_dir.empty()) {
      std::string_view directory = data_dir.substr(0, data_dir.size() - 1);  // without the backslash added
      advice = "; VARN names " + run::ShownFile(disk_, directory) +
               " as the data directory: make that directory, or set VARN to the Varnholt data directory, the "
               "one that holds config.bbs and bbslist.bbs";
    } else if (!created_here && platform::IsPermissionDenied(opened)) {
      advice = "; the file is there but may not be written: make it writable (chmod u+w " +
               run::ShownFile(disk_, path) + ")";
    }
    console_.terminal().WriteNote(
        run::FileProblemLine(Doing(missing ? "cannot create it" : "cannot open for reading and writing"),
                             opened) +
        advice);
    run::FileErrorStop(console_.terminal(), platform::kFileNotOpen);
  }
  RefuseUnlessRegular();
  Lock(path);
  TakeBackUnfinishedRun();
  Count();

  if (record_count_ > 0) {
    console_.WriteLine(
        {std::to_string(record_count_), " different systems already listed in ", data_dir, "bbslist.bbs."});
  } else {
    console_.WriteLine("No systems are listed in BBSLIST.BBS");
  }
}

void BbsList::RefuseUnlessRegular() {
  // A FIFO or a device (a link to /dev/null) takes the records and keeps
  // none of them: the run would say "Finished." with nothing in the list.
  const platform::FileKind kind = run::ValueOrStop(console_, file_.Kind(), Doing("cannot tell what it is"));
  if (kind.type == platform::FileType::kRegular) {
    return;
  }
  std::string_view what = kind.type == platform::FileType::kFifo              ? "a FIFO"
                          : kind.type == platform::FileType::kCharacterDevice ? "a device such as /dev/null"
                                                                              : "no plain file";
  console_.terminal().WriteNote("darudazo: " + run::ShownFile(disk_, path_) + ": not a regular file: it is " +
                                std::string(what) +
                                ", which keeps no record; the BBS list must be a plain file");
  run::FileErrorStop(console_.terminal(), platform::kAccessDenied);
}

void BbsList::ReadRecordBefore(std::uint64_t end, shared::BbsListRecord& record) {
  run::StopOnError(console_, file_.Seek(end / shared::kRecordSize - 1), Doing("cannot read the list"));
  run::StopOnError(console_, file_.ReadNext(shared::AsWritableBytes(record)), Doing("cannot read the list"));
}

void BbsList::TakeBackUnfinishedRun() {
  const run::FileAction reading{disk_, journal_path_, "cannot read the journal"};
  auto opened = disk_.Open(journal_path_, platform::OpenMode::kRead);
  if (!opened.ok()) {
    run::StopIfInterrupted(console_, opened.status());
    if (IsMissing(opened.status())) {
      return;  // the run before finished
    }
    run::StopOnError(console_, opened.status(), reading);
  }
  // One byte more than a journal holds tells a longer file from a journal.
  std::array<unsigned char, kJournalSize + 1> bytes{};
  std::size_t size = 0;
  while (size < bytes.size()) {
    auto read = disk_.Read(*opened, std::as_writable_bytes(std::span(bytes)).subspan(size));
    if (!read.ok()) {
      (void)disk_.Close(*opened);
      run::StopOnError(console_, read.status(), reading);
    }
    if (*read == 0) {
      break;
    }
    size += *read;
  }
  run::StopOnError(console_, disk_.Close(*opened),
                   run::FileAction{disk_, journal_path_, "cannot close the journal"});

  const std::uint64_t length =
      run::ValueOrStop(console_, file_.Length(), Doing("cannot find the length of the list"));
  std::optional<JournalEntry> entry = DecodeJournal(std::span(bytes).first(size));
  shared::BbsListRecord record_before{};
  std::span<const unsigned char> before;
  if (entry && entry->list_length > 0 && entry->list_length <= length) {
    ReadRecordBefore(entry->list_length, record_before);
    before = record_before;
  }
  const std::string list = run::ShownFile(disk_, path_);
  const std::string journal = run::ShownFile(disk_, journal_path_);
  if (!entry || !JournalMatches(*entry, length, before)) {
    // Cutting a list that is not the journal's might cut records that are
    // no run's: the sysop decides.
    const std::string aside =
        std::string(journal_path_.substr(0, journal_path_.size() - kJournalName.size())) +
        std::string(kDamagedJournalName);
    run::StopOnError(console_, disk_.Rename(journal_path_, aside),
                     run::FileAction{disk_, journal_path_, "cannot move the journal aside"});
    run::StopOnError(console_, disk_.SyncDirectoryOf(aside),
                     run::FileAction{disk_, aside, "cannot put the journal's new name on the disk (sync)"});
    console_.terminal().WriteNote(
        "darudazo: " + journal + ": a journal that " +
        (entry ? "does not match " + list + " (the list was changed since)" : std::string("is damaged")) +
        " was left by a run that did not finish; the list is left as it is, and the journal moved to " +
        run::ShownFile(disk_, aside));
    return;
  }
  const std::uint64_t taken_back = length - entry->list_length;
  if (taken_back > 0) {
    run::StopOnError(console_, file_.CutTo(entry->list_length), Doing("cannot cut back the list"));
    run::StopOnError(console_, file_.Sync(), Doing("cannot put the list on the disk (sync)"));
  }
  run::StopOnError(console_, RemoveJournal(),
                   run::FileAction{disk_, journal_path_, "cannot remove the journal"});
  const std::uint64_t records = taken_back / shared::kRecordSize;
  const bool cut = taken_back % shared::kRecordSize != 0;
  console_.terminal().WriteNote("darudazo: " + list + ": took back " + std::to_string(records) +
                                (records == 1 ? " record" : " records") + (cut ? " and a cut one" : "") +
                                " of a run that did not finish (its journal " + journal +
                                " was left behind); this run adds them again");
}

void BbsList::WriteJournal() {
  const run::FileAction writing{disk_, journal_path_, "cannot write the journal"};
  // The list as it is now, at its end, where this run's records go.
  const std::uint64_t length =
      run::ValueOrStop(console_, file_.Length(), Doing("cannot find the length of the list"));
  shared::BbsListRecord last{};
  std::span<const unsigned char> last_record;
  if (length >= shared::kRecordSize && length % shared::kRecordSize == 0) {
    ReadRecordBefore(length, last);
    last_record = last;
  }
  const auto bytes = EncodeJournal(length, last_record);
  auto created = disk_.Open(journal_path_, platform::OpenMode::kCreateNewWrite);
  run::StopOnError(console_, created.status(), writing);
  auto written = disk_.Write(*created, std::as_bytes(std::span(bytes)));
  platform::Status status = written.ok() && *written < bytes.size()
                                ? platform::ShortWriteStatus(written.cause())
                                : written.status();
  // The first sync of a file made here puts its name on the disk too.
  if (status.ok()) {
    status = disk_.Sync(*created);
  }
  platform::Status closed = disk_.Close(*created);
  if (status.ok()) {
    status = closed;
  }
  if (!status.ok()) {
    // Nothing is appended without a whole journal; a piece of one would
    // only be moved aside by the next run.
    (void)disk_.Remove(journal_path_);
    run::StopOnError(console_, status, writing);
  }
  journal_written_ = true;
}

platform::Status BbsList::RemoveJournal() {
  platform::Status removed = disk_.Remove(journal_path_);
  if (!removed.ok()) {
    return removed;
  }
  journal_written_ = false;
  // Until the removal is on the disk, a crash would bring the journal back
  // and the next run would take back records of a run that finished.
  return disk_.SyncDirectoryOf(journal_path_);
}

void BbsList::Lock(const std::string& path) {
  if (run::ValueOrStop(console_, file_.Lock(platform::LockWait::kNoWait), Doing("cannot lock"))) {
    return;
  }
  // The holder is named where the host can tell; the wait is the same
  // without it.
  auto holder = file_.LockHolder();
  const std::string by = holder.ok() && *holder ? " (process " + std::to_string(**holder) + ")" : "";
  console_.terminal().WriteNote("darudazo: waiting for another run" + by + " to finish with " +
                                run::ShownFile(disk_, path));
  (void)run::ValueOrStop(console_, file_.Lock(platform::LockWait::kWait), Doing("cannot lock"));
}

void BbsList::Count() {
  // One pass over every record, which proves the whole list readable before
  // anything is added to it, and takes each record's phone number into the
  // index on the way. The record buffer keeps the last record, as a pass
  // record by record would leave it; a piece at the end shorter than a
  // record fails as error 100.
  std::uint64_t length =
      run::ValueOrStop(console_, file_.Length(), Doing("cannot find the length of the list"));
  std::size_t records = static_cast<std::size_t>(length / shared::kRecordSize);
  PhoneIndex index;
  // Room for the list and the nets that are usually added to it, so that
  // the table is allocated once.
  index.Reserve(records + records / 4 + 64);
  run::StopOnError(console_, file_.Seek(0), Doing("cannot read the list"));
  while (true) {
    std::span<const std::byte> block =
        run::ValueOrStop(console_, file_.ReadRecords(), Doing("cannot read the list"));
    if (block.empty()) {
      break;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t in_block = block.size() / shared::kRecordSize;
    index.AddFields(bytes + shared::kPhone.offset, in_block, shared::kRecordSize);
    record_count_ += static_cast<std::int64_t>(in_block);
    counted_ += in_block;
    // Copied now, before the next read reuses the block.
    std::copy_n(bytes + block.size() - shared::kRecordSize, shared::kRecordSize, record_buffer_.begin());
  }
  listed_phones_.emplace(std::move(index));
}

bool BbsList::IsListed(std::string_view phone) {
  // The number as the record would store it. A list never counted (it
  // could be neither opened nor created) holds no number.
  if (!listed_phones_) {
    return false;
  }
  return listed_phones_->Contains(
      phone.substr(0, shared::kPhone.capacity),
      [this](std::uint64_t record, std::span<unsigned char, PhoneIndex::kFieldSize> field) {
        // A record this run added is at hand; one of the count is read
        // again where the count found it.
        if (record >= counted_) {
          std::copy_n(added_phones_[record - counted_].begin(), field.size(), field.begin());
          return;
        }
        run::StopOnError(console_,
                         file_.ReadPart(record, shared::kPhone.offset, std::as_writable_bytes(field)),
                         Doing("cannot read the list"));
      });
}

void BbsList::ExpectPhoneNumbers(const std::vector<std::string_view>& phones) {
  if (!listed_phones_) {
    return;
  }
  // Each as IsListed asks about it.
  std::vector<std::string_view> as_asked;
  as_asked.reserve(phones.size());
  for (std::string_view phone : phones) {
    as_asked.push_back(phone.substr(0, shared::kPhone.capacity));
  }
  listed_phones_->ExpectQuestionsAbout(as_asked);
}

shared::NodeOutcome BbsList::Offer(const shared::NodeEntry& node) {
  // A stop signal takes effect before the next record, once the one before
  // is in the list and in the display lists.
  console_.StopOnStopSignal();
  std::string_view skip_line = SkipLineOf(node.kind);
  if (settings_.whole_net) {
    // Every node of the net is looked at: one not added says why, and
    // the scan goes on.
    if (!skip_line.empty()) {
      console_.WriteLine(skip_line);
      return shared::NodeOutcome::kSkipped;
    }
    if (!shared::HasPhoneNumber(node.phone_number)) {
      console_.WriteLine(kNoPhoneLine);
      return shared::NodeOutcome::kSkipped;
    }
  }
  // The phone number is tested before the kind, so that a hub, private,
  // held or down node whose number is listed already is a duplicate too.
  if (IsListed(node.phone_number)) {
    console_.WriteLine(kDuplicateLine);
    return shared::NodeOutcome::kAlreadyListed;
  }
  if (!skip_line.empty()) {
    console_.WriteLine(skip_line);
    return shared::NodeOutcome::kSkipped;
  }
  Append(node);
  return shared::NodeOutcome::kAdded;
}

void BbsList::Append(const shared::NodeEntry& node) {
  // Built in the one record buffer, so that it keeps the bytes it does not
  // set from the record before it, then collected.
  FillRecord(node, settings_, record_buffer_);
  const std::span<const std::byte> record = shared::AsBytes(record_buffer_);
  pending_.insert(pending_.end(), record.begin(), record.end());
  pending_flags_.push_back(ListingFlagsOf(node.flags_text));
  ++record_count_;
  if (listed_phones_) {
    listed_phones_->Add(record_buffer_);
    std::copy_n(record_buffer_.begin() + static_cast<std::ptrdiff_t>(shared::kPhone.offset),
                PhoneIndex::kFieldSize, added_phones_.emplace_back().begin());
  }
  if (pending_flags_.size() == kRecordsPerWrite) {
    WritePending();
  }
}

void BbsList::WritePending() {
  if (pending_flags_.empty()) {
    return;
  }
  if (!journal_written_ && !records_appended_) {
    WriteJournal();
  }
  // Taken out first: whatever happens from here on, they are written once.
  const std::vector<std::byte> records = std::move(pending_);
  const std::vector<shared::ListingFlags> flags = std::move(pending_flags_);
  pending_.clear();
  pending_flags_.clear();
  // The records go to the end of the list as the file is now, which under
  // the lock is record RecordCount.
  const std::uint64_t before =
      run::ValueOrStop(console_, file_.Length(), Doing("cannot find the length of the list"));
  platform::Status appended = file_.Append(records);
  if (!appended.ok()) {
    // The file was cut back to its last whole record: those that fit stay,
    // and the count is what the list holds now.
    auto after = file_.Length();
    const std::uint64_t now = after.ok() ? *after : before;
    const std::size_t kept =
        now > before ? static_cast<std::size_t>((now - before) / shared::kRecordSize) : 0;
    record_count_ = static_cast<std::int64_t>(now / shared::kRecordSize);
    records_appended_ = records_appended_ || kept > 0;
    HandOn(records, flags, kept);
    run::StopOnError(console_, appended, Doing("cannot append a record"));
  }
  records_appended_ = true;
  HandOn(records, flags, flags.size());
}

void BbsList::HandOn(const std::vector<std::byte>& records, const std::vector<shared::ListingFlags>& flags,
                     std::size_t count) {
  if (!records_written_) {
    return;
  }
  shared::BbsListRecord record;
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(record.data(), records.data() + i * shared::kRecordSize, shared::kRecordSize);
    records_written_(record, flags[i]);
  }
}

void BbsList::Finish() {
  WritePending();
  run::StopOnError(console_, file_.Sync(), Doing("cannot put the records on the disk (sync)"));
  // The records are on the disk: from here on they are the list's.
  if (journal_written_) {
    run::StopOnError(console_, RemoveJournal(),
                     run::FileAction{disk_, journal_path_, "cannot remove the journal"});
  }
  run::StopOnError(console_, file_.Close(), Doing("cannot close"));
}

void BbsList::KeepAfterStop() {
  // The stop has its own exit code already; the sync only keeps what was
  // appended. When the records cannot be put on the disk, the journal stays,
  // and the next run takes them back.
  if (!file_.is_open()) {
    return;
  }
  // What was collected and not written yet is written now, as far as it
  // can be.
  try {
    WritePending();
  } catch (const run::Stop&) {
  }
  if (records_appended_ && !file_.Sync().ok()) {
    return;
  }
  if (journal_written_) {
    (void)RemoveJournal();
  }
}

}  // namespace bbslist
