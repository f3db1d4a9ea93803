// darudazo-unpack.so: members of archives read with libarchive, behind the
// plain interface of platform/archive/unpack_abi.h. The program loads it only when
// it opens a file as an archive; everything that touches libarchive is
// here, and nothing of C++ leaves it: every function of the interface
// catches what its own code throws.

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/unpack_abi.h"
#include "platform/ascii.h"

namespace {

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
  static const std::vector<Support> kFilters = [] {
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
  return kFilters;
}

// A reading object of the library with the formats and compressions above.
struct archive* NewArchive(RawStreams raw) {
  const std::vector<Support>& filters = InProcessFilters();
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
  for (Support support : filters) {
    (void)support(archive);
  }
  return archive;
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

// The check values of a gzip file, which the library reads without looking
// at them: the CRC-32 and the length at the end of each of its streams.
// Given the file's bytes as the library reads them, it inflates them once
// more with zlib, which compares both (and the header's CRC, where there is
// one), and keeps what it found. A stream that follows another is taken as
// the library takes it: where the bytes after a stream begin like a gzip
// header; anything else after the last stream is passed over, as there.
class GzipCheck {
 public:
  GzipCheck() = default;
  ~GzipCheck() { EndStream(); }
  GzipCheck(const GzipCheck&) = delete;
  GzipCheck& operator=(const GzipCheck&) = delete;

  // A new pass over the file, from its first byte.
  void Restart() {
    EndStream();
    state_ = State::kFirstBytes;
    head_size_ = 0;
    streams_ = 0;
    failure_.clear();
  }
  // Nothing is checked: the file is no gzip file for the library, or its
  // bytes no longer come in their order.
  void TurnOff() {
    if (state_ != State::kFailed) {
      EndStream();
      state_ = State::kOff;
    }
  }
  // The file's next bytes, as the library reads them. Called from the
  // library's callbacks, so nothing is thrown: a lack of memory is kept.
  void Feed(const unsigned char* bytes, std::size_t size) noexcept {
    try {
      FeedBytes(bytes, size);
    } catch (...) {
      NoMemory();
    }
  }
  // The file has no more bytes.
  void FileEnded() noexcept {
    try {
      EndOfFile();
    } catch (...) {
      NoMemory();
    }
  }

  // Bytes of the file are still to come before the check is done.
  bool wants_bytes() const {
    return state_ == State::kFirstBytes || state_ == State::kInStream || state_ == State::kBetweenStreams;
  }
  bool failed() const { return state_ == State::kFailed; }
  bool out_of_memory() const { return out_of_memory_; }
  // What failed, in zlib's words.
  const std::string& failure() const { return failure_; }

 private:
  enum class State { kFirstBytes, kInStream, kBetweenStreams, kVerified, kFailed, kOff };
  // What a gzip header begins with, as far as the library looks at it
  // before it takes the bytes for one: the mark, deflate, no reserved flag.
  static constexpr std::size_t kHeadSize = 4;
  static bool BeginsStream(const unsigned char* head) {
    return head[0] == 0x1F && head[1] == 0x8B && head[2] == 8 && (head[3] & 0xE0) == 0;
  }

  void FeedBytes(const unsigned char* bytes, std::size_t size);
  void EndOfFile();
  bool StartStream();
  void NoMemory() noexcept {
    EndStream();
    state_ = State::kFailed;
    out_of_memory_ = true;
  }
  void EndStream() noexcept {
    if (in_zlib_) {
      inflateEnd(&stream_);
      in_zlib_ = false;
    }
  }
  // Inflates what it can of `size` bytes; how many it took.
  std::size_t Inflate(const unsigned char* bytes, std::size_t size);
  void Fail(std::string reason) {
    EndStream();
    state_ = State::kFailed;
    failure_ = std::move(reason);
  }

