#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/unpack_abi.h"
#include "platform/archive/unpack_library.h"
#include "platform/disk/byte_source.h"
#include "platform/disk/disk.h"
#include "platform/result.h"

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
  kNoPlugin,        // the plugin that reads archives cannot be loaded, so
                    // that no file can be looked into: the file is not
                    // opened
  kDamaged,         // an archive whose headers or first data are broken or
                    // cut short
  kNoMember,        // no member has the name wanted, and the archive holds
                    // not just one
  kDiskError,       // the file could not be opened or read
};

// The outcome of ArchiveReader::Open, with what a message about it needs.
struct ArchiveOpening {
  ArchiveOutcome outcome = ArchiveOutcome::kMemberSelected;
  // kDiskError: the DOS error number and its cause (EINTR when a break
  // ended a wait for the standard input or a pipe), as the disk gave them.
  ErrorNumber error = kNoError;
  Cause error_cause = Cause::kNone;
  std::string reason;       // kUnreadable, kDamaged: the library's words;
                            // kNoPlugin: the places looked in and why each
                            // failed
  std::string wanted_name;  // the member asked for
  // kNoMember: the names of the first members the archive holds, how many
  // it holds in all, and whether its one member could not be taken because
  // a stream cannot be read a second time.
  std::vector<std::string> member_names;
  std::size_t member_count = 0;
  bool one_member_of_a_stream = false;

  bool ok() const { return outcome == ArchiveOutcome::kMemberSelected; }
  // What became of the file, for a line about it: "not an archive",
  // "damaged archive: Truncated ZIP file header", "darudazo-unpack.so,
  // which reads archives, cannot be loaded: ...", "no member named
  // NODELIST.352 (it holds README.TXT, NODES.TXT)", "error 5 (Permission
  // denied)"; empty when a member was chosen.
  std::string Description() const;
};

// The most member names an opening keeps for its message.
inline constexpr std::size_t kMemberNamesKept = kDarudazoUnpackNamesKept;

// One member of an archive file, read in sequence straight from the disk:
// through a buffer of one block, with no copy of the member anywhere, so
// that the memory it takes does not grow with the member. Zip, 7z, LHA,
// RAR, tar, cpio, cab, ISO 9660 and more are read, each also compressed as
// a whole (gzip, bzip2, xz, lzma, lzip, compress, lz4, zstd), and a lone
// compressed stream, such as a gzip file, as an archive of one member. A
// file without positions (the standard input, a pipe) is read in one pass,
// so a format that needs to look at the end of the file cannot be read from
// it. A member's name is compared ignoring the case of ASCII letters.
//
// The archives are read by libarchive in the plugin darudazo-unpack.so
// (unpack_library.h), which the first Open loads: a run that opens no
// archive loads neither. Every byte of the file comes through the disk.
class ArchiveReader final : public ByteSource {
 public:
  explicit ArchiveReader(Disk& disk);
  // Reads through `library`, loaded otherwise than the program's own (for
  // tests: a plugin elsewhere, or one that could not be loaded).
  ArchiveReader(Disk& disk, const UnpackLibrary& library);
  ~ArchiveReader() override;  // closes the file, ignoring errors
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the file at `path` (a DOS path; empty for the standard input) and
  // chooses its member named `wanted_member`, else its only member. The
  // reader stays open for reading when the outcome is kMemberSelected or
  // kNotAnArchive; otherwise the file is closed again.
  ArchiveOpening Open(std::string_view path, std::string_view wanted_member);
  // The member's next bytes; 0 at its end, once every check value of the
  // member (its CRC, a gzip file's check after it) has been found right.
  // Member data that is damaged or cut short, or that fails its check, is
  // error 100 (cause kDamagedArchive, the library's words in
  // failure_reason), a failure of the disk its own error with its cause,
  // and the reader answers with the same error from then on. A closed
  // reader answers 103.
  Result<std::size_t> Read(std::span<std::byte> buffer) override;
  // Reads the rest of the member, and lets it go, so that its check values,
  // which come at its end, are verified: ok when the whole member is sound,
  // else the error Read gives. What is read of a member that a reader of its
  // text leaves early (at the end of the part it needs, or at a Ctrl-Z)
  // stands only once this is ok.
  Status ReadToEnd();
  Status Close();

  bool is_open() const { return archive_ != nullptr; }
  // The member's name as the archive holds it; empty for plain bytes.
  const std::string& member_name() const { return member_name_; }
  // The archive's format in short, for a line about it: "ZIP", "7Z", "LHA",
  // "GZIP" for a lone gzip stream, "TAR+GZIP"; empty for plain bytes.
  const std::string& format_name() const { return format_name_; }
  // After a read that found the member damaged: the library's words for
  // what is wrong ("ZIP bad CRC: 0x... should be 0x...", "gzip stream:
  // incorrect data check"); empty otherwise.
  const std::string& failure_reason() const { return failure_reason_; }

 private:
  // Opens the archive in the plugin and chooses its member; fills `opening`.
  void OpenInLibrary(std::string_view wanted_member, ArchiveOpening& opening);
  // The outcome of the plugin's failure `code`, with its reason.
  void Fail(std::int32_t code, ArchiveOpening& opening);
  // Ends the reading and closes the file; what closing the file came to.
  Status Release();

  // What the plugin's source does with the file: tell its length (or that
  // it has none), read the next block into block_ (as much as fills it,
  // short only at the end), skip up to `request` bytes, move to a position
  // as lseek would. A failure of the disk is kept in disk_error_.
  std::int64_t FileSize();
  Result<std::size_t> ReadFileBlock();
  std::int64_t SkipInFile(std::int64_t request);
  std::int64_t SeekInFile(std::int64_t offset, int whence);
  friend struct ArchiveSourceCalls;

  Disk& disk_;
  // The plugin; looked for at the first Open unless given.
  const UnpackLibrary* library_ = nullptr;
  bool has_path_ = false;
  std::optional<FileHandle> handle_;
  std::uint64_t size_ = 0;      // the file's length, when it has positions
  std::uint64_t position_ = 0;  // where the next read of the file starts
  // The first failure of the disk in this opening: the library may get
  // over a failed seek by reading another way, but the file is then not
  // read as it is.
  Status disk_error_;
  // What the disk threw inside a call of the plugin, thrown again after it.
  std::exception_ptr thrown_;
  std::vector<std::byte> block_;  // the file's bytes, one block at a time
  DarudazoUnpackSource source_{};
  DarudazoUnpackArchive* archive_ = nullptr;
  Status read_error_;
  std::string member_name_;
  std::string format_name_;
  std::string failure_reason_;
};

}  // namespace platform
