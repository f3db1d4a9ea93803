/*
 * Builds archives in memory and hands each back as a string of raw bytes. One path drives
 * libarchive's writer through its setup, its entries and its close, with a callback collecting the
 * output; the other two lay out ARC and ARJ headers by hand. Problems in the libarchive path are
 * recorded as non-fatal test failures, so a string comes back even then and the calling test
 * carries on with it.
 */
#include "archive_maker.h"

#include <archive_entry.h>

#include <gtest/gtest.h>

namespace testing_support {

namespace {

// libarchive's write callback. Returning the full size tells the library that the whole block was
// taken; a smaller count would make it offer the rest again.
la_ssize_t AppendTo(struct archive*, void* out, const void* data, std::size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

// Format, filter, passphrase and options must all be set before the open, and the options after
// the format and filter that they address.
std::string MakeArchive(const ArchiveKind& kind, const std::vector<Member>& members,
                        const ContentWriter& write, std::uint64_t size_of_written) {
  struct archive* writer = archive_write_new();
  EXPECT_EQ(kind.format(writer), ARCHIVE_OK) << kind.name;
  if (kind.filter != nullptr) {
    EXPECT_EQ(kind.filter(writer), ARCHIVE_OK) << kind.name;
  }
  if (!kind.passphrase.empty()) {
    EXPECT_EQ(archive_write_set_passphrase(writer, kind.passphrase.c_str()), ARCHIVE_OK);
  }
  if (!kind.options.empty()) {
    EXPECT_EQ(archive_write_set_options(writer, kind.options.c_str()), ARCHIVE_OK)
        << archive_error_string(writer);
  }
  // Without this the last block is padded with zeros up to the full block size, and the string
  // would be longer than the archive.
  EXPECT_EQ(archive_write_set_bytes_in_last_block(writer, 1), ARCHIVE_OK);
  std::string out;
  EXPECT_EQ(archive_write_open(writer, &out, nullptr, AppendTo, nullptr), ARCHIVE_OK) << kind.name;
  for (const Member& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    // The check for an empty name comes first because back() on an empty string is undefined.
    bool directory = !member.name.empty() && member.name.back() == '/';
    archive_entry_set_filetype(entry, directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, directory ? 0755 : 0644);
    archive_entry_set_mtime(entry, 757382400, 0);  // a Friday in 1994
    if (!directory) {
      // The size goes into the header before any content, so a `write` callback must produce
      // exactly `size_of_written` bytes for each member that is not a directory.
      archive_entry_set_size(entry, write ? static_cast<la_int64_t>(size_of_written)
                                          : static_cast<la_int64_t>(member.content.size()));
    }
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK)
        << kind.name << ": " << archive_error_string(writer);
    if (write) {
      // Called for directory members too, so a callback has to write nothing for those.
      write(member, writer);
    } else if (!member.content.empty()) {
      EXPECT_EQ(archive_write_data(writer, member.content.data(), member.content.size()),
                static_cast<la_ssize_t>(member.content.size()))
          << kind.name << ": " << archive_error_string(writer);
    }
    archive_entry_free(entry);
  }
  // Closing flushes the filters and writes what the format puts at its end, such as a zip's
  // central directory. `out` is complete only after this.
  EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK) << kind.name << ": " << archive_error_string(writer);
  archive_write_free(writer);
  return out;
}

std::string ArcArchive(const std::string& name, const std::string& content) {
  std::string arc = "\x1a\x02";  // the mark, then "stored"
  // Twelve characters at most, then NULs up to 13, so the name field ends in at least one NUL:
  // "NODELIST.099" fills it with exactly one.
  std::string padded = name.substr(0, 12);
  padded.resize(13, '\0');
  arc += padded;
  // Lowest byte first, whatever the host's own order: 0x1B92 in two bytes goes out as 92 1B.
  auto little_endian = [&arc](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      arc += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  };
  little_endian(static_cast<std::uint32_t>(content.size()), 4);  // packed size
  little_endian(0x1B92, 2);                                      // date
  little_endian(0x6000, 2);                                      // time
  little_endian(0, 2);                                           // CRC
  arc += content;
  // The length is given because the string would otherwise end at the NUL.
  arc += std::string("\x1a\0", 2);  // end of the archive
  return arc;
}

std::string ArjArchive(const std::string& name, const std::string& content) {
  std::string header;
  header += static_cast<char>(30);  // size of the fixed part
  // One size byte, these 7 and the 22 zeros below make up the 30 announced above; a change to one
  // needs a change to the others.
  header += std::string("\x0b\x01\x00\x00\x00\x00\x00", 7);
  header += std::string(22, '\0');
  header += name + std::string(1, '\0') + std::string(1, '\0');
  std::string arj = "\x60\xea";
  // The size covers the fixed part, the name and two NULs, low byte first. A name of 5 characters
  // gives 30 + 5 + 2 = 37, written as 25 00.
  arj += static_cast<char>(header.size() & 0xFF);
  arj += static_cast<char>(header.size() >> 8);
  arj += header;
  arj += std::string(4, '\0');  // header CRC
  arj += std::string(2, '\0');  // no extended header
  return arj + content;
}

}  // namespace testing_support