  State state_ = State::kOff;
  z_stream stream_{};
  gz_header header_{};
  bool in_zlib_ = false;
  // The first bytes of a stream, gathered to tell whether one begins.
  unsigned char head_[kHeadSize] = {};
  std::size_t head_size_ = 0;
  int streams_ = 0;  // streams that ended with their checks right
  bool out_of_memory_ = false;
  std::string failure_;
  // Where the check's own inflated bytes go, to be thrown away: the
  // member's bytes are the library's to hand out.
  std::vector<unsigned char> scratch_;
};

void GzipCheck::FeedBytes(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    if (state_ == State::kFirstBytes || state_ == State::kBetweenStreams) {
      const std::size_t taken = std::min(kHeadSize - head_size_, size);
      std::memcpy(head_ + head_size_, bytes, taken);
      head_size_ += taken;
      bytes += taken;
      size -= taken;
      if (head_size_ < kHeadSize) {
        return;
      }
      if (!BeginsStream(head_)) {
        state_ = state_ == State::kFirstBytes ? State::kOff : State::kVerified;
        return;
      }
      if (!StartStream()) {
        return;
      }
      (void)Inflate(head_, kHeadSize);
    } else if (state_ == State::kInStream) {
      const std::size_t taken = Inflate(bytes, size);
      bytes += taken;
      size -= taken;
    } else {
      return;
    }
  }
}

void GzipCheck::EndOfFile() {
  switch (state_) {
    case State::kFirstBytes:
      state_ = State::kOff;
      break;
    case State::kBetweenStreams:
      state_ = State::kVerified;
      break;
    case State::kInStream:
      // A later stream cut inside its header is passed over by the library
      // as bytes after the last stream; one cut later it finds cut short.
      if (streams_ == 0 || header_.done != 0) {
        Fail("the gzip stream is cut short before its check values");
      } else {
        EndStream();
        state_ = State::kVerified;
      }
      break;
    case State::kVerified:
    case State::kFailed:
    case State::kOff:
      break;
  }
}

bool GzipCheck::StartStream() {
  EndStream();
  if (scratch_.empty()) {
    scratch_.resize(64 * 1024);
  }
  stream_ = z_stream{};
  // 16 + the largest window: a gzip stream, with its header and trailer.
  int started = inflateInit2(&stream_, 16 + MAX_WBITS);
  if (started == Z_OK) {
    in_zlib_ = true;
    header_ = gz_header{};
    started = inflateGetHeader(&stream_, &header_);
  }
  if (started == Z_MEM_ERROR) {
    NoMemory();
    return false;
  }
  if (started != Z_OK) {
    Fail("gzip stream: zlib cannot be started");
    return false;
  }
  head_size_ = 0;
  state_ = State::kInStream;
  return true;
}

std::size_t GzipCheck::Inflate(const unsigned char* bytes, std::size_t size) {
  // zlib counts in unsigned int; a block of the file is far smaller.
  stream_.next_in = const_cast<unsigned char*>(bytes);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  stream_.avail_in = static_cast<uInt>(size);
  do {
    stream_.next_out = scratch_.data();
    stream_.avail_out = static_cast<uInt>(scratch_.size());
    const int result = inflate(&stream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      const std::size_t taken = size - stream_.avail_in;
      ++streams_;
      EndStream();
      state_ = State::kBetweenStreams;
      head_size_ = 0;
      return taken;
    }
    if (result == Z_BUF_ERROR) {
      break;  // everything given is taken: more is needed
    }
    if (result == Z_MEM_ERROR) {
      NoMemory();
      return size;
    }
    if (result != Z_OK) {
      Fail(std::string("gzip stream: ") + (stream_.msg != nullptr ? stream_.msg : "cannot be inflated"));
      return size;
    }
  } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  return size - stream_.avail_in;
}

}  // namespace

// One file read as an archive, from the program's source. A struct, as the
// interface declares it, with private members all the same.
struct DarudazoUnpackArchive {
  explicit DarudazoUnpackArchive(const DarudazoUnpackSource& from) : source_(from) {}
  ~DarudazoUnpackArchive() {
    if (archive_ != nullptr) {
      archive_read_free(archive_);
    }
  }
  DarudazoUnpackArchive(const DarudazoUnpackArchive&) = delete;
  DarudazoUnpackArchive& operator=(const DarudazoUnpackArchive&) = delete;

