#include "platform/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace platform {
namespace {

// The file is read in blocks of this size: the most of it held at a time.
constexpr std::size_t kBlockSize = 64 * 1024;
// Plain bytes with a NUL among their first this many are taken for an
// archive of a format that is not read here (ARC, ARJ, ZOO, HA: each
// begins with a header of binary fields). Text never holds a NUL.
constexpr std::size_t kSniffedBytes = 512;

// Which formats a pass over the file asks the library for.
enum class RawStreams {
  kIncluded,  // bytes that are no archive are taken as one member
  kLeftOut,
};

using Support = int (*)(struct archive*);

// Every archive format the library reads but mtree, a text format whose
// entries name files of the host to read as their content: a file that
// arrived by mail must not make the program read others.
constexpr Support kFormats[] = {
    archive_read_support_format_7zip, archive_read_support_format_ar,    archive_read_support_format_cab,
    archive_read_support_format_cpio, archive_read_support_format_empty, archive_read_support_format_iso9660,
    archive_read_support_format_lha,  archive_read_support_format_rar,   archive_read_support_format_rar5,
    archive_read_support_format_tar,  archive_read_support_format_warc,  archive_read_support_format_xar,
    archive_read_support_format_zip,
};

// The compressions the library decodes itself. Where it would start an
// outside program instead (lrzip, grzip, lzop, or any of these when it was
// built without the library for them), the compression is left out: what
// a file holds must not start programs.
const std::vector<Support>& InProcessFilters() {
  static const std::vector<Support> filters = [] {
    std::vector<Support> found;
    for (Support support :
         {archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
          archive_read_support_filter_lzma, archive_read_support_filter_lzip,
          archive_read_support_filter_compress, archive_read_support_filter_lz4,
          archive_read_support_filter_zstd, archive_read_support_filter_uu}) {
      struct archive* probe = archive_read_new();
      if (probe == nullptr) {
        throw std::bad_alloc();
      }
      if (support(probe) == ARCHIVE_OK) {
        found.push_back(support);
      }
      archive_read_free(probe);
    }
    return found;
  }();
  return filters;
}

struct archive* NewArchive(RawStreams raw) {
  struct archive* archive = archive_read_new();
  if (archive == nullptr) {
    throw std::bad_alloc();
  }
  // A format the library was built without only fails to be recognised.
  for (Support support : kFormats) {
    (void)support(archive);
  }
  if (raw == RawStreams::kIncluded) {
    (void)archive_read_support_format_raw(archive);
  }
  for (Support support : InProcessFilters()) {
    (void)support(archive);
  }
  return archive;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

std::string EntryName(struct archive_entry* entry) {
  if (const char* name = archive_entry_pathname(entry)) {
    return name;
  }
  const char* utf8 = archive_entry_pathname_utf8(entry);
  return utf8 != nullptr ? utf8 : "";
}

int BaseFormat(struct archive* archive) { return archive_format(archive) & ARCHIVE_FORMAT_BASE_MASK; }

bool HasFilter(struct archive* archive) {
  for (int i = 0; i < archive_filter_count(archive); ++i) {
    if (archive_filter_code(archive, i) != ARCHIVE_FILTER_NONE) {
      return true;
    }
  }
  return false;
}

// Neither an archive nor compressed: the raw format over no filter.
bool PlainBytes(struct archive* archive) {
  return BaseFormat(archive) == ARCHIVE_FORMAT_RAW && !HasFilter(archive);
}

std::string FormatName(struct archive* archive) {
  std::string name;
  switch (BaseFormat(archive)) {
    case ARCHIVE_FORMAT_ZIP:
      name = "ZIP";
      break;
    case ARCHIVE_FORMAT_7ZIP:
      name = "7Z";
      break;
    case ARCHIVE_FORMAT_LHA:
      name = "LHA";
      break;
    case ARCHIVE_FORMAT_RAR:
      name = "RAR";
      break;
    case ARCHIVE_FORMAT_RAR_V5:
      name = "RAR5";
      break;
    case ARCHIVE_FORMAT_TAR:
      name = "TAR";
      break;
    case ARCHIVE_FORMAT_CPIO:
      name = "CPIO";
      break;
    case ARCHIVE_FORMAT_CAB:
      name = "CAB";
      break;
    case ARCHIVE_FORMAT_ISO9660:
      name = "ISO9660";
      break;
    case ARCHIVE_FORMAT_AR:
      name = "AR";
      break;
    case ARCHIVE_FORMAT_XAR:
      name = "XAR";
      break;
    case ARCHIVE_FORMAT_WARC:
      name = "WARC";
      break;
    default:  // a lone compressed stream is named by its compression
      break;
  }
  // Filter 0 is the one the format reads from: "TAR+GZIP".
  for (int i = 0; i < archive_filter_count(archive); ++i) {
    if (archive_filter_code(archive, i) == ARCHIVE_FILTER_NONE) {
      continue;
    }
    std::string filter = archive_filter_name(archive, i);
    std::transform(filter.begin(), filter.end(), filter.begin(), [](unsigned char c) {
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    name += name.empty() ? filter : "+" + filter;
  }
  return name;
}

// The library's words for bytes it finds no archive format in, asked of the
// first bytes of the file without the raw format that took them.
std::string UnknownFormatReason(const std::byte* first_bytes, std::size_t size) {
  struct archive* probe = NewArchive(RawStreams::kLeftOut);
  std::string reason = "no archive format known";
  struct archive_entry* entry;
  if (archive_read_open_memory(probe, first_bytes, size) != ARCHIVE_OK ||
      archive_read_next_header(probe, &entry) < ARCHIVE_WARN) {
    if (const char* said = archive_error_string(probe)) {
      reason = said;
    }
  }
  archive_read_free(probe);
  return reason;
}

}  // namespace

// The library's callbacks, on the reader they were given.
struct ArchiveCallbacks {
  static la_ssize_t Read(struct archive* archive, void* client, const void** block) {
    auto* reader = static_cast<ArchiveReader*>(client);
    auto n = reader->ReadFileBlock();
    if (!n.ok()) {
      archive_set_error(archive, EIO, "the file could not be read (error %u: %s)",
                        static_cast<unsigned>(n.error()), CauseText(n.status()).c_str());
      return ARCHIVE_FATAL;
    }
    *block = reader->block_.data();
    return static_cast<la_ssize_t>(*n);
  }
  static la_int64_t Skip(struct archive* archive, void* client, la_int64_t request) {
    la_int64_t skipped = static_cast<ArchiveReader*>(client)->SkipInFile(request);
    if (skipped < 0) {
      archive_set_error(archive, EIO, "the file could not be positioned");
    }
    return skipped;
  }
  static la_int64_t Seek(struct archive* archive, void* client, la_int64_t offset, int whence) {
    la_int64_t position = static_cast<ArchiveReader*>(client)->SeekInFile(offset, whence);
    if (position < 0) {
      archive_set_error(archive, EIO, "the file could not be positioned");
    }
    return position;
  }
};

std::string ArchiveOpening::Description() const {
  switch (Outcome) {
    case ArchiveOutcome::kMemberSelected:
      return "";
    case ArchiveOutcome::kNotAnArchive:
      return "not an archive";
    case ArchiveOutcome::kUnreadable:
      return "an archive that cannot be read: " + Reason;
    case ArchiveOutcome::kDamaged:
      return "damaged archive: " + Reason;
    case ArchiveOutcome::kDiskError:
      return "error " + std::to_string(Error) + " (" + CauseText(Status(Error, ErrorCause)) + ")";
    case ArchiveOutcome::kNoMember:
      break;
  }
  if (OneMemberOfAStream && !MemberNames.empty()) {
    return "its one member " + MemberNames.front() + " is not named " + WantedName +
           ", and a stream cannot be read again to take it";
  }
  std::string text = WantedName.empty() ? "more than one member" : "no member named " + WantedName;
  if (MemberCount == 0) {
    return text + " (it holds no file)";
  }
  text += " (it holds ";
  for (std::size_t i = 0; i < MemberNames.size(); ++i) {
    text += (i == 0 ? "" : ", ") + MemberNames[i];
  }
  if (MemberCount > MemberNames.size()) {
    text += " and " + std::to_string(MemberCount - MemberNames.size()) + " more";
  }
  return text + ")";
}

ArchiveReader::ArchiveReader(Disk& disk) : disk_(disk) {}

ArchiveReader::~ArchiveReader() { (void)Release(); }

ArchiveOpening ArchiveReader::Open(std::string_view path, std::string_view wanted_member) {
  (void)Release();
  ArchiveOpening opening;
  opening.WantedName = std::string(wanted_member);
  auto handle = disk_.Open(path, OpenMode::kRead);
  if (!handle.ok()) {
    opening.Outcome = ArchiveOutcome::kDiskError;
    opening.Error = handle.error();
    opening.ErrorCause = handle.cause();
    return opening;
  }
  handle_ = *handle;
  // The standard input, a pipe or a FIFO has no length to seek in; nor has
  // an empty file anything to seek to.
  if (!path.empty()) {
    auto size = disk_.Size(*handle_);
    if (!size.ok()) {
      (void)Release();
      opening.Outcome = ArchiveOutcome::kDiskError;
      opening.Error = size.error();
      opening.ErrorCause = size.cause();
      return opening;
    }
    size_ = *size;
    seekable_ = size_ > 0;
  }
  if (block_.empty()) {
    block_.resize(kBlockSize);
  }
  if (StartPass()) {
    ChooseMember(wanted_member, opening);
  } else {
    Fail(ArchiveOutcome::kDamaged, opening);
  }
  if (!disk_error_.ok()) {
    ArchiveOpening failed;
    failed.Outcome = ArchiveOutcome::kDiskError;
    failed.Error = disk_error_.error();
    failed.ErrorCause = disk_error_.cause();
    failed.WantedName = std::move(opening.WantedName);
    opening = std::move(failed);
  }
  if (opening.Outcome != ArchiveOutcome::kMemberSelected &&
      opening.Outcome != ArchiveOutcome::kNotAnArchive) {
    (void)Release();
  }
  return opening;
}

bool ArchiveReader::StartPass() {
  if (archive_ != nullptr) {
    archive_read_free(archive_);
    archive_ = nullptr;
  }
  if (position_ != 0) {
    Status rewound = disk_.Seek(*handle_, 0);
    if (!rewound.ok()) {
      disk_error_ = rewound;
      return false;
    }
    position_ = 0;
  }
  archive_ = NewArchive(RawStreams::kIncluded);
  archive_read_set_callback_data(archive_, this);
  archive_read_set_read_callback(archive_, ArchiveCallbacks::Read);
  if (seekable_) {
    archive_read_set_seek_callback(archive_, ArchiveCallbacks::Seek);
    archive_read_set_skip_callback(archive_, ArchiveCallbacks::Skip);
  }
  return archive_read_open1(archive_) >= ARCHIVE_WARN;
}

void ArchiveReader::ChooseMember(std::string_view wanted_member, ArchiveOpening& opening) {
  std::size_t files = 0;
  bool chosen = false;
  while (!chosen) {
    struct archive_entry* entry;
    int result = archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF) {
      break;
    }
    // A warning (a name in a character set the host does not read, say)
    // still gives the entry.
    if (result < ARCHIVE_WARN) {
      Fail(archive_format(archive_) == 0 ? ArchiveOutcome::kUnreadable : ArchiveOutcome::kDamaged, opening);
      return;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) {
      continue;  // directories, links, devices
    }
    std::string name = EntryName(entry);
    ++files;
    if (opening.MemberNames.size() < kMemberNamesKept) {
      opening.MemberNames.push_back(name);
    }
    // Plain bytes or a lone compressed stream are their one member.
    chosen = EqualIgnoringAsciiCase(name, wanted_member) || BaseFormat(archive_) == ARCHIVE_FORMAT_RAW;
    if (chosen) {
      member_name_ = std::move(name);
    }
  }
  if (!chosen && files == 0 && BaseFormat(archive_) == ARCHIVE_FORMAT_EMPTY) {
    member_ended_ = true;  // an empty file: plain text without a line
    opening.Outcome = ArchiveOutcome::kNotAnArchive;
    return;
  }
  if (!chosen) {
    opening.MemberCount = files;
    opening.Outcome = ArchiveOutcome::kNoMember;
    if (files != 1) {
      return;
    }
    // The one member was passed by; only a file can be read again for it.
    if (!seekable_) {
      opening.OneMemberOfAStream = true;
      return;
    }
    if (!StartPass()) {
      Fail(ArchiveOutcome::kDamaged, opening);
      return;
    }
    if (!SkipToFirstFile()) {
      Fail(ArchiveOutcome::kDamaged, opening);
      return;
    }
    member_name_ = opening.MemberNames.front();
  }

  opening.Outcome = ArchiveOutcome::kMemberSelected;
  // The first block of the member is taken at once: a member that cannot
  // be read at all counts as not found, rather than failing when the
  // caller has begun to read it.
  Fetched first = Fetch();
  if (first == Fetched::kFailed || first == Fetched::kUnreadable) {
    Fail(first == Fetched::kUnreadable ? ArchiveOutcome::kUnreadable : ArchiveOutcome::kDamaged, opening);
    return;
  }
  if (PlainBytes(archive_)) {
    member_name_.clear();
    std::size_t sniffed = std::min(pending_size_, kSniffedBytes);
    if (pending_ != nullptr && std::memchr(pending_, 0, sniffed) != nullptr) {
      opening.Outcome = ArchiveOutcome::kUnreadable;
      opening.Reason = UnknownFormatReason(pending_, pending_size_);
      return;
    }
    opening.Outcome = ArchiveOutcome::kNotAnArchive;
    return;
  }
  format_name_ = FormatName(archive_);
}

bool ArchiveReader::SkipToFirstFile() {
  while (true) {
    struct archive_entry* entry;
    int result = archive_read_next_header(archive_, &entry);
    if (result < ARCHIVE_WARN || result == ARCHIVE_EOF) {
      return false;
    }
    if (archive_entry_filetype(entry) == AE_IFREG) {
      return true;
    }
  }
}

void ArchiveReader::Fail(ArchiveOutcome outcome, ArchiveOpening& opening) {
  if (!disk_error_.ok()) {
    opening.Outcome = ArchiveOutcome::kDiskError;
    opening.Error = disk_error_.error();
    opening.ErrorCause = disk_error_.cause();
    return;
  }
  // The program's way with a lack of memory, wherever it is met.
  if (archive_ != nullptr && archive_errno(archive_) == ENOMEM) {
    throw std::bad_alloc();
  }
  opening.Outcome = outcome;
  const char* reason = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
  opening.Reason = reason != nullptr ? reason : "no reason given";
}

ArchiveReader::Fetched ArchiveReader::Fetch() {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  int result = archive_read_data_block(archive_, &block, &size, &offset);
  if (result == ARCHIVE_EOF) {
    member_ended_ = true;
    pending_size_ = 0;
    return Fetched::kEnd;
  }
  // A warning here is a check that failed (a CRC, a length): the bytes are
  // not the member's.
  if (result != ARCHIVE_OK) {
    if (archive_errno(archive_) == ENOMEM) {
      throw std::bad_alloc();
    }
    return result == ARCHIVE_FAILED ? Fetched::kUnreadable : Fetched::kFailed;
  }
  pending_ = static_cast<const std::byte*>(block);
  pending_size_ = size;
  pending_offset_ = static_cast<std::uint64_t>(offset);
  return Fetched::kBytes;
}

Result<std::size_t> ArchiveReader::Read(std::span<std::byte> buffer) {
  if (archive_ == nullptr) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!read_error_.ok()) {
    return read_error_;
  }
  if (buffer.empty()) {
    return std::size_t{0};
  }
  while (pending_size_ == 0 && !member_ended_) {
    Fetched fetched = Fetch();
    if (fetched == Fetched::kFailed || fetched == Fetched::kUnreadable) {
      read_error_ = !disk_error_.ok() ? disk_error_ : Status(kDiskReadError, Cause::kDamagedArchive);
      return read_error_;
    }
  }
  // The library may have got over a failure of the disk: the bytes are
  // then not read as the file holds them.
  if (!disk_error_.ok()) {
    read_error_ = disk_error_;
    return read_error_;
  }
  if (pending_size_ == 0) {
    return std::size_t{0};
  }
  // A hole in a sparse member reads as zero bytes.
  if (pending_offset_ > member_offset_) {
    std::size_t zeros =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), pending_offset_ - member_offset_));
    std::fill_n(buffer.begin(), zeros, std::byte{0});
    member_offset_ += zeros;
    return zeros;
  }
  std::size_t n = std::min(buffer.size(), pending_size_);
  std::memcpy(buffer.data(), pending_, n);
  pending_ += n;
  pending_size_ -= n;
  pending_offset_ += n;
  member_offset_ += n;
  return n;
}

