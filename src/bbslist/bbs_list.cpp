#include "bbslist/bbs_list.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "bbslist/list_journal.h"
#include "bbslist/node_admission.h"
#include "bbslist/record_fill.h"
#include "platform/disk/file_contents.h"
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
  // A list that the run waited for removed again (a run that created it and
  // stopped) is opened anew, or created, as it is found then.
  while (true) {
    platform::Status opened;
    bool missing = false;
    if (!OpenOrCreate(data_dir, opened, missing)) {
      StopNotOpen(data_dir, opened, missing);
    }
    RefuseUnlessRegular();
    if (Lock(path)) {
      break;
    }
    (void)file_.Close();
    created_ = false;
  }
  TakeBackUnfinishedRun();
  Count();
  // The records of one write, collected in room taken once.
  pending_.reserve(kRecordsPerWrite * shared::kRecordSize);

  if (record_count_ > 0) {
    console_.WriteLine(
        {std::to_string(record_count_), " different systems already listed in ", data_dir, "bbslist.bbs."});
  } else {
    console_.WriteLine("No systems are listed in BBSLIST.BBS");
  }
}

bool BbsList::OpenOrCreate(std::string_view data_dir, platform::Status& opened, bool& missing) {
  opened = file_.Open(path_);
  // Only a list that is missing is created: one that is there but will not
  // open (too many open files, a failing disk) is the user's only copy and
  // stays as it is.
  missing = IsMissing(opened);
  if (missing) {
    platform::Status created = file_.Create(path_);
    if (created.ok()) {
      created_ = true;
      console_.WriteLine({"BBSLIST.BBS not available in directory, ", data_dir});
      console_.WriteLine("Creating new BBSLIST.BBS");
    } else if (created.error() == platform::kFileExists) {
      // Another run created it in the meantime: it is counted as found.
      missing = false;
      opened = file_.Open(path_);
    } else {
      opened = created;
    }
  }
  return file_.is_open();
}

void BbsList::StopNotOpen(std::string_view data_dir, const platform::Status& opened, bool missing) {
  // A list that could be neither opened nor created ends the run where its
  // count begins, as a file that is not open; the line on the standard
  // error says why it did not open.
  std::string advice;
  if (missing && opened.error() == platform::kPathNotFound && !data_dir.empty()) {
    std::string_view directory = data_dir.substr(0, data_dir.size() - 1);  // without the backslash added
    advice = "; VARN names " + run::ShownFile(disk_, directory) +
             " as the data directory: make that directory, or set VARN to the Varnholt data directory, the "
             "one that holds config.bbs and bbslist.bbs";
  } else if (!missing && platform::IsPermissionDenied(opened)) {
    advice = "; the file is there but may not be written: make it writable (chmod u+w " +
             run::ShownFile(disk_, path_) + ")";
  }
  const bool create = missing || IsMissing(opened) || opened.error() == platform::kFileExists;
  console_.Note(run::FileProblemLine(
                    Doing(create ? "cannot create it" : "cannot open for reading and writing"), opened) +
                advice);
  run::FileErrorStop(console_.terminal(), platform::kFileNotOpen);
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
  console_.Note("darudazo: " + run::ShownFile(disk_, path_) + ": not a regular file: it is " +
                std::string(what) + ", which keeps no record; the BBS list must be a plain file");
  run::FileErrorStop(console_.terminal(), platform::kAccessDenied);
}

void BbsList::ReadRecordBefore(std::uint64_t end, shared::BbsListRecord& record) {
  run::StopOnError(console_, file_.Seek(end / shared::kRecordSize - 1), Doing("cannot read the list"));
  run::StopOnError(console_, file_.ReadNext(shared::AsWritableBytes(record)), Doing("cannot read the list"));
}