  // What the functions of the interface of the same names do.
  int32_t Open();
  int32_t SelectMember(std::string_view wanted);
  int32_t Read(std::byte* buffer, std::size_t size, std::size_t& read);

  const std::string& member_name() const { return member_name_; }
  const std::string& format_name() const { return format_name_; }
  const std::string& error_text() const { return error_text_; }
  std::size_t member_count() const { return member_count_; }
  const std::vector<std::string>& listed() const { return listed_; }

 private:
  // What fetching the member's next bytes from the library came to.
  enum class Fetched { kBytes, kEnd, kFailed, kUnreadable, kOutOfMemory };

  // Starts a pass over the file in a new library object: from its first
  // byte, moving back there first for a second pass.
  int32_t StartPass(bool again);
  // Moves the new pass on to its first member that is a file.
  bool SkipToFirstFile();
  Fetched Fetch();
  // At the member's end: the check values that come after it in the file
  // are verified, reading on to them where the library did not (a gzip
  // file's, after the rest of a tar in it).
  int32_t CheckAfterEnd();
  // The outcome of a failure of the library, with its words for it.
  int32_t Fail(int32_t outcome);

  // The library's callbacks, on the archive they were given.
  static la_ssize_t ReadBlock(struct archive* library, void* client, const void** block);
  static la_int64_t SkipBytes(struct archive* library, void* client, la_int64_t request);
  static la_int64_t SeekTo(struct archive* library, void* client, la_int64_t offset, int whence);

  DarudazoUnpackSource source_;
  // The file has positions: the library may seek in it, and a second pass
  // can start at its first byte.
  bool seekable_ = false;
  // A call of the source failed in this opening: the library may get over
  // a failed seek by reading another way, but the file is then not read as
  // it is.
  bool source_failed_ = false;
  struct archive* archive_ = nullptr;
  bool selected_ = false;  // SelectMember was called
  bool readable_ = false;  // and chose a member or plain bytes
  // The member's bytes that the library has handed out and Read has not
  // yet passed on, and where they belong in the member.
  const std::byte* pending_ = nullptr;
  std::size_t pending_size_ = 0;
  std::uint64_t pending_offset_ = 0;
  std::uint64_t member_offset_ = 0;  // how much of the member Read passed on
  bool member_ended_ = false;
  bool end_checked_ = false;                  // CheckAfterEnd was done
  int32_t read_failure_ = kDarudazoUnpackOk;  // kept: every later read fails alike
  GzipCheck gzip_;
  std::string member_name_;
  std::string format_name_;
  std::string error_text_;
  std::size_t member_count_ = 0;
  std::vector<std::string> listed_;  // the first member names
};

la_ssize_t DarudazoUnpackArchive::ReadBlock(struct archive* library, void* client, const void** block) {
  auto* self = static_cast<DarudazoUnpackArchive*>(client);
  std::int64_t n = self->source_.read(self->source_.context, block);
  if (n < 0) {
    self->source_failed_ = true;
    archive_set_error(library, EIO, "the file could not be read");
    return ARCHIVE_FATAL;
  }
  if (n == 0) {
    self->gzip_.FileEnded();
  } else {
    self->gzip_.Feed(static_cast<const unsigned char*>(*block), static_cast<std::size_t>(n));
  }
  return static_cast<la_ssize_t>(n);
}

la_int64_t DarudazoUnpackArchive::SkipBytes(struct archive* library, void* client, la_int64_t request) {
  auto* self = static_cast<DarudazoUnpackArchive*>(client);
  // Bytes passed by are bytes the check of a gzip file does not see.
  self->gzip_.TurnOff();
  std::int64_t skipped = self->source_.skip(self->source_.context, request);
  if (skipped < 0) {
    self->source_failed_ = true;
    archive_set_error(library, EIO, "the file could not be positioned");
    return ARCHIVE_FATAL;
  }
  return skipped;
}

