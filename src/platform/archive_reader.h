#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_source.h"
#include "platform/disk.h"
#include "platform/result.h"

struct archive;

namespace platform {

// What opening a file as an archive came to.
enum class ArchiveOutcome {
  kMemberSelected,  // a member was chosen: Read gives its bytes
  kNotAnArchive,    // plain bytes, neither an archive nor compressed: the
                    // file is to be read as it is (Read gives its bytes too,
                    // for a stream, which cannot be opened again)
  kUnreadable,      // an archive that cannot be read here: a format the
                    // library does not know (ARC, ARJ), an encrypted member
                    // or one packed by a method it does not know
  kDamaged,         // an archive whose headers or first data are broken or
                    // cut short
  kNoMember,        // no member has the name wanted, and the archive holds
                    // not just one
  kDiskError,       // the file could not be opened or read
};

// The outcome of ArchiveReader::Open, with what a message about it needs.
struct ArchiveOpening {
  ArchiveOutcome Outcome = ArchiveOutcome::kMemberSelected;
  // kDiskError: the DOS error number (kInterrupted when a break ended a
  // wait for the standard input or a pipe) and its cause, as the disk gave
  // them.
  ErrorNumber Error = kNoError;
  Cause ErrorCause = Cause::kNone;
  std::string Reason;      // kUnreadable, kDamaged: the library's words
  std::string WantedName;  // the member asked for
  // kNoMember: the names of the first members the archive holds, how many
  // it holds in all, and whether its one member could not be taken because
  // a stream cannot be read a second time.
  std::vector<std::string> MemberNames;
  std::size_t MemberCount = 0;
  bool OneMemberOfAStream = false;

  bool ok() const { return Outcome == ArchiveOutcome::kMemberSelected; }
  // What became of the file, for a line about it: "not an archive",
  // "damaged archive: Truncated ZIP file header", "no member named
  // NODELIST.352 (it holds README.TXT, NODES.TXT)", "error 5 (Permission
  // denied)"; empty when a member was chosen.
  std::string Description() const;
};

// The most member names an opening keeps for its message.
inline constexpr std::size_t kMemberNamesKept = 5;

// One member of an archive file, read in sequence straight from the disk:
// through a buffer of one block, with no copy of the member anywhere, so
// that the memory it takes does not grow with the member. Zip, 7z, LHA,
// RAR, tar, cpio, cab, ISO 9660 and more are read, each also compressed as
// a whole (gzip, bzip2, xz, lzma, lzip, compress, lz4, zstd), and a lone
// compressed stream, such as a gzip file, as an archive of one member. A
// file without positions (the standard input, a pipe) is read in one pass,
// so a format that needs to look at the end of the file cannot be read from
// it. A member's name is compared ignoring the case of ASCII letters.
class ArchiveReader final : public ByteSource {
 public:
  explicit ArchiveReader(Disk& disk);
  ~ArchiveReader() override;  // closes the file, ignoring errors
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the file at `path` (a DOS path; empty for the standard input) and
  // chooses its member named `wanted_member`, else its only member. The
  // reader stays open for reading when the outcome is kMemberSelected or
  // kNotAnArchive; otherwise the file is closed again.
  ArchiveOpening Open(std::string_view path, std::string_view wanted_member);
  // The member's next bytes; 0 at its end. Member data that is damaged or
  // cut short is error 100 (cause kDamagedArchive), a failure of the disk
  // its own error with its cause, and the reader answers with the same
  // error from then on. A closed reader answers 103.
  Result<std::size_t> Read(std::span<std::byte> buffer) override;
  Status Close();

  bool is_open() const { return archive_ != nullptr; }
  // The member's name as the archive holds it; empty for plain bytes.
  const std::string& member_name() const { return member_name_; }
  // The archive's format in short, for a line about it: "ZIP", "7Z", "LHA",
  // "GZIP" for a lone gzip stream, "TAR+GZIP"; empty for plain bytes.
  const std::string& format_name() const { return format_name_; }

 private:
  // What fetching the member's next bytes from the library came to.
  enum class Fetched { kBytes, kEnd, kFailed, kUnreadable };

  // Starts a pass over the file from its first byte, in a new library
  // object; false when the library or the disk fails at once.
  bool StartPass();
  // Runs until a member is chosen or the opening fails; fills `opening`.
  void ChooseMember(std::string_view wanted_member, ArchiveOpening& opening);
  // Moves the new pass on to its first member that is a file.
  bool SkipToFirstFile();
  // The outcome of a failure of the library, with its reason.
  void Fail(ArchiveOutcome outcome, ArchiveOpening& opening);
  // Takes the member's next block from the library.
  Fetched Fetch();
  // Ends the pass and closes the file; what closing the file came to.
  Status Release();

  // What the library's callbacks do with the file: read the next block
  // into block_ (as much as fills it, short only at the end), skip up to
  // `request` bytes, move to a position as lseek would; a failure of the
  // disk is kept in disk_error_.
  Result<std::size_t> ReadFileBlock();
  std::int64_t SkipInFile(std::int64_t request);
  std::int64_t SeekInFile(std::int64_t offset, int whence);
  friend struct ArchiveCallbacks;

  Disk& disk_;
  std::optional<FileHandle> handle_;
  // The file has positions: the library may seek in it, and a second pass
  // can start at its first byte.
  bool seekable_ = false;
  std::uint64_t size_ = 0;      // the file's length, when it has positions
  std::uint64_t position_ = 0;  // where the next read of the file starts
  // The first failure of the disk in this opening: the library may get
  // over a failed seek by reading another way, but the file is then not
  // read as it is.
  Status disk_error_;
  std::vector<std::byte> block_;  // the file's bytes, one block at a time
  struct archive* archive_ = nullptr;
  // The member's bytes that the library has handed out and Read has not
  // yet passed on, and where they belong in the member.
  const std::byte* pending_ = nullptr;
  std::size_t pending_size_ = 0;
  std::uint64_t pending_offset_ = 0;
  std::uint64_t member_offset_ = 0;  // how much of the member Read passed on
  bool member_ended_ = false;
  Status read_error_;
  std::string member_name_;
  std::string format_name_;
};

}  // namespace platform