Status ArchiveReader::Close() {
  if (archive_ == nullptr) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  return Release();
}

Status ArchiveReader::Release() {
  if (archive_ != nullptr) {
    archive_read_free(archive_);
    archive_ = nullptr;
  }
  Status closed;
  if (handle_) {
    closed = disk_.Close(*handle_);
    handle_.reset();
  }
  seekable_ = false;
  size_ = position_ = 0;
  disk_error_ = {};
  pending_ = nullptr;
  pending_size_ = 0;
  pending_offset_ = member_offset_ = 0;
  member_ended_ = false;
  read_error_ = {};
  member_name_.clear();
  format_name_.clear();
  return closed;
}

Result<std::size_t> ArchiveReader::ReadFileBlock() {
  std::size_t filled = 0;
  // A pipe may give fewer bytes than asked, so reading goes on until the block is full or the file
  // ends. A file of 300000 bytes gives four blocks of 65536, one of 37856, then 0. After a failure
  // position_ stays at the start of the block.
  while (filled < block_.size()) {
    auto n = disk_.Read(*handle_, std::span(block_).subspan(filled));
    if (!n.ok()) {
      if (disk_error_.ok()) {
        disk_error_ = n.status();
      }
      return n.status();
    }
    if (*n == 0) {
      break;
    }
    filled += *n;
  }
  position_ += filled;
  return filled;
}

std::int64_t ArchiveReader::SkipInFile(std::int64_t request) {
  if (request <= 0 || position_ >= size_) {
    return 0;  // the library reads on instead
  }
  std::uint64_t skip = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), size_ - position_);
  Status moved = disk_.Seek(*handle_, position_ + skip);
  if (!moved.ok()) {
    if (disk_error_.ok()) {
      disk_error_ = moved;
    }
    return ARCHIVE_FATAL;
  }
  position_ += skip;
  return static_cast<std::int64_t>(skip);
}

std::int64_t ArchiveReader::SeekInFile(std::int64_t offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<std::int64_t>(position_);
  } else if (whence == SEEK_END) {
    base = static_cast<std::int64_t>(size_);
  } else if (whence != SEEK_SET) {
    return ARCHIVE_FATAL;
  }
  std::int64_t target = base + offset;
  if (target < 0) {
    return ARCHIVE_FATAL;
  }
  Status moved = disk_.Seek(*handle_, static_cast<std::uint64_t>(target));
  if (!moved.ok()) {
    if (disk_error_.ok()) {
      disk_error_ = moved;
    }
    return ARCHIVE_FATAL;
  }
  position_ = static_cast<std::uint64_t>(target);
  return target;
}

}  // namespace platform