la_int64_t DarudazoUnpackArchive::SeekTo(struct archive* library, void* client, la_int64_t offset,
                                         int whence) {
  auto* self = static_cast<DarudazoUnpackArchive*>(client);
  self->gzip_.TurnOff();
  int from = kDarudazoUnpackFromStart;
  if (whence == SEEK_CUR) {
    from = kDarudazoUnpackFromHere;
  } else if (whence == SEEK_END) {
    from = kDarudazoUnpackFromEnd;
  } else if (whence != SEEK_SET) {
    return ARCHIVE_FATAL;
  }
  std::int64_t position = self->source_.seek(self->source_.context, offset, from);
  if (position < 0) {
    self->source_failed_ = true;
    archive_set_error(library, EIO, "the file could not be positioned");
    return ARCHIVE_FATAL;
  }
  return position;
}

int32_t DarudazoUnpackArchive::Fail(int32_t outcome) {
  // The program's way with a lack of memory, wherever it is met.
  if (archive_ != nullptr && archive_errno(archive_) == ENOMEM) {
    return kDarudazoUnpackOutOfMemory;
  }
  const char* reason = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
  error_text_ = reason != nullptr ? reason : "no reason given";
  // Some of its messages end in a line end: the text goes into a line.
  while (!error_text_.empty() && (error_text_.back() == '\n' || error_text_.back() == ' ')) {
    error_text_.pop_back();
  }
  return source_failed_ ? kDarudazoUnpackSourceFailed : outcome;
}

int32_t DarudazoUnpackArchive::Open() {
  std::int64_t size = source_.size(source_.context);
  if (size == -2) {
    source_failed_ = true;
    error_text_ = "the length of the file could not be had";
    return kDarudazoUnpackSourceFailed;
  }
  // An empty file has nothing to seek to either.
  seekable_ = size > 0;
  return StartPass(false);
}

int32_t DarudazoUnpackArchive::StartPass(bool again) {
  if (archive_ != nullptr) {
    archive_read_free(archive_);
    archive_ = nullptr;
  }
  if (again && source_.seek(source_.context, 0, kDarudazoUnpackFromStart) < 0) {
    source_failed_ = true;
    error_text_ = "the file could not be positioned";
    return kDarudazoUnpackSourceFailed;
  }
  archive_ = NewArchive(RawStreams::kIncluded);
  gzip_.Restart();
  archive_read_set_callback_data(archive_, this);
  archive_read_set_read_callback(archive_, ReadBlock);
  if (seekable_) {
    archive_read_set_seek_callback(archive_, SeekTo);
    archive_read_set_skip_callback(archive_, SkipBytes);
  }
  if (archive_read_open1(archive_) < ARCHIVE_WARN) {
    return Fail(kDarudazoUnpackDamaged);
  }
  // Only gzip read straight from the file is checked here: the library
  // verifies what the other compressions carry itself.
  const int filters = archive_filter_count(archive_);
  if (filters < 2 || archive_filter_code(archive_, filters - 2) != ARCHIVE_FILTER_GZIP) {
    gzip_.TurnOff();
  }
  return kDarudazoUnpackOk;
}

