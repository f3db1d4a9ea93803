#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/disk/text_writer.h"
#include "platform/result.h"

namespace platform {

// How a ReplacingFile writes the new file.
enum class ReplacingWay {
  // The standard output, a device or a FIFO: written as it comes, as a
  // stream is; there is nothing to replace.
  kStream,
  // Under a temporary name beside the file (temporary_names.h), put in the
  // old file's place by one rename at the commit.
  kRename,
  // Kept in memory and written over the old file at the end, through the
  // descriptor opened at the start: for a file that a rename cannot replace
  // without losing something.
  kInPlace,
};

// Why a file is written in place rather than replaced by a rename.
enum class InPlaceReason {
  kNone,
  kSymbolicLink,   // the name is a symbolic link, which stays as it was made
  kHardLinks,      // the file has more names, which are all to show the new bytes
  kNoRename,       // the directory does not let this process replace the file
  kNoTemporary,    // no temporary could be made beside it (the cause says why)
  kAttributes,     // its ACL or extended attributes cannot be given to a new file
  kUnknown,        // what the file is could not be told (the cause says why)
  kRenameRefused,  // the rename at the commit was refused (the cause says why)
};

// Who puts the new name of a file replaced by a rename on stable storage.
enum class NameSync {
  kNow,       // the commit syncs the directory right after the rename
  kByCaller,  // the caller does (Disk::SyncDirectoryOf), once for all the
              // files it replaces in one directory
};

// What took a temporary name that was passed over.
enum class TakenBy {
  kAnotherUsersFile,
  kLink,
  kTheFileItself,  // the file to be replaced is named so itself
  kNoPlainFile,    // a directory, a FIFO, a device; or a file that would not go
};

struct PassedOver {
  std::string name;
  TakenBy taken_by;
};

// A file replaced whole, or not at all, in the manner of ccache's
// AtomicFile: the new bytes are written aside, and the commit puts them in
// the old file's place; a replacement that is not committed (destroyed, or
// abandoned) leaves the old file as it was and takes its temporary away.
//
// Where a rename would lose something (a link, a second hard link, an ACL
// that cannot be carried over, a directory that lets no names be made or,
// sticky, does not let this file be replaced), the file is written over in
// place: opened once at the start, so that whatever the name comes to lead
// to later is never written, and written at Complete from the bytes held
// until then. The replacement by rename carries the old file's owner (as
// far as the process may), mode, ACL and extended attributes.
class ReplacingFile {
 public:
  explicit ReplacingFile(Disk& disk);
  ~ReplacingFile();  // abandons a replacement that was not committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Starts the replacement of `path` ("" is the standard output). The names
  // in `in_use`, temporaries of other replacements under way, are not taken
  // for this one's. A failure is the error of the file that could not be
  // opened or created (a directory, a read-only file, a link of another
  // user, a directory where no file can be made...), and nothing is
  // changed then; a call that a break or a stop signal ended fails with
  // the host's EINTR, and is never taken for a reason to write in place.
  Status Open(const std::string& path, std::span<const std::string> in_use = {});
  // A short write (disk full) is error 101.
  Status Write(std::string_view bytes);
  // The new bytes whole on stable storage: under the temporary name,
  // synced; in place, written over the old ones and synced, and when that
  // fails the old bytes are put back as far as the disk lets them. A stream
  // is synced and closed.
  Status Complete();
  // The new file in the old one's place (Complete first, when it was not
  // called): the rename and, unless `name_sync` leaves it to the caller,
  // the sync of the directory. Where the rename is refused, the bytes are
  // written over the old file in place instead. Whether a rename was made,
  // and its directory is the caller's to sync, renamed() tells.
  Status Commit(NameSync name_sync = NameSync::kNow);
  // Without a commit: the temporary removed, the old bytes back in a file
  // written over in place, a file that this replacement created removed
  // again. Failures are passed over: the old file is what stays.
  void Abandon();

  // From Open until Commit or Abandon.
  bool is_open() const { return stage_ == Stage::kOpen || stage_ == Stage::kComplete; }
  ReplacingWay way() const { return way_; }
  const std::string& path() const { return path_; }
  // The name the new bytes are written under; empty unless by rename.
  const std::string& temporary() const { return temporary_; }
  // True once Commit has put the new file in place by a rename.
  bool renamed() const { return renamed_; }
  // Why in place, and the failure behind the reason where there is one.
  InPlaceReason in_place_reason() const { return reason_; }
  const Status& in_place_cause() const { return cause_; }
  // The temporary names that Open passed over, in order.
  const std::vector<PassedOver>& passed_over() const { return passed_over_; }

 private:
  enum class Stage { kClosed, kOpen, kComplete, kCommitted };

  // Open, but for the old file's descriptor, which Open closes again
  // when it fails.
  Status Start(const std::string& path, std::span<const std::string> in_use);
  Status OpenStream();
  // Goes on in place for `reason`: the old file opened for it, or a new
  // file made where there was none.
  Status GoInPlace(InPlaceReason reason, Status cause = {});
  // Creates the temporary under the first name that serves; a left-over
  // temporary of this user's that nobody else uses goes.
  Status MakeTemporary(std::span<const std::string> in_use);
  // True when the temporary `name` of this user's is one that a run left
  // behind: no run holds its lock.
  bool LeftBehind(const std::string& name);
  // Writes `bytes` over the old file where it stands and syncs it; what was
  // there is kept in old_bytes_ to be put back.
  Status WriteOver(std::string_view bytes);
  // Commit's way round a rename that was `refused`: the temporary's bytes
  // written in place.
  Status WriteOverForRename(Status refused);
  // Puts the old bytes back over the file written in place.
  void PutBack();
  void CloseOld();

  Disk& disk_;
  Stage stage_ = Stage::kClosed;
  ReplacingWay way_ = ReplacingWay::kStream;
  std::string path_;
  // The temporary or the stream.
  TextWriter writer_;
  std::string temporary_;
  // The old file, opened at the start: copied from for the replacement,
  // written over in place.
  std::optional<FileHandle> old_;
  // In place: the new bytes until Complete writes them.
  std::string content_;
  // In place, once written over: the bytes that were there.
  std::optional<std::string> old_bytes_;
  // True when the file written in place was made by this replacement.
  bool created_ = false;
  bool renamed_ = false;
  InPlaceReason reason_ = InPlaceReason::kNone;
  Status cause_;
  std::vector<PassedOver> passed_over_;
};

// True when the two names are one file: the same existing file, or, for
// names not there yet, names that one file would take (letter case, "."
// and ".."). Names that cannot be told apart count as one.
bool NameOneFile(Disk& disk, std::string_view name, std::string_view other);

// True when the two names lie in one directory as their host paths spell
// it, so that one sync of it puts both names on stable storage. Two
// spellings of one directory ("lists" and "lists/.", or a ".." anywhere)
// count as two: each is synced.
bool InOneDirectory(Disk& disk, std::string_view name, std::string_view other);

}  // namespace platform
