#pragma once

// Archives made for tests with libarchive's writer, and the few formats it
// does not write, put together byte by byte: every archive a test reads is
// made by the test itself.

#include <archive.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// One entry of an archive made for a test; a name ending in "/" is a
// directory.
struct Member {
  std::string name;
  std::string content;
};

// How an archive is written with libarchive's writer.
struct ArchiveKind {
  std::string name;
  int (*format)(struct archive*);
  int (*filter)(struct archive*) = nullptr;
  std::string options = {};
  std::string passphrase = {};
};

namespace archive_kinds {

inline const ArchiveKind kZip{"zip", archive_write_set_format_zip};
inline const ArchiveKind kStoredZip{"stored zip", archive_write_set_format_zip, nullptr,
                                    "zip:compression=store"};
inline const ArchiveKind kSevenZip{"7z", archive_write_set_format_7zip};
inline const ArchiveKind kStoredSevenZip{"stored 7z", archive_write_set_format_7zip, nullptr,
                                         "7zip:compression=store"};
inline const ArchiveKind kGzip{"gzip", archive_write_set_format_raw, archive_write_add_filter_gzip};
inline const ArchiveKind kTarGzip{"tar.gz", archive_write_set_format_pax_restricted,
                                  archive_write_add_filter_gzip};
inline const ArchiveKind kXz{"xz", archive_write_set_format_raw, archive_write_add_filter_xz};
inline const ArchiveKind kTarXz{"tar.xz", archive_write_set_format_pax_restricted,
                                archive_write_add_filter_xz};
inline const ArchiveKind kCpioBzip2{"cpio.bz2", archive_write_set_format_cpio_newc,
                                    archive_write_add_filter_bzip2};
inline const ArchiveKind kEncryptedZip{"encrypted zip", archive_write_set_format_zip, nullptr,
                                       "zip:encryption=zipcrypt", "secret"};
inline const ArchiveKind kMtree{"mtree", archive_write_set_format_mtree};
// A zip written fast, for large members.
inline const ArchiveKind kFastZip{"fast zip", archive_write_set_format_zip, nullptr,
                                  "zip:compression-level=1"};

}  // namespace archive_kinds

// Writes the content of a member with the writer, in pieces of its own.
using ContentWriter = std::function<void(const Member&, struct archive*)>;

// An archive of `members`, as a test's failures report what went wrong;
// the content of each comes from `write`, when it is set, which writes
// `size_of_written` bytes.
std::string MakeArchive(const ArchiveKind& kind, const std::vector<Member>& members,
                        const ContentWriter& write = nullptr, std::uint64_t size_of_written = 0);

// An ARC archive of one stored member: a format libarchive does not read.
std::string ArcArchive(const std::string& name, const std::string& content);
// The first header of an ARJ archive, and a member stored after it.
std::string ArjArchive(const std::string& name, const std::string& content);

}  // namespace testing_support