int32_t DarudazoUnpackArchive::SelectMember(std::string_view wanted) {
  if (selected_ || archive_ == nullptr) {
    return kDarudazoUnpackBadCall;
  }
  selected_ = true;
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
      return Fail(archive_format(archive_) == 0 ? kDarudazoUnpackUnreadable : kDarudazoUnpackDamaged);
    }
    if (archive_entry_filetype(entry) != AE_IFREG) {
      continue;  // directories, links, devices
    }
    std::string name = EntryName(entry);
    ++files;
    if (listed_.size() < kDarudazoUnpackNamesKept) {
      listed_.push_back(name);
    }
    // Plain bytes or a lone compressed stream are their one member.
    chosen = platform::EqualIgnoringAsciiCase(name, wanted) || BaseFormat(archive_) == ARCHIVE_FORMAT_RAW;
    if (chosen) {
      member_name_ = std::move(name);
    }
  }
  if (!chosen && files == 0 && BaseFormat(archive_) == ARCHIVE_FORMAT_EMPTY) {
    member_ended_ = true;  // an empty file: plain text without a line
    gzip_.TurnOff();
    readable_ = true;
    return kDarudazoUnpackPlainBytes;
  }
  if (!chosen) {
    member_count_ = files;
    if (files != 1) {
      return kDarudazoUnpackNoMember;
    }
    // The one member was passed by; only a file can be read again for it.
    if (!seekable_) {
      return kDarudazoUnpackOnlyMemberPassed;
    }
    if (int32_t started = StartPass(true); started != kDarudazoUnpackOk) {
      return started;
    }
    if (!SkipToFirstFile()) {
      return Fail(kDarudazoUnpackDamaged);
    }
    member_name_ = listed_.front();
  }

  // The first block of the member is taken at once: a member that cannot
  // be read at all counts as not found, rather than failing when the
  // caller has begun to read it.
  Fetched first = Fetch();
  if (first == Fetched::kOutOfMemory) {
    return kDarudazoUnpackOutOfMemory;
  }
  if (first == Fetched::kFailed || first == Fetched::kUnreadable) {
    return Fail(first == Fetched::kUnreadable ? kDarudazoUnpackUnreadable : kDarudazoUnpackDamaged);
  }
  // A gzip file small enough to lie in the first blocks read has been
  // checked whole already.
  if (gzip_.out_of_memory()) {
    return kDarudazoUnpackOutOfMemory;
  }
  if (gzip_.failed()) {
    error_text_ = gzip_.failure();
    return kDarudazoUnpackDamaged;
  }
  if (PlainBytes(archive_)) {
    gzip_.TurnOff();
    member_name_.clear();
    std::size_t sniffed = std::min(pending_size_, kSniffedBytes);
    if (pending_ != nullptr && std::memchr(pending_, 0, sniffed) != nullptr) {
      error_text_ = UnknownFormatReason(pending_, pending_size_);
      return kDarudazoUnpackUnreadable;
    }
    readable_ = true;
    return kDarudazoUnpackPlainBytes;
  }
  format_name_ = FormatName(archive_);
  readable_ = true;
  return kDarudazoUnpackOk;
}

bool DarudazoUnpackArchive::SkipToFirstFile() {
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

DarudazoUnpackArchive::Fetched DarudazoUnpackArchive::Fetch() {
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
      return Fetched::kOutOfMemory;
    }
    return result == ARCHIVE_FAILED ? Fetched::kUnreadable : Fetched::kFailed;
  }
  pending_ = static_cast<const std::byte*>(block);
  pending_size_ = size;
  pending_offset_ = static_cast<std::uint64_t>(offset);
  return Fetched::kBytes;
}

int32_t DarudazoUnpackArchive::Read(std::byte* buffer, std::size_t size, std::size_t& read) {
  read = 0;
  if (!readable_) {
    return kDarudazoUnpackBadCall;
  }
  if (read_failure_ != kDarudazoUnpackOk) {
    return read_failure_;
  }
  if (size == 0) {
    return kDarudazoUnpackOk;
  }
  while (pending_size_ == 0 && !member_ended_) {
    Fetched fetched = Fetch();
    if (fetched == Fetched::kOutOfMemory) {
      return kDarudazoUnpackOutOfMemory;
    }
    if (fetched == Fetched::kFailed || fetched == Fetched::kUnreadable) {
      read_failure_ = Fail(kDarudazoUnpackDamaged);
      return read_failure_;
    }
  }
  // The library may have got over a failure of the source: the bytes are
  // then not read as the file holds them.
  if (source_failed_) {
    read_failure_ = kDarudazoUnpackSourceFailed;
    return read_failure_;
  }
  if (pending_size_ == 0) {
    if (!end_checked_) {
      end_checked_ = true;
      if (int32_t checked = CheckAfterEnd(); checked != kDarudazoUnpackOk) {
        if (checked != kDarudazoUnpackOutOfMemory) {
          read_failure_ = checked;
        }
        return checked;
      }
    }
    return kDarudazoUnpackOk;
  }
  // A hole in a sparse member reads as zero bytes.
  if (pending_offset_ > member_offset_) {
    std::size_t zeros =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, pending_offset_ - member_offset_));
    std::fill_n(buffer, zeros, std::byte{0});
    member_offset_ += zeros;
    read = zeros;
    return kDarudazoUnpackOk;
  }
  std::size_t n = std::min(size, pending_size_);
  std::memcpy(buffer, pending_, n);
  pending_ += n;
  pending_size_ -= n;
  pending_offset_ += n;
  member_offset_ += n;
  read = n;
  return kDarudazoUnpackOk;
}