std::optional<std::vector<unsigned char>> BbsList::ReadJournal() {
  const run::FileAction reading{disk_, journal_path_, "cannot read the journal"};
  // Never through a link, and never waiting on a FIFO: the journal's name
  // holds a plain file this program wrote, or nothing.
  auto opened = disk_.Open(journal_path_, platform::OpenMode::kReadPlain);
  if (!opened.ok()) {
    if (IsMissing(opened.status())) {
      return std::nullopt;  // the run before finished
    }
    if (opened.error() == platform::kAccessDenied) {
      auto found = disk_.KindOf(journal_path_);
      const platform::FileKind kind = found.ok() ? *found : platform::FileKind{};
      if (found.ok() && (kind.symbolic_link || kind.type != platform::FileType::kRegular)) {
        const std::string_view what = kind.symbolic_link                                  ? "a symbolic link"
                                      : kind.type == platform::FileType::kFifo            ? "a FIFO"
                                      : kind.type == platform::FileType::kDirectory       ? "a directory"
                                      : kind.type == platform::FileType::kCharacterDevice ? "a device"
                                                                                          : "no plain file";
        console_.Note("darudazo: " + run::ShownFile(disk_, journal_path_) +
                      ": the name of the list's journal is taken by " + std::string(what) +
                      ", which the run neither reads nor replaces; nothing is changed until "
                      "it is removed");
        run::FileErrorStop(console_.terminal(), platform::kAccessDenied);
      }
    }
    run::StopOnError(console_, opened.status(), reading);
  }
  // One byte more than a journal holds tells a longer file from a journal.
  platform::Result<std::string> read = platform::ReadToEnd(disk_, *opened, kJournalSize + 1);
  if (!read.ok()) {
    (void)disk_.Close(*opened);
    run::StopOnError(console_, read.status(), reading);
  }
  run::StopOnError(console_, disk_.Close(*opened),
                   run::FileAction{disk_, journal_path_, "cannot close the journal"});
  const std::string& bytes = read.value();
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::optional<std::string> BbsList::MoveJournalAside() {
  const std::string directory(journal_path_.substr(0, journal_path_.size() - kJournalName.size()));
  // A journal kept aside is the sysop's to look at: it is never replaced,
  // and a name that cannot take it (a directory, a link) is passed over.
  for (int number = 0; number < kDamagedJournalNames; ++number) {
    const std::string aside = directory + NumberedDamagedJournalName(number);
    auto kind = disk_.KindOf(aside);
    if (!kind.ok() || kind.value().type != platform::FileType::kMissing || kind.value().symbolic_link) {
      continue;
    }
    if (!disk_.Rename(journal_path_, aside).ok()) {
      continue;
    }
    run::StopOnError(console_, disk_.SyncDirectoryOf(aside),
                     run::FileAction{disk_, aside, "cannot put the journal's new name on the disk (sync)"});
    return aside;
  }
  return std::nullopt;
}

void BbsList::TakeBackUnfinishedRun() {
  std::optional<std::vector<unsigned char>> bytes = ReadJournal();
  if (!bytes) {
    return;
  }
  const JournalKind kind = KindOfJournal(*bytes);
  if (kind == JournalKind::kUnfinished) {
    // A run stopped while it made its journal had appended nothing.
    run::StopOnError(console_, RemoveJournal(),
                     run::FileAction{disk_, journal_path_, "cannot remove the journal"});
    return;
  }
  const std::uint64_t length =
      run::ValueOrStop(console_, file_.Length(), Doing("cannot find the length of the list"));
  std::optional<JournalEntry> entry = DecodeJournal(*bytes);
  shared::BbsListRecord record_before{};
  std::span<const unsigned char> before;
  shared::BbsListRecord at_length{};
  std::span<const unsigned char> tail;
  if (entry && entry->list_length <= length) {
    if (entry->list_length > 0) {
      ReadRecordBefore(entry->list_length, record_before);
      before = record_before;
    }
    const auto tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - entry->list_length, shared::kRecordSize));
    if (tail_size > 0) {
      const std::uint64_t record = entry->list_length / shared::kRecordSize;
      run::StopOnError(console_,
                       file_.ReadPart(record, 0, shared::AsWritableBytes(at_length).first(tail_size)),
                       Doing("cannot read the list"));
      tail = std::span<const unsigned char>(at_length).first(tail_size);
    }
  }
  const std::string list = run::ShownFile(disk_, path_);
  const std::string journal = run::ShownFile(disk_, journal_path_);
  if (!entry || !JournalMatches(*entry, length, before, tail)) {
    // Cutting a list that is not the journal's might cut records that are
    // no run's: the sysop decides.
    const std::string why = kind == JournalKind::kOlder ? "was written by an earlier version of the program"
                            : entry ? "does not match " + list + " (the list was changed or put back since)"
                                    : std::string("is damaged");
    std::optional<std::string> aside = MoveJournalAside();
    if (!aside) {
      console_.Note("darudazo: " + journal + ": a journal that " + why +
                    " was left by a run that did not finish, and no name for journals kept "
                    "aside (badjourn.jnl, badjou01.jnl to badjou99.jnl) is free; the list is "
                    "left as it is, and nothing is changed until the journal is removed");
      run::FileErrorStop(console_.terminal(), platform::kAccessDenied);
    }
    console_.Note("darudazo: " + journal + ": a journal that " + why +
                  " was left by a run that did not finish; the list is left as it is, and the "
                  "journal moved to " +
                  run::ShownFile(disk_, *aside));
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
  console_.Note("darudazo: " + list + ": took back " + std::to_string(records) +
                (records == 1 ? " record" : " records") + (cut ? " and a cut one" : "") +
                " of a run that did not finish (its journal " + journal +
                " was left behind); this run adds them again");
}

