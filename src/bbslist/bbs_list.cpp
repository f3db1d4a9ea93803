#include "bbslist/bbs_list.h"

#include <algorithm>
#include <span>
#include <string>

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
  platform::Status opened = file_.Open(path);
  run::StopIfInterrupted(console_, opened);
  // Only a list that is missing is created: one that is there but will not
  // open (too many open files, a failing disk) is the user's only copy and
  // stays as it is.
  if (IsMissing(opened)) {
    platform::Status created = file_.Create(path);
    run::StopIfInterrupted(console_, created);
    if (created.ok()) {
      console_.WriteLine({"BBSLIST.BBS not available in directory, ", data_dir});
      console_.WriteLine("Creating new BBSLIST.BBS");
    } else if (created.error() == platform::kFileExists) {
      // Another run created it in the meantime: it is counted as found.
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
    const bool missing = IsMissing(opened) || opened.error() == platform::kFileExists;
    console_.terminal().WriteNote(run::FileProblemLine(
        Doing(missing ? "cannot create it" : "cannot open for reading and writing"), opened));
    run::FileErrorStop(console_.terminal(), platform::kFileNotOpen);
  }
  RefuseUnlessRegular();
  Lock(path);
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
  if (kind.Type == platform::FileType::kRegular) {
    return;
  }
  std::string_view what = kind.Type == platform::FileType::kFifo              ? "a FIFO"
                          : kind.Type == platform::FileType::kCharacterDevice ? "a device such as /dev/null"
                                                                              : "no plain file";
  console_.terminal().WriteNote("darudazo: " + run::ShownFile(disk_, path_) + ": not a regular file: it is " +
                                std::string(what) +
                                ", which keeps no record; the BBS list must be a plain file");
  run::FileErrorStop(console_.terminal(), platform::kAccessDenied);
}

void BbsList::Lock(const std::string& path) {
  if (run::ValueOrStop(console_, file_.Lock(platform::LockWait::kNoWait), Doing("cannot lock"))) {
    return;
  }
  console_.terminal().WriteNote("darudazo: waiting for another run to finish with " + path);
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
    // Copied now, before the next read reuses the block.
    std::copy_n(bytes + block.size() - shared::kRecordSize, shared::kRecordSize, record_buffer_.begin());
  }
  listed_phones_.emplace(std::move(index));
}

bool BbsList::IsListed(std::string_view phone) {
  // The number as the record would store it. A list never counted (it
  // could be neither opened nor created) holds no number.
  return listed_phones_ && listed_phones_->Contains(phone.substr(0, shared::kPhone.capacity));
}

shared::NodeOutcome BbsList::Offer(const shared::NodeEntry& node) {
  // A stop signal takes effect before the next record, once the one before
  // is in the list and in the display lists.
  console_.StopOnStopSignal();
  std::string_view skip_line = SkipLineOf(node.Kind);
  if (settings_.WholeNet) {
    // Every node of the net is looked at: one not added says why, and
    // the scan goes on.
    if (!skip_line.empty()) {
      console_.WriteLine(skip_line);
      return shared::NodeOutcome::kSkipped;
    }
    if (!shared::HasPhoneNumber(node.PhoneNumber)) {
      console_.WriteLine(kNoPhoneLine);
      return shared::NodeOutcome::kSkipped;
    }
  }
  // The phone number is tested before the kind, so that a hub, private,
  // held or down node whose number is listed already is a duplicate too.
  if (IsListed(node.PhoneNumber)) {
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
  FillRecord(node, settings_, record_buffer_);
  // The record goes to the end of the list as the file is now, which under
  // the lock is record RecordCount.
  run::StopOnError(console_, file_.Append(shared::AsBytes(record_buffer_)), Doing("cannot append a record"));
  ++record_count_;
  records_appended_ = true;
  if (listed_phones_) {
    listed_phones_->Add(record_buffer_);
  }
}

void BbsList::Finish() {
  run::StopOnError(console_, file_.Sync(), Doing("cannot put the records on the disk (sync)"));
  run::StopOnError(console_, file_.Close(), Doing("cannot close"));
}

void BbsList::KeepAfterStop() {
  // The stop has its own exit code already; the sync only keeps what was
  // appended.
  if (records_appended_ && file_.is_open()) {
    (void)file_.Sync();
  }
}

}  // namespace bbslist