int32_t DarudazoUnpackArchive::CheckAfterEnd() {
  // The library reads no more: the rest of the file is the check's alone.
  while (gzip_.wants_bytes()) {
    const void* block = nullptr;
    std::int64_t n = source_.read(source_.context, &block);
    if (n < 0) {
      source_failed_ = true;
      error_text_ = "the file could not be read";
      return kDarudazoUnpackSourceFailed;
    }
    if (n == 0) {
      gzip_.FileEnded();
    } else {
      gzip_.Feed(static_cast<const unsigned char*>(block), static_cast<std::size_t>(n));
    }
  }
  if (gzip_.out_of_memory()) {
    return kDarudazoUnpackOutOfMemory;
  }
  if (gzip_.failed()) {
    error_text_ = gzip_.failure();
    return kDarudazoUnpackDamaged;
  }
  return kDarudazoUnpackOk;
}

namespace {

// The functions of the interface. What the plugin's own code throws is an
// allocation that failed: it is the outcome for a lack of memory.

int32_t OpenArchive(const DarudazoUnpackSource* source, DarudazoUnpackArchive** opened) {
  *opened = nullptr;
  try {
    auto archive = std::make_unique<DarudazoUnpackArchive>(*source);
    int32_t started = archive->Open();
    *opened = archive.release();
    return started;
  } catch (...) {
    return kDarudazoUnpackOutOfMemory;
  }
}

int32_t SelectArchiveMember(DarudazoUnpackArchive* archive, const char* wanted, std::size_t wanted_size) {
  try {
    return archive->SelectMember(std::string_view(wanted, wanted_size));
  } catch (...) {
    return kDarudazoUnpackOutOfMemory;
  }
}

int32_t ReadMember(DarudazoUnpackArchive* archive, void* buffer, std::size_t size, std::size_t* read) {
  try {
    return archive->Read(static_cast<std::byte*>(buffer), size, *read);
  } catch (...) {
    *read = 0;
    return kDarudazoUnpackOutOfMemory;
  }
}

void CloseArchive(DarudazoUnpackArchive* archive) { delete archive; }

const char* ArchiveMemberName(const DarudazoUnpackArchive* archive) { return archive->member_name().c_str(); }
const char* ArchiveFormatName(const DarudazoUnpackArchive* archive) { return archive->format_name().c_str(); }
const char* ArchiveErrorText(const DarudazoUnpackArchive* archive) { return archive->error_text().c_str(); }
std::size_t ArchiveMemberCount(const DarudazoUnpackArchive* archive) { return archive->member_count(); }
const char* ArchiveListedName(const DarudazoUnpackArchive* archive, std::size_t index) {
  return index < archive->listed().size() ? archive->listed()[index].c_str() : nullptr;
}

constexpr DarudazoUnpackFunctions kFunctions = {
    kDarudazoUnpackVersion,
    sizeof(DarudazoUnpackFunctions),
    OpenArchive,
    SelectArchiveMember,
    ReadMember,
    CloseArchive,
    ArchiveMemberName,
    ArchiveFormatName,
    ArchiveErrorText,
    ArchiveMemberCount,
    ArchiveListedName,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const DarudazoUnpackFunctions* DarudazoUnpackGetFunctions(
    uint32_t version) {
  return version == kDarudazoUnpackVersion ? &kFunctions : nullptr;
}
