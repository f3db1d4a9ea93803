#include "platform/disk/replacing_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/ascii.h"
#include "platform/disk/file_contents.h"
#include "platform/disk/temporary_names.h"

namespace platform {

namespace {

// The bytes of the open file from its start.
Result<std::string> ReadWhole(Disk& disk, FileHandle file) {
  Status sought = disk.Seek(file, 0);
  if (!sought.ok()) {
    return sought;
  }
  return ReadToEnd(disk, file);
}

// Writes `bytes` over the file from its start, cuts it to their length and
// syncs it.
Status WriteFromStart(Disk& disk, FileHandle file, std::string_view bytes) {
  Status status = disk.Seek(file, 0);
  if (status.ok() && !bytes.empty()) {
    auto written = disk.Write(file, AsBytes(bytes));
    status = !written.ok()             ? written.status()
             : *written < bytes.size() ? ShortWriteStatus(written.cause())
                                       : Status();
  }
  if (status.ok()) {
    status = disk.Truncate(file, bytes.size());
  }
  if (status.ok()) {
    status = disk.Sync(file);
  }
  return status;
}

bool Interrupted(const Status& status) { return status.host_errno() == EINTR; }

}  // namespace

bool NameOneFile(Disk& disk, std::string_view name, std::string_view other) {
  if (name.empty() || other.empty()) {
    return false;
  }
  auto same = disk.SameFile(name, other);
  if (!same.ok() || *same) {
    return true;
  }
  // Names not there yet: one file once the first is created, as a name is
  // found again in any letter case, through "." and "..".
  auto normal = [&disk](std::string_view path) {
    return LowerAscii(std::filesystem::path(disk.HostPath(path)).lexically_normal().string());
  };
  return normal(name) == normal(other);
}

bool InOneDirectory(Disk& disk, std::string_view name, std::string_view other) {
  if (name.empty() || other.empty()) {
    return false;
  }
  // As spelled, "." and ".." too: a ".." after a symbolic link leads
  // elsewhere than the name before the link.
  auto directory = [&disk](std::string_view path) {
    return std::filesystem::path(disk.HostPath(path)).parent_path();
  };
  return directory(name) == directory(other);
}

ReplacingFile::ReplacingFile(Disk& disk) : disk_(disk), writer_(disk) {}

ReplacingFile::~ReplacingFile() { Abandon(); }

Status ReplacingFile::Open(const std::string& path, std::span<const std::string> in_use) {
  Abandon();
  Status opened = Start(path, in_use);
  if (!opened.ok()) {
    CloseOld();
  }
  return opened;
}

Status ReplacingFile::Start(const std::string& path, std::span<const std::string> in_use) {
  way_ = ReplacingWay::kStream;
  path_ = path;
  temporary_.clear();
  renamed_ = false;
  content_.clear();
  old_bytes_.reset();
  created_ = false;
  reason_ = InPlaceReason::kNone;
  cause_ = Status();
  passed_over_.clear();
  if (path.empty()) {
    return OpenStream();
  }
  auto kind = disk_.KindOf(path);
  if (!kind.ok()) {
    return kind.status();
  }
  const bool exists = kind.value().type == FileType::kRegular;
  if (!exists && kind.value().type != FileType::kMissing) {
    // Not a plain file: a FIFO or a device is written as a stream, as it
    // always was, and a directory fails to open as a file.
    return OpenStream();
  }
  if (exists || kind.value().symbolic_link) {
    // Opened now, once: written through this descriptor in place, never
    // through whatever the name leads to later.
    auto old = disk_.Open(path, OpenMode::kWriteInPlace);
    if (!old.ok()) {
      return old.status();
    }
    old_ = *old;
  }
  if (kind.value().symbolic_link) {
    return GoInPlace(InPlaceReason::kSymbolicLink);
  }
  if (exists) {
    auto opened = disk_.KindOfOpen(*old_);
    if (!opened.ok()) {
      return Interrupted(opened.status()) ? opened.status()
                                          : GoInPlace(InPlaceReason::kUnknown, opened.status());
    }
    if (opened.value().more_names) {
      return GoInPlace(InPlaceReason::kHardLinks);
    }
  }
  auto may_replace = disk_.MayReplace(path);
  if (!may_replace.ok()) {
    return Interrupted(may_replace.status()) ? may_replace.status()
                                             : GoInPlace(InPlaceReason::kUnknown, may_replace.status());
  }
  if (!*may_replace) {
    return GoInPlace(InPlaceReason::kNoRename);
  }
  Status made = MakeTemporary(in_use);
  if (!made.ok()) {
    return Interrupted(made) ? made : GoInPlace(InPlaceReason::kNoTemporary, made);
  }
  if (old_) {
    Status copied = writer_.CopyAttributesFrom(*old_);
    if (!copied.ok()) {
      (void)writer_.Close();
      (void)disk_.Remove(temporary_);
      temporary_.clear();
      return Interrupted(copied) ? copied : GoInPlace(InPlaceReason::kAttributes, copied);
    }
  }
  way_ = ReplacingWay::kRename;
  stage_ = Stage::kOpen;
  return {};
}

Status ReplacingFile::OpenStream() {
  Status created = writer_.Create(path_);
  if (created.ok()) {
    way_ = ReplacingWay::kStream;
    stage_ = Stage::kOpen;
  }
  return created;
}

Status ReplacingFile::GoInPlace(InPlaceReason reason, Status cause) {
  if (!old_) {
    // Nothing there yet: the file is made now, as a name of its own.
    auto made = disk_.Open(path_, OpenMode::kWriteInPlace);
    if (!made.ok()) {
      return made.status();
    }
    old_ = *made;
    created_ = true;
  }
  way_ = ReplacingWay::kInPlace;
  reason_ = reason;
  cause_ = cause;
  stage_ = Stage::kOpen;
  return {};
}

Status ReplacingFile::MakeTemporary(std::span<const std::string> in_use) {
  for (const std::string& name : TemporaryNamesOf(path_)) {
    if (std::any_of(in_use.begin(), in_use.end(),
                    [&](const std::string& used) { return NameOneFile(disk_, name, used); })) {
      continue;
    }
    if (NameOneFile(disk_, name, path_)) {
      passed_over_.push_back({name, TakenBy::kTheFileItself});
      continue;
    }
    Status created = writer_.CreateTemporary(name);
    if (created.error() == kFileExists) {
      // Taken: by a temporary that a run of this user's left behind, which
      // goes; by one that a run writes now, or by something of someone
      // else's, which stay.
      auto kind = disk_.KindOf(name);
      auto owned = disk_.OwnedByThisUser(name);
      if (!kind.ok() || !owned.ok()) {
        return kind.ok() ? owned.status() : kind.status();
      }
      if (kind.value().symbolic_link || !*owned || kind.value().type != FileType::kRegular) {
        passed_over_.push_back({name, kind.value().symbolic_link ? TakenBy::kLink
                                      : !*owned                  ? TakenBy::kAnotherUsersFile
                                                                 : TakenBy::kNoPlainFile});
        continue;
      }
      if (!LeftBehind(name)) {
        continue;  // another run's, under way: it needs no word
      }
      created = disk_.Remove(name);
      if (created.ok()) {
        created = writer_.CreateTemporary(name);
      }
      if (created.error() == kFileExists || created.error() == kAccessDenied) {
        passed_over_.push_back({name, TakenBy::kNoPlainFile});
        continue;
      }
    }
    if (!created.ok()) {
      return created;
    }
    // Held while it is written, so that a run beside this one does not
    // take it for one left behind. A file system without locks leaves
    // runs side by side as they were without them.
    (void)writer_.TryLock();
    temporary_ = name;
    return {};
  }
  return Status(kFileExists, Cause::kNone);
}

bool ReplacingFile::LeftBehind(const std::string& name) {
  // Opened as a plain file under its own name: no link or FIFO put there
  // since it was looked at is followed or waited on. What cannot be opened
  // or locked is not known to be left behind.
  auto opened = disk_.Open(name, OpenMode::kReadPlain);
  if (!opened.ok()) {
    return false;
  }
  auto locked = disk_.Lock(*opened, LockMode::kExclusive, LockWait::kNoWait);
  (void)disk_.Close(*opened);
  return locked.ok() && *locked;
}

Status ReplacingFile::Write(std::string_view bytes) {
  if (stage_ != Stage::kOpen) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  if (way_ == ReplacingWay::kInPlace) {
    content_.append(bytes);
    return {};
  }
  return writer_.Write(bytes);
}

Status ReplacingFile::Complete() {
  if (stage_ != Stage::kOpen) {
    return stage_ == Stage::kComplete ? Status() : Status(kFileNotOpen, Cause::kNotOpen);
  }
  if (way_ == ReplacingWay::kInPlace) {
    Status written = WriteOver(content_);
    if (!written.ok()) {
      return written;
    }
    content_.clear();
    content_.shrink_to_fit();
  } else {
    // Synced before it is put in place, so that the file that takes the old
    // one's place is whole on disk. A temporary stays open, and locked,
    // until it is renamed: a run that starts meanwhile must not take it for
    // one left behind.
    Status synced = writer_.Sync();
    if (!synced.ok()) {
      return synced;
    }
    if (way_ == ReplacingWay::kStream) {
      Status closed = writer_.Close();
      if (!closed.ok()) {
        return closed;
      }
    }
  }
  stage_ = Stage::kComplete;
  return {};
}

Status ReplacingFile::WriteOver(std::string_view bytes) {
  auto old_bytes = ReadWhole(disk_, *old_);
  if (!old_bytes.ok()) {
    return old_bytes.status();
  }
  old_bytes_ = std::move(old_bytes).value();
  Status written = WriteFromStart(disk_, *old_, bytes);
  if (!written.ok()) {
    PutBack();
  }
  return written;
}

void ReplacingFile::PutBack() {
  if (old_ && old_bytes_) {
    (void)WriteFromStart(disk_, *old_, *old_bytes_);
  }
  old_bytes_.reset();
}

Status ReplacingFile::Commit(NameSync name_sync) {
  Status completed = Complete();
  if (!completed.ok()) {
    return completed;
  }
  Status status;
  if (way_ == ReplacingWay::kRename) {
    Status renamed = disk_.Rename(temporary_, path_);
    Status closed = writer_.Close();
    if (renamed.ok()) {
      temporary_.clear();
      renamed_ = true;
      Status synced = name_sync == NameSync::kNow ? disk_.SyncDirectoryOf(path_) : Status();
      status = closed.ok() ? synced : closed;
    } else {
      status = WriteOverForRename(renamed);
      if (!status.ok()) {
        return status;
      }
    }
  }
  stage_ = Stage::kCommitted;
  old_bytes_.reset();
  CloseOld();
  return status;
}

Status ReplacingFile::WriteOverForRename(Status refused) {
  // Refused after all (someone else's file put there meanwhile, a
  // directory made read-only): the bytes go over the old file through the
  // descriptor of the start, or into a file of their own where there was
  // none.
  auto written = disk_.Open(temporary_, OpenMode::kReadPlain);
  if (!written.ok()) {
    return refused;
  }
  auto bytes = ReadWhole(disk_, *written);
  (void)disk_.Close(*written);
  if (!bytes.ok()) {
    return refused;
  }
  if (!old_) {
    auto made = disk_.Open(path_, OpenMode::kWriteInPlace);
    if (!made.ok()) {
      return refused;
    }
    old_ = *made;
    created_ = true;
  }
  way_ = ReplacingWay::kInPlace;
  reason_ = InPlaceReason::kRenameRefused;
  cause_ = refused;
  // The temporary's bytes are held now: it goes whether or not they can be
  // written over the old file, which stays as it was when they cannot.
  Status over = WriteOver(*bytes);
  (void)disk_.Remove(temporary_);
  temporary_.clear();
  return over;
}

void ReplacingFile::Abandon() {
  if (is_open()) {
    switch (way_) {
      case ReplacingWay::kStream:
        break;
      case ReplacingWay::kRename:
        if (writer_.is_open()) {
          (void)writer_.Close();
        }
        (void)disk_.Remove(temporary_);
        temporary_.clear();
        break;
      case ReplacingWay::kInPlace:
        PutBack();
        break;
    }
    if (created_) {
      (void)disk_.Remove(path_);
    }
  }
  if (writer_.is_open()) {
    (void)writer_.Close();
  }
  CloseOld();
  content_.clear();
  stage_ = Stage::kClosed;
}

void ReplacingFile::CloseOld() {
  if (old_) {
    (void)disk_.Close(*old_);
    old_.reset();
  }
}

}  // namespace platform
