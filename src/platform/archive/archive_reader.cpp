#include "platform/archive/archive_reader.h"

#include <algorithm>
#include <exception>
#include <new>

namespace platform {
namespace {

// The file is read in blocks of this size: the most of it held at a time.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

// The plugin's calls of the source, on the reader they were given. Nothing
// is thrown through the plugin: what the disk throws is kept and thrown
// again once the plugin has returned.
struct ArchiveSourceCalls {
  template <typename Call>
  static std::int64_t Guarded(void* context, Call call) {
    auto& reader = *static_cast<ArchiveReader*>(context);
    try {
      return call(reader);
    } catch (...) {
      if (!reader.thrown_) {
        reader.thrown_ = std::current_exception();
      }
      return -1;
    }
  }
  static std::int64_t Size(void* context) {
    return Guarded(context, [](ArchiveReader& reader) { return reader.FileSize(); });
  }
  static std::int64_t Read(void* context, const void** block) {
    return Guarded(context, [block](ArchiveReader& reader) -> std::int64_t {
      auto n = reader.ReadFileBlock();
      if (!n.ok()) {
        return -1;
      }
      *block = reader.block_.data();
      return static_cast<std::int64_t>(*n);
    });
  }
  static std::int64_t Skip(void* context, std::int64_t request) {
    return Guarded(context, [request](ArchiveReader& reader) { return reader.SkipInFile(request); });
  }
  static std::int64_t Seek(void* context, std::int64_t offset, int whence) {
    return Guarded(context,
                   [offset, whence](ArchiveReader& reader) { return reader.SeekInFile(offset, whence); });
  }
};

std::string ArchiveOpening::Description() const {
  switch (outcome) {
    case ArchiveOutcome::kMemberSelected:
      return "";
    case ArchiveOutcome::kNotAnArchive:
      return "not an archive";
    case ArchiveOutcome::kUnreadable:
      return "an archive that cannot be read: " + reason;
    case ArchiveOutcome::kDamaged:
      return "damaged archive: " + reason;
    case ArchiveOutcome::kNoPlugin:
      return std::string(kUnpackLibraryName) + ", which reads archives, cannot be loaded: " + reason;
    case ArchiveOutcome::kDiskError:
      return "error " + std::to_string(error) + " (" + CauseText(Status(error, error_cause)) + ")";
    case ArchiveOutcome::kNoMember:
      break;
  }
  if (one_member_of_a_stream && !member_names.empty()) {
    return "its one member " + member_names.front() + " is not named " + wanted_name +
           ", and a stream cannot be read again to take it";
  }
  std::string text = wanted_name.empty() ? "more than one member" : "no member named " + wanted_name;
  if (member_count == 0) {
    return text + " (it holds no file)";
  }
  text += " (it holds ";
  for (std::size_t i = 0; i < member_names.size(); ++i) {
    text += (i == 0 ? "" : ", ") + member_names[i];
  }
  if (member_count > member_names.size()) {
    text += " and " + std::to_string(member_count - member_names.size()) + " more";
  }
  return text + ")";
}

ArchiveReader::ArchiveReader(Disk& disk) : disk_(disk) {}

ArchiveReader::ArchiveReader(Disk& disk, const UnpackLibrary& library) : disk_(disk), library_(&library) {}

ArchiveReader::~ArchiveReader() { (void)Release(); }

ArchiveOpening ArchiveReader::Open(std::string_view path, std::string_view wanted_member) {
  (void)Release();
  ArchiveOpening opening;
  opening.wanted_name = std::string(wanted_member);
  if (library_ == nullptr) {
    library_ = &TheUnpackLibrary();
  }
  if (library_->functions == nullptr) {
    opening.outcome = ArchiveOutcome::kNoPlugin;
    opening.reason = library_->failure;
    return opening;
  }
  auto handle = disk_.Open(path, OpenMode::kRead);
  if (!handle.ok()) {
    opening.outcome = ArchiveOutcome::kDiskError;
    opening.error = handle.error();
    opening.error_cause = handle.cause();
    return opening;
  }
  handle_ = *handle;
  has_path_ = !path.empty();
  if (block_.empty()) {
    block_.resize(kBlockSize);
  }
  OpenInLibrary(wanted_member, opening);
  if (thrown_) {
    std::exception_ptr thrown = thrown_;
    (void)Release();
    std::rethrow_exception(thrown);
  }
  if (!disk_error_.ok()) {
    ArchiveOpening failed;
    failed.outcome = ArchiveOutcome::kDiskError;
    failed.error = disk_error_.error();
    failed.error_cause = disk_error_.cause();
    failed.wanted_name = std::move(opening.wanted_name);
    opening = std::move(failed);
  }
  if (opening.outcome != ArchiveOutcome::kMemberSelected &&
      opening.outcome != ArchiveOutcome::kNotAnArchive) {
    (void)Release();
  }
  return opening;
}

void ArchiveReader::OpenInLibrary(std::string_view wanted_member, ArchiveOpening& opening) {
  const DarudazoUnpackFunctions& plugin = *library_->functions;
  source_ = {this, ArchiveSourceCalls::Size, ArchiveSourceCalls::Read, ArchiveSourceCalls::Skip,
             ArchiveSourceCalls::Seek};
  std::int32_t code = plugin.open(&source_, &archive_);
  if (code == kDarudazoUnpackOk) {
    code = plugin.select_member(archive_, wanted_member.data(), wanted_member.size());
  }
  switch (code) {
    case kDarudazoUnpackOk:
      opening.outcome = ArchiveOutcome::kMemberSelected;
      member_name_ = plugin.member_name(archive_);
      format_name_ = plugin.format_name(archive_);
      return;
    case kDarudazoUnpackPlainBytes:
      opening.outcome = ArchiveOutcome::kNotAnArchive;
      return;
    case kDarudazoUnpackNoMember:
    case kDarudazoUnpackOnlyMemberPassed:
      opening.outcome = ArchiveOutcome::kNoMember;
      opening.member_count = plugin.member_count(archive_);
      for (std::size_t i = 0; i < kMemberNamesKept; ++i) {
        const char* name = plugin.listed_name(archive_, i);
        if (name == nullptr) {
          break;
        }
        opening.member_names.emplace_back(name);
      }
      opening.one_member_of_a_stream = code == kDarudazoUnpackOnlyMemberPassed;
      return;
    default:
      Fail(code, opening);
      return;
  }
}

void ArchiveReader::Fail(std::int32_t code, ArchiveOpening& opening) {
  // The program's way with a lack of memory, wherever it is met.
  if (code == kDarudazoUnpackOutOfMemory) {
    if (!thrown_) {
      thrown_ = std::make_exception_ptr(std::bad_alloc());
    }
    return;
  }
  // A failure of the disk is told by the opening itself; anything else the
  // plugin could not read is damaged.
  opening.outcome =
      code == kDarudazoUnpackUnreadable ? ArchiveOutcome::kUnreadable : ArchiveOutcome::kDamaged;
  const char* reason = archive_ != nullptr ? library_->functions->error_text(archive_) : nullptr;
  opening.reason = reason != nullptr && *reason != '\0' ? reason : "no reason given";
}

Result<std::size_t> ArchiveReader::Read(std::span<std::byte> buffer) {
  if (archive_ == nullptr) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!read_error_.ok()) {
    return read_error_;
  }
  std::size_t n = 0;
  std::int32_t code = library_->functions->read(archive_, buffer.data(), buffer.size(), &n);
  if (thrown_) {
    std::exception_ptr thrown = thrown_;
    thrown_ = nullptr;
    std::rethrow_exception(thrown);
  }
  // The library may have got over a failure of the disk: the bytes are
  // then not read as the file holds them.
  if (!disk_error_.ok()) {
    read_error_ = disk_error_;
    return read_error_;
  }
  if (code == kDarudazoUnpackOutOfMemory) {
    throw std::bad_alloc();
  }
  if (code != kDarudazoUnpackOk) {
    const char* reason = library_->functions->error_text(archive_);
    failure_reason_ = reason != nullptr ? reason : "";
    read_error_ = Status(kDiskReadError, Cause::kDamagedArchive);
    return read_error_;
  }
  return n;
}

Status ArchiveReader::ReadToEnd() {
  // A buffer of its own: the plugin may hand out bytes that lie in block_.
  std::vector<std::byte> rest(kBlockSize);
  while (true) {
    Result<std::size_t> n = Read(rest);
    if (!n.ok()) {
      return n.status();
    }
    if (*n == 0) {
      return {};
    }
  }
}

Status ArchiveReader::Close() {
  if (archive_ == nullptr) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  return Release();
}

Status ArchiveReader::Release() {
  if (archive_ != nullptr) {
    library_->functions->close(archive_);
    archive_ = nullptr;
  }
  Status closed;
  if (handle_) {
    closed = disk_.Close(*handle_);
    handle_.reset();
  }
  has_path_ = false;
  size_ = position_ = 0;
  disk_error_ = {};
  thrown_ = nullptr;
  read_error_ = {};
  member_name_.clear();
  format_name_.clear();
  failure_reason_.clear();
  return closed;
}

std::int64_t ArchiveReader::FileSize() {
  // The standard input has no length to seek in.
  if (!has_path_) {
    return -1;
  }
  auto size = disk_.Size(*handle_);
  if (!size.ok()) {
    if (disk_error_.ok()) {
      disk_error_ = size.status();
    }
    return -2;
  }
  size_ = *size;
  return static_cast<std::int64_t>(size_);
}

Result<std::size_t> ArchiveReader::ReadFileBlock() {
  std::size_t filled = 0;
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
    return -1;
  }
  position_ += skip;
  return static_cast<std::int64_t>(skip);
}

std::int64_t ArchiveReader::SeekInFile(std::int64_t offset, int whence) {
  std::int64_t base = 0;
  if (whence == kDarudazoUnpackFromHere) {
    base = static_cast<std::int64_t>(position_);
  } else if (whence == kDarudazoUnpackFromEnd) {
    base = static_cast<std::int64_t>(size_);
  } else if (whence != kDarudazoUnpackFromStart) {
    return -1;
  }
  std::int64_t target = base + offset;
  if (target < 0) {
    return -1;
  }
  Status moved = disk_.Seek(*handle_, static_cast<std::uint64_t>(target));
  if (!moved.ok()) {
    if (disk_error_.ok()) {
      disk_error_ = moved;
    }
    return -1;
  }
  position_ = static_cast<std::uint64_t>(target);
  return target;
}

}  // namespace platform