void BbsList::WriteJournal(const shared::BbsListRecord& first_record) {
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
  const auto bytes = EncodeJournal(length, last_record, first_record);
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
  journal_length_ = length;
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

bool BbsList::Lock(const std::string& path) {
  if (run::ValueOrStop(console_, file_.Lock(platform::LockWait::kNoWait), Doing("cannot lock"))) {
    return true;
  }
  // The holder is named where the host can tell; the wait is the same
  // without it.
  auto holder = file_.LockHolder();
  const std::string by = holder.ok() && *holder ? " (process " + std::to_string(**holder) + ")" : "";
  console_.Note("darudazo: waiting for another run" + by + " to finish with " + run::ShownFile(disk_, path));
  (void)run::ValueOrStop(console_, file_.Lock(platform::LockWait::kWait), Doing("cannot lock"));
  // A run that created the list and stopped removes it again: what it
  // leaves open here is no list any more.
  const platform::FileKind kind = run::ValueOrStop(console_, file_.Kind(), Doing("cannot tell what it is"));
  return !kind.removed;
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

bool BbsList::IsListed(const shared::PhoneKey& phone) {
  // A list never counted (it could be neither opened nor created) holds no
  // number.
  if (!listed_phones_) {
    return false;
  }
  return listed_phones_->Contains(
      phone, [this](std::uint64_t record, std::span<unsigned char, shared::PhoneKey::kFieldSize> field) {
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

BbsList::Addition BbsList::Add(const shared::NodeEntry& node) {
  const Admission admission =
      Admit(node, settings_.scan_mode, [this](const shared::PhoneKey& phone) { return IsListed(phone); });
  if (admission.outcome != shared::NodeOutcome::kAdded) {
    console_.WriteLine(admission.line);
    return {admission.outcome, {}};
  }
  return {shared::NodeOutcome::kAdded, Append(node)};
}

shared::ListingFlags BbsList::Append(const shared::NodeEntry& node) {
  // Built in the one record buffer, so that it keeps the bytes it does not
  // set from the record before it, then collected.
  const shared::ListingFlags flags = FillRecord(node, settings_, record_buffer_);
  const std::span<const std::byte> record = shared::AsBytes(record_buffer_);
  pending_.insert(pending_.end(), record.begin(), record.end());
  ++record_count_;
  if (listed_phones_) {
    listed_phones_->Add(record_buffer_);
    std::copy_n(record_buffer_.begin() + static_cast<std::ptrdiff_t>(shared::kPhone.offset),
                shared::PhoneKey::kFieldSize, added_phones_.emplace_back().begin());
  }
  if (pending_.size() == kRecordsPerWrite * shared::kRecordSize) {
    WritePending();
  }
  return flags;
}

void BbsList::WritePending() {
  if (pending_.empty()) {
    return;
  }
  // The journal stays from the first write to the end of the run.
  if (!journal_written_) {
    shared::BbsListRecord first;
    std::memcpy(first.data(), pending_.data(), shared::kRecordSize);
    WriteJournal(first);
  }
  // The records go to the end of the list as the file is now, which under
  // the lock is record RecordCount; a write that the disk takes in part
  // keeps the whole records that fit, which a stop takes back.
  const platform::Status appended = file_.Append(pending_);
  pending_.clear();
  run::StopOnError(console_, appended, Doing("cannot append a record"));
}

void BbsList::Commit() {
  WritePending();
  const platform::Status synced = file_.Sync();
  if (!synced.ok()) {
    // A sync that failed may have lost what the disk took; asked again it
    // may report success all the same. The journal stays for the next run.
    sync_failed_ = true;
    run::StopOnError(console_, synced, Doing("cannot put the records on the disk (sync)"));
  }
  committed_ = true;
}

void BbsList::Finish() {
  if (!committed_) {
    Commit();
  }
  // The records are on the disk: from here on they are the list's.
  if (journal_written_) {
    run::StopOnError(console_, RemoveJournal(),
                     run::FileAction{disk_, journal_path_, "cannot remove the journal"});
  }
  run::StopOnError(console_, file_.Close(), Doing("cannot close"));
  if (record_count_ > kLargestCount && SystemsAdded() > 0) {
    console_.Note("darudazo: " + run::ShownFile(disk_, path_) + ": the list holds " +
                  std::to_string(record_count_) + " records now, more than the " +
                  std::to_string(kLargestCount) +
                  " that the BBS package counts; the records are kept, but the BBS may not "
                  "show those beyond that number");
  }
}

void BbsList::TakeBack() {
  if (!file_.is_open()) {
    return;
  }
  // What was collected and not written yet is never written now.
  pending_.clear();
  if (committed_) {
    // The records are on the disk already; the journal would only take
    // them back at the next run.
    if (journal_written_) {
      (void)RemoveJournal();
    }
  } else {
    CutBackAfterStop();
  }
  (void)file_.Close();
}

void BbsList::CutBackAfterStop() {
  const std::int64_t systems = SystemsAdded();
  if (systems == 0 && !created_ && !journal_written_) {
    return;
  }
  const std::string list = run::ShownFile(disk_, path_);
  const std::string systems_found =
      systems == 1 ? "the system it found" : "the " + std::to_string(systems) + " systems it found";
  const std::string found = systems_found + (systems == 1 ? " is not added" : " are not added");
  platform::Status status;
  std::string_view doing;
  if (created_) {
    // A list this run created is not left behind, empty or not.
    doing = "cannot remove the list it created";
    status = disk_.Remove(path_);
    if (status.ok()) {
      doing = "cannot put its removal on the disk (sync)";
      status = disk_.SyncDirectoryOf(path_);
    }
    if (status.ok() && journal_written_) {
      doing = "cannot remove the journal";
      status = RemoveJournal();
    }
    // A run stopped before it found any system says nothing more than its
    // stop: there was nothing to take back but the empty list.
    if (status.ok()) {
      if (systems > 0) {
        console_.terminal().WriteNote("darudazo: " + list + ": the run did not finish, so " + found +
                                      ": the list it created is removed again");
      }
      return;
    }
  } else if (journal_written_) {
    doing = "cannot cut back the list";
    status = file_.CutTo(journal_length_);
    if (status.ok() && !sync_failed_) {
      doing = "cannot put the list on the disk (sync)";
      status = file_.Sync();
    }
    if (status.ok() && !sync_failed_) {
      doing = "cannot remove the journal";
      status = RemoveJournal();
    }
  }
  if (status.ok() && !sync_failed_) {
    console_.terminal().WriteNote("darudazo: " + list + ": the run did not finish, so " + found +
                                  ": the list is as it was before the run");
    return;
  }
  const std::string why = sync_failed_ && status.ok()
                              ? "the disk failed to keep what it was given"
                              : std::string(doing) + ": " + platform::CauseText(status);
  if (!journal_written_) {
    // Nothing of the run was written, so there is nothing for a journal to
    // take back: all that may stay is the empty list this run created.
    console_.terminal().WriteNote("darudazo: " + list + ": the run did not finish" +
                                  (systems > 0 ? ", so " + found : std::string()) +
                                  "; the empty list it created may stay (" + why + ")");
    return;
  }
  console_.terminal().WriteNote("darudazo: " + list + ": the run did not finish, and " + systems_found +
                                " could not be taken back for good (" + why + "); the journal " +
                                run::ShownFile(disk_, journal_path_) + " stays, and the next run takes " +
                                (systems == 1 ? "it" : "them") + " back");
}

}  // namespace bbslist
