#include "platform/archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "archive_maker.h"
#include "platform/disk/real_disk.h"
#include "platform/disk/text_reader.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

// How much the heap holds, from the allocator in use: the sanitizer's own,
// or the C library's.
#if defined(__SANITIZE_ADDRESS__)
#define DARUDAZO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DARUDAZO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(DARUDAZO_ADDRESS_SANITIZER)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace platform {
namespace {

using testing_support::ArcArchive;
using testing_support::ArchiveKind;
using testing_support::ArjArchive;
using testing_support::MakeArchive;
using testing_support::Member;
using namespace testing_support::archive_kinds;

std::size_t HeapInUse() {
#if defined(DARUDAZO_ADDRESS_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A few nodes of a net, as a nodelist holds them.
std::string Nodelist(const std::string& net = "240") {
  return testing_support::Dos(
             ";A FidoNet Nodelist for Friday, December 18, 1992 -- Day number 352\n"
             "Zone,2,Europe,Munich,Some_One,49-89-5550000,9600,CM,XA\n"
             "Host," +
             net + ",Net_" + net +
             ",Hamburg,Host_Sysop,49-40-5550001,9600,CM,XA,V32B\n"
             ",1,Alpha_Point_BBS,Hamburg,John_Doe,49-40-5550123,9600,CM,XA,V32,V32B\n"
             ",2,Harbour_Light,Hamburg,Anna_Example,49-40-5550124,2400,XA\n"
             ";\n") +
         "\x1a";
}

// Text of `size` bytes whose every block differs, so that a block read from
// the wrong place or twice shows.
std::string NumberedText(std::size_t size) {
  std::string text;
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += ",";
    text += std::to_string(line * 7919 % 1000003);
    text += ",Node_";
    text += std::to_string(line);
    text += ",Town,Sysop_Name,49-40-";
    text += std::to_string(5550000 + line);
    text += ",9600,CM\r\n";
  }
  text.resize(size);
  return text;
}

// A disk for the reader to work on, with a way to put a file there.
class DiskUnderTest {
 public:
  virtual ~DiskUnderTest() = default;
  virtual Disk& disk() = 0;
  virtual void Put(const std::string& name, const std::string& content) = 0;
  // How many files are open, where the disk can tell.
  virtual std::optional<std::size_t> OpenCount() const = 0;
};

class RealDiskUnderTest : public DiskUnderTest {
 public:
  Disk& disk() override { return disk_; }
  void Put(const std::string& name, const std::string& content) override {
    testing_support::WriteFile(temp_ / name, content);
  }
  std::optional<std::size_t> OpenCount() const override { return std::nullopt; }

 private:
  testing_support::TempDir temp_;
  RealDisk disk_{temp_.path()};
};

class MemoryDiskUnderTest : public DiskUnderTest {
 public:
  Disk& disk() override { return disk_; }
  void Put(const std::string& name, const std::string& content) override { disk_.AddFile(name, content); }
  std::optional<std::size_t> OpenCount() const override { return disk_.open_count(); }

 private:
  testing_support::TempDir temp_;  // every test has its own directory
  MemoryDisk disk_;
};

struct DiskKind {
  std::string name;
  std::function<std::unique_ptr<DiskUnderTest>()> make;
};

std::string PrintDiskKind(const testing::TestParamInfo<DiskKind>& info) { return info.param.name; }
void PrintTo(const DiskKind& kind, std::ostream* out) { *out << kind.name; }

// What reading a member to its end gave: its bytes, and the error that
// ended it early.
struct Reading {
  std::string bytes;
  ErrorNumber error = kNoError;
  Cause cause = Cause::kNone;
};

Reading ReadToEnd(ByteSource& source, std::size_t chunk = 4096) {
  Reading reading;
  std::vector<std::byte> buffer(chunk);
  while (true) {
    auto n = source.Read(buffer);
    if (!n.ok()) {
      reading.error = n.error();
      reading.cause = n.cause();
      return reading;
    }
    if (*n == 0) {
      return reading;
    }
    reading.bytes.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

class ArchiveReaderTest : public testing::TestWithParam<DiskKind> {
 protected:
  void SetUp() override { under_test_ = GetParam().make(); }

  Disk& disk() { return under_test_->disk(); }
  void Put(const std::string& name, const std::string& content) { under_test_->Put(name, content); }
  void ExpectNothingOpen() {
    if (auto open = under_test_->OpenCount()) {
      EXPECT_EQ(*open, 0u) << "files left open";
    }
  }

  std::unique_ptr<DiskUnderTest> under_test_;
};

INSTANTIATE_TEST_SUITE_P(
    Disks, ArchiveReaderTest,
    testing::Values(DiskKind{"MemoryDisk", [] { return std::make_unique<MemoryDiskUnderTest>(); }},
                    DiskKind{"RealDisk", [] { return std::make_unique<RealDiskUnderTest>(); }}),
    PrintDiskKind);

TEST_P(ArchiveReaderTest, ChoosesTheMemberByNameElseTheOnlyOne) {
  const std::string list = Nodelist();
  const std::string other = Nodelist("512");
  const struct {
    std::string name;
    ArchiveKind kind;
    std::vector<Member> members;
    std::string wanted;
    std::string member_name;
    std::string format_name;
    std::string content;
  } cases[] = {
      {"zip, name as wanted", kZip, {{"NODELIST.352", list}}, "NODELIST.352", "NODELIST.352", "ZIP", list},
      {"zip, name in lower case",
       kZip,
       {{"nodelist.352", list}},
       "NODELIST.352",
       "nodelist.352",
       "ZIP",
       list},
      {"zip, wanted in lower case",
       kZip,
       {{"NODELIST.352", list}},
       "nodelist.352",
       "NODELIST.352",
       "ZIP",
       list},
      {"stored zip", kStoredZip, {{"NODELIST.352", list}}, "NODELIST.352", "NODELIST.352", "ZIP", list},
      {"7z", kSevenZip, {{"NODELIST.352", list}}, "NodeList.352", "NODELIST.352", "7Z", list},
      {"tar compressed with gzip",
       kTarGzip,
       {{"NODELIST.352", list}},
       "NODELIST.352",
       "NODELIST.352",
       "TAR+GZIP",
       list},
      {"tar compressed with xz",
       kTarXz,
       {{"NODELIST.352", list}},
       "NODELIST.352",
       "NODELIST.352",
       "TAR+XZ",
       list},
      {"cpio compressed with bzip2",
       kCpioBzip2,
       {{"NODELIST.352", list}},
       "NODELIST.352",
       "NODELIST.352",
       "CPIO+BZIP2",
       list},
      {"a lone gzip stream", kGzip, {{"NODELIST.352", list}}, "NODELIST.352", "data", "GZIP", list},
      {"zip of two, the wanted one second",
       kZip,
       {{"README.TXT", other}, {"NODELIST.352", list}},
       "NODELIST.352",
       "NODELIST.352",
       "ZIP",
       list},
      {"zip of two, the wanted one first",
       kZip,
       {{"nodelist.352", list}, {"README.TXT", other}},
       "NODELIST.352",
       "nodelist.352",
       "ZIP",
       list},
      {"7z of two, the wanted one second",
       kSevenZip,
       {{"README.TXT", other}, {"NODELIST.352", list}},
       "NODELIST.352",
       "NODELIST.352",
       "7Z",
       list},
      {"the only member, named otherwise",
       kZip,
       {{"NODES.TXT", list}},
       "NODELIST.352",
       "NODES.TXT",
       "ZIP",
       list},
      {"the only member of a 7z, named otherwise",
       kSevenZip,
       {{"NODES.TXT", list}},
       "NODELIST.352",
       "NODES.TXT",
       "7Z",
       list},
      {"the only file beside a directory",
       kZip,
       {{"NODES/", ""}, {"NODES/NODELIST.352", list}},
       "NODELIST.352",
       "NODES/NODELIST.352",
       "ZIP",
       list},
      {"an empty member", kZip, {{"NODELIST.352", ""}}, "NODELIST.352", "NODELIST.352", "ZIP", ""},
      {"no name wanted, the only member", kZip, {{"NODELIST.352", list}}, "", "NODELIST.352", "ZIP", list},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Put("NODELIST.Z52", MakeArchive(test.kind, test.members));
    ArchiveReader reader(disk());
    ArchiveOpening opening = reader.Open("nodelist.z52", test.wanted);
    ASSERT_EQ(opening.outcome, ArchiveOutcome::kMemberSelected)
        << opening.Description() << " (outcome " << static_cast<int>(opening.outcome) << ")";
    EXPECT_TRUE(reader.is_open());
    EXPECT_EQ(reader.member_name(), test.member_name);
    EXPECT_EQ(reader.format_name(), test.format_name);
    Reading reading = ReadToEnd(reader);
    EXPECT_EQ(reading.error, kNoError);
    EXPECT_EQ(reading.bytes, test.content);
    // At the end the member stays ended.
    std::byte more[4];
    auto again = reader.Read(more);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0u);
    EXPECT_TRUE(reader.Close().ok());
    ExpectNothingOpen();
  }
}

TEST_P(ArchiveReaderTest, WhatIsNoMemberToReadIsToldApart) {
  const std::string list = Nodelist();
  std::vector<Member> seven;
  for (int i = 1; i <= 7; ++i) {
    seven.push_back({"PART" + std::to_string(i) + ".TXT", list});
  }
  const std::string zip = MakeArchive(kZip, {{"NODELIST.352", NumberedText(100000)}});
  const std::string seven_zip = MakeArchive(kSevenZip, {{"NODELIST.352", list}});
  const struct {
    std::string name;
    std::string bytes;
    ArchiveOutcome outcome;
    std::string description;  // its beginning, for a reason in the library's words
  } cases[] = {
      {"two members, neither wanted", MakeArchive(kZip, {{"README.TXT", list}, {"NODES.TXT", list}}),
       ArchiveOutcome::kNoMember, "no member named NODELIST.352 (it holds README.TXT, NODES.TXT)"},
      {"seven members, none wanted", MakeArchive(kSevenZip, seven), ArchiveOutcome::kNoMember,
       "no member named NODELIST.352 (it holds PART1.TXT, PART2.TXT, PART3.TXT, PART4.TXT, PART5.TXT and 2 "
       "more)"},
      {"a directory and no file", MakeArchive(kZip, {{"NODES/", ""}}), ArchiveOutcome::kNoMember,
       "no member named NODELIST.352 (it holds no file)"},
      {"an ARC archive", ArcArchive("NODELIST.352", list), ArchiveOutcome::kUnreadable,
       "an archive that cannot be read: Unrecognized archive format"},
      {"an ARJ archive", ArjArchive("NODELIST.352", list), ArchiveOutcome::kUnreadable,
       "an archive that cannot be read: Unrecognized archive format"},
      {"an encrypted member", MakeArchive(kEncryptedZip, {{"NODELIST.352", list}}),
       ArchiveOutcome::kUnreadable, "an archive that cannot be read: "},
      {"a zip cut inside its first header", zip.substr(0, 20), ArchiveOutcome::kDamaged, "damaged archive: "},
      {"a 7z cut short", seven_zip.substr(0, seven_zip.size() - 20), ArchiveOutcome::kDamaged,
       "damaged archive: "},
      {"a 7z with its signature header broken", seven_zip.substr(0, 12) + "\xff\xff" + seven_zip.substr(14),
       ArchiveOutcome::kDamaged, "damaged archive: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Put("NODELIST.Z52", test.bytes);
    ArchiveReader reader(disk());
    ArchiveOpening opening = reader.Open("NODELIST.Z52", "NODELIST.352");
    EXPECT_EQ(opening.outcome, test.outcome) << opening.Description();
    EXPECT_EQ(opening.Description().substr(0, test.description.size()), test.description)
        << opening.Description();
    EXPECT_GT(opening.Description().size(), test.description.size() - 1);
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(reader.Read(std::span<std::byte>()).error(), kFileNotOpen);
    ExpectNothingOpen();
  }
}

// A file that is neither an archive nor compressed is read as it is: the
// caller takes it for a plain list.
TEST_P(ArchiveReaderTest, PlainBytesAreNotAnArchiveAndReadAsTheyAre) {
  const struct {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"a nodelist", Nodelist()},
      {"a list of many blocks", NumberedText(300000)},
      {"one line without an end", "Host,240"},
      {"an empty file", ""},
      {"code page 437 and control bytes", "\xc4\xcd\x1b[0m\x01\r\n"},
      // An mtree file names files of the host as its members: it is read as
      // the text it is, never as those files.
      {"an mtree listing", MakeArchive(kMtree, {{"NODELIST.352", Nodelist()}})},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Put("NODELIST.352", test.bytes);
    ArchiveReader reader(disk());
    ArchiveOpening opening = reader.Open("nodelist.352", "NODELIST.352");
    EXPECT_EQ(opening.outcome, ArchiveOutcome::kNotAnArchive) << opening.Description();
    EXPECT_EQ(opening.Description(), "not an archive");
    EXPECT_EQ(reader.member_name(), "");
    EXPECT_EQ(reader.format_name(), "");
    Reading reading = ReadToEnd(reader, 7);
    EXPECT_EQ(reading.error, kNoError);
    EXPECT_EQ(reading.bytes, test.bytes);
    EXPECT_TRUE(reader.Close().ok());
    ExpectNothingOpen();
  }
}

TEST_P(ArchiveReaderTest, AFileThatCannotBeOpenedIsADiskError) {
  Put("NODES/README.TXT", "x");
  const struct {
    std::string path;
    ErrorNumber error;
    std::string cause;
  } cases[] = {
      {"NODES\\NODELIST.Z52", kFileNotFound, "No such file or directory"},
      {"NOWHERE\\NODELIST.Z52", kPathNotFound, "No such file or directory"},
      {"NODES", kAccessDenied, "Is a directory"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    ArchiveReader reader(disk());
    ArchiveOpening opening = reader.Open(test.path, "NODELIST.352");
    EXPECT_EQ(opening.outcome, ArchiveOutcome::kDiskError);
    EXPECT_EQ(opening.error, test.error);
    EXPECT_EQ(CauseText(Status(opening.error, opening.error_cause)), test.cause);
    EXPECT_EQ(opening.Description(), "error " + std::to_string(test.error) + " (" + test.cause + ")");
    EXPECT_FALSE(reader.is_open());
  }
}

// Member data that is damaged or cut short ends the reading with error 100,
// never with an early end that would pass for the whole member.
TEST_P(ArchiveReaderTest, DamagedMemberDataIsAReadError) {
  const std::string text = NumberedText(2000000);
  const std::string zip = MakeArchive(kZip, {{"NODELIST.352", text}});
  const std::string gzip = MakeArchive(kGzip, {{"NODELIST.352", text}});
  const std::string stored = MakeArchive(kStoredZip, {{"NODELIST.352", text}});
  std::string flipped = zip;
  for (std::size_t i = zip.size() / 2; i < zip.size() / 2 + 64; ++i) {
    flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  }
  std::string stored_flipped = stored;
  stored_flipped[stored.size() / 2] = static_cast<char>(stored_flipped[stored.size() / 2] ^ 0x01);
  const struct {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"a zip cut inside the member", zip.substr(0, zip.size() / 2)},
      {"a zip with bytes of the member changed", flipped},
      {"a stored member with one bit changed", stored_flipped},
      {"a gzip stream cut short", gzip.substr(0, gzip.size() / 2)},
      {"a gzip stream without its check", gzip.substr(0, gzip.size() - 8)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Put("NODELIST.Z52", test.bytes);
    ArchiveReader reader(disk());
    ArchiveOpening opening = reader.Open("NODELIST.Z52", "NODELIST.352");
    ASSERT_EQ(opening.outcome, ArchiveOutcome::kMemberSelected) << opening.Description();
    Reading reading = ReadToEnd(reader);
    EXPECT_EQ(reading.error, kDiskReadError);
    EXPECT_EQ(reading.cause, Cause::kDamagedArchive);
    EXPECT_LT(reading.bytes.size(), text.size() + 1);
    // The error stays.
    std::byte more[4];
    EXPECT_EQ(reader.Read(more).error(), kDiskReadError);
    EXPECT_TRUE(reader.Close().ok());
    ExpectNothingOpen();
  }
}

// `archive` with one bit changed in the byte that holds text[at] when the
// member is stored as it is.
std::string WithStoredByteChanged(std::string archive, const std::string& text, std::size_t at) {
  const std::size_t found = archive.find(text.substr(at, 48));
  EXPECT_NE(found, std::string::npos) << "the text is not stored as it is";
  if (found != std::string::npos) {
    archive[found] = static_cast<char>(archive[found] ^ 0x01);
  }
  return archive;
}

// `archive` with one bit changed in its byte `from_end` bytes before its end.
std::string WithByteFromEndChanged(std::string archive, std::size_t from_end) {
  archive[archive.size() - from_end] = static_cast<char>(archive[archive.size() - from_end] ^ 0x01);
  return archive;
}

// The check values of a member (the CRC of zip and 7z, a gzip file's CRC and
// length after its stream, the checks of xz) are found wrong at its end: a
// read error, never an end that would pass for the whole member, with the
// library's words for what failed. gzip's are checked by the plugin itself,
// since the library passes them over; in a tar, after the rest of the tar.
TEST_P(ArchiveReaderTest, ACheckValueFoundWrongAtTheMembersEndIsAReadError) {
  const std::string text = NumberedText(1000000);
  const std::string half = text.substr(0, text.size() / 2);
  const std::size_t near_the_end = text.size() - 1000;
  const std::string gzip = MakeArchive(kGzip, {{"NODELIST.352", text}});
  const struct {
    std::string name;
    std::string bytes;
    std::string reason;  // its beginning
  } cases[] = {
      {"a stored zip, a byte near the member's end changed",
       WithStoredByteChanged(MakeArchive(kStoredZip, {{"NODELIST.352", text}}), text, near_the_end),
       "ZIP bad CRC: "},
      {"a stored 7z, a byte near the member's end changed",
       WithStoredByteChanged(MakeArchive(kStoredSevenZip, {{"NODELIST.352", text}}), text, near_the_end),
       "7-Zip bad CRC: "},
      {"a gzip file, its CRC changed", WithByteFromEndChanged(gzip, 8), "gzip stream: incorrect data check"},
      {"a gzip file, its length changed", WithByteFromEndChanged(gzip, 4),
       "gzip stream: incorrect length check"},
      {"two gzip streams, the second's CRC changed",
       MakeArchive(kGzip, {{"NODELIST.352", half}}) +
           WithByteFromEndChanged(MakeArchive(kGzip, {{"NODELIST.352", text.substr(half.size())}}), 8),
       "gzip stream: incorrect data check"},
      {"a tar compressed with gzip, the member first of two, the CRC changed",
       WithByteFromEndChanged(MakeArchive(kTarGzip, {{"NODELIST.352", text}, {"README.TXT", half}}), 8),
       "gzip stream: incorrect data check"},
      {"an xz file, a byte near its end changed", WithByteFromEndChanged(MakeArchive(kXz, {{"N", text}}), 13),
       "Lzma library error: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Put("NODELIST.Z52", test.bytes);
    ArchiveReader reader(disk());
    ArchiveOpening opening = reader.Open("NODELIST.Z52", "NODELIST.352");
    ASSERT_EQ(opening.outcome, ArchiveOutcome::kMemberSelected) << opening.Description();
    Reading reading = ReadToEnd(reader);
    EXPECT_EQ(reading.error, kDiskReadError);
    EXPECT_EQ(reading.cause, Cause::kDamagedArchive);
    EXPECT_EQ(reader.failure_reason().substr(0, test.reason.size()), test.reason) << reader.failure_reason();
    EXPECT_EQ(reader.failure_reason().find('\n'), std::string::npos);
    std::byte more[4];
    EXPECT_EQ(reader.Read(more).error(), kDiskReadError);
    EXPECT_TRUE(reader.Close().ok());
    EXPECT_EQ(reader.failure_reason(), "");
    ExpectNothingOpen();
  }
}

// What the library takes for a sound gzip file passes the plugin's check
// too: streams one after the other, bytes after the last stream that begin
// no other (passed over, as the library passes them over), a tar's member
// that is not its last.
TEST_P(ArchiveReaderTest, SoundMembersPassTheirChecks) {
  const std::string text = NumberedText(1000000);
  const std::string half = text.substr(0, text.size() / 2);
  const std::string gzip = MakeArchive(kGzip, {{"NODELIST.352", text}});
  const struct {
    std::string name;
    std::string bytes;
    std::string content;
  } cases[] = {
      {"a stored zip", MakeArchive(kStoredZip, {{"NODELIST.352", text}}), text},
      {"a stored 7z", MakeArchive(kStoredSevenZip, {{"NODELIST.352", text}}), text},
      {"a gzip file", gzip, text},
      {"two gzip streams",
       MakeArchive(kGzip, {{"NODELIST.352", half}}) +
           MakeArchive(kGzip, {{"NODELIST.352", text.substr(half.size())}}),
       text},
      {"a gzip file, zeros after it", gzip + std::string(512, '\0'), text},
      {"a gzip file, text after it", gzip + "trailing text\r\n", text},
      {"a gzip file, a second header cut short after it", gzip + std::string("\x1f\x8b\x08\x00", 4), text},
      {"a small gzip file", MakeArchive(kGzip, {{"NODELIST.352", Nodelist()}}), Nodelist()},
      {"a tar compressed with gzip, the member first of two",
       MakeArchive(kTarGzip, {{"NODELIST.352", text}, {"README.TXT", half}}), text},
      {"an xz file", MakeArchive(kXz, {{"N", text}}), text},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Put("NODELIST.Z52", test.bytes);
    ArchiveReader reader(disk());
    ArchiveOpening opening = reader.Open("NODELIST.Z52", "NODELIST.352");
    ASSERT_EQ(opening.outcome, ArchiveOutcome::kMemberSelected) << opening.Description();
    Reading reading = ReadToEnd(reader);
    EXPECT_EQ(reading.error, kNoError) << reader.failure_reason();
    EXPECT_TRUE(reading.bytes == test.content) << reading.bytes.size() << " bytes read";
    EXPECT_TRUE(reader.Close().ok());
    ExpectNothingOpen();
  }
}

// ReadToEnd reads what a reader of the member's text left unread, and finds
// the check at the end right or wrong as a read to the end would; at the end
// already, it reads nothing more.
TEST_P(ArchiveReaderTest, ReadToEndChecksTheRestOfAMemberReadInPart) {
  const std::string text = NumberedText(1000000);
  const std::string zip = MakeArchive(kStoredZip, {{"NODELIST.352", text}});
  const std::string gzip = MakeArchive(kGzip, {{"NODELIST.352", text}});
  const struct {
    std::string name;
    std::string bytes;
    std::size_t read_first;
    bool sound;
  } cases[] = {
      {"a zip, its start read", zip, 1000, true},
      {"a zip, nothing read", zip, 0, true},
      {"a zip, all read", zip, text.size(), true},
      {"a damaged zip, its start read", WithStoredByteChanged(zip, text, text.size() - 1000), 1000, false},
      {"a gzip file, its start read", gzip, 1000, true},
      {"a gzip file, its CRC changed, its start read", WithByteFromEndChanged(gzip, 8), 1000, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Put("NODELIST.Z52", test.bytes);
    ArchiveReader reader(disk());
    ASSERT_TRUE(reader.Open("NODELIST.Z52", "NODELIST.352").ok());
    std::vector<std::byte> first(test.read_first);
    for (std::size_t filled = 0; filled < first.size();) {
      auto n = reader.Read(std::span(first).subspan(filled));
      ASSERT_TRUE(n.ok());
      ASSERT_GT(*n, 0u);
      filled += *n;
    }
    Status rest = reader.ReadToEnd();
    std::byte more[4];
    if (test.sound) {
      EXPECT_TRUE(rest.ok()) << reader.failure_reason();
      auto after = reader.Read(more);
      ASSERT_TRUE(after.ok());
      EXPECT_EQ(*after, 0u);
      EXPECT_TRUE(reader.ReadToEnd().ok());
    } else {
      EXPECT_EQ(rest.error(), kDiskReadError);
      EXPECT_EQ(rest.cause(), Cause::kDamagedArchive);
      EXPECT_NE(reader.failure_reason(), "");
      EXPECT_EQ(reader.Read(more).error(), kDiskReadError);
    }
    EXPECT_TRUE(reader.Close().ok());
    ExpectNothingOpen();
  }
}

// A small gzip file lies whole in the first blocks the opening reads: a CRC
// that fails there makes it a damaged archive, which a search passes over,
// as a 7z whose member comes with its failed CRC in the first bytes.
TEST_P(ArchiveReaderTest, ASmallMemberWhoseCheckFailsInTheFirstBytesIsADamagedArchive) {
  Put("NODELIST.Z52", WithByteFromEndChanged(MakeArchive(kGzip, {{"NODELIST.352", Nodelist()}}), 8));
  ArchiveReader reader(disk());
  ArchiveOpening opening = reader.Open("NODELIST.Z52", "NODELIST.352");
  EXPECT_EQ(opening.outcome, ArchiveOutcome::kDamaged);
  EXPECT_EQ(opening.Description(), "damaged archive: gzip stream: incorrect data check");
  EXPECT_FALSE(reader.is_open());
  ExpectNothingOpen();
}

// Every operation of the disk that an opening makes fails in turn: each is
// reported as that disk error, and the file is closed again.
TEST_P(ArchiveReaderTest, EveryFailingOperationOfAnOpeningIsADiskError) {
  constexpr ErrorNumber kInjected = 29;
  for (const ArchiveKind& kind : {kZip, kSevenZip, kGzip}) {
    SCOPED_TRACE(kind.name);
    // A gzip stream holds one member only.
    std::vector<Member> members = {{"NODELIST.352", NumberedText(300000)}};
    if (kind.filter == nullptr) {
      members.insert(members.begin(), {"README.TXT", "read me\r\n"});
    }
    Put("NODELIST.Z52", MakeArchive(kind, members));
    std::size_t operations_of_opening = 0;
    {
      FaultInjectingDisk counting(disk());
      ArchiveReader reader(counting);
      ASSERT_TRUE(reader.Open("NODELIST.Z52", "NODELIST.352").ok());
      operations_of_opening = counting.operations().size();
    }
    ASSERT_GT(operations_of_opening, 2u);
    for (std::size_t failing = 1; failing <= operations_of_opening; ++failing) {
      FaultInjectingDisk faulty(disk());
      faulty.FailAt(failing, kInjected);
      ArchiveReader reader(faulty);
      ArchiveOpening opening = reader.Open("NODELIST.Z52", "NODELIST.352");
      SCOPED_TRACE("operation " + std::to_string(failing) + ", " + faulty.operations()[failing - 1].kind);
      EXPECT_EQ(opening.outcome, ArchiveOutcome::kDiskError) << opening.Description();
      EXPECT_EQ(opening.error, kInjected);
      EXPECT_EQ(opening.error_cause, FaultInjectingDisk::InjectedCause(kInjected));
      EXPECT_FALSE(reader.is_open());
      ExpectNothingOpen();
    }
  }
}

// A read of the disk that fails part-way through the member is a read
// error with the disk's number, after the member's bytes before it.
TEST_P(ArchiveReaderTest, AReadFailingPartWayIsTheDisksError) {
  constexpr ErrorNumber kInjected = 29;
  const std::string text = NumberedText(1000000);
  for (const ArchiveKind& kind : {kStoredZip, kZip, kSevenZip, kGzip}) {
    SCOPED_TRACE(kind.name);
    Put("NODELIST.Z52", MakeArchive(kind, {{"NODELIST.352", text}}));
    std::vector<std::size_t> reads_while_reading;
    {
      FaultInjectingDisk counting(disk());
      ArchiveReader reader(counting);
      ASSERT_TRUE(reader.Open("NODELIST.Z52", "NODELIST.352").ok());
      std::size_t after_opening = counting.operations().size();
      ASSERT_EQ(ReadToEnd(reader).bytes, text);
      for (std::size_t i = after_opening; i < counting.operations().size(); ++i) {
        if (counting.operations()[i].kind == "read") {
          reads_while_reading.push_back(i + 1);
        }
      }
    }
    // A 7z member's packed bytes are all read while its headers are.
    if (kind.name == "7z" && reads_while_reading.empty()) {
      continue;
    }
    ASSERT_FALSE(reads_while_reading.empty());
    for (std::size_t failing :
         {reads_while_reading.front(), reads_while_reading[reads_while_reading.size() / 2]}) {
      SCOPED_TRACE("operation " + std::to_string(failing));
      FaultInjectingDisk faulty(disk());
      faulty.FailAt(failing, kInjected);
      ArchiveReader reader(faulty);
      ASSERT_TRUE(reader.Open("NODELIST.Z52", "NODELIST.352").ok());
      Reading reading = ReadToEnd(reader);
      EXPECT_TRUE(faulty.fault_fired());
      EXPECT_EQ(reading.error, kInjected);
      EXPECT_EQ(reading.cause, FaultInjectingDisk::InjectedCause(kInjected));
      EXPECT_EQ(reading.bytes, text.substr(0, reading.bytes.size()));
      EXPECT_LT(reading.bytes.size(), text.size());
      std::byte more[4];
      EXPECT_EQ(reader.Read(more).error(), kInjected);
    }
  }
}

TEST_P(ArchiveReaderTest, ClosingReleasesTheFileAndAnotherCanBeOpened) {
  constexpr ErrorNumber kInjected = 29;
  Put("FIRST.ZIP", MakeArchive(kZip, {{"NODELIST.352", "first\r\n"}}));
  Put("SECOND.7Z", MakeArchive(kSevenZip, {{"NODELIST.359", "second\r\n"}}));
  FaultInjectingDisk faulty(disk());
  ArchiveReader reader(faulty);
  EXPECT_EQ(reader.Close().error(), kFileNotOpen);
  ASSERT_TRUE(reader.Open("FIRST.ZIP", "NODELIST.352").ok());
  // Opening again closes the first file.
  ASSERT_TRUE(reader.Open("SECOND.7Z", "NODELIST.359").ok());
  EXPECT_EQ(reader.format_name(), "7Z");
  EXPECT_EQ(ReadToEnd(reader).bytes, "second\r\n");
  faulty.FailAt(faulty.operations().size() + 1, kInjected);
  EXPECT_EQ(reader.Close().error(), kInjected);
  EXPECT_EQ(faulty.operations().back().kind, "close");
  EXPECT_FALSE(reader.is_open());
  EXPECT_EQ(reader.Close().error(), kFileNotOpen);
  EXPECT_EQ(reader.Read(std::span<std::byte>()).error(), kFileNotOpen);
  EXPECT_EQ(reader.member_name(), "");
  ExpectNothingOpen();
}

// The text reader takes a member's lines by the rules of a plain file.
TEST_P(ArchiveReaderTest, TheTextReaderReadsAMembersLinesAsThoseOfTheFile) {
  const std::string texts[] = {
      Nodelist(),
      "unix\nlines\n",
      std::string(300, 'x') + "\r\nafter a long line\r\n",
      std::string("before\r\n\x1a") + "behind the Ctrl-Z\r\n",
      NumberedText(200000),
  };
  for (const std::string& text : texts) {
    {
      SCOPED_TRACE(text.substr(0, 20));
      Put("NODELIST.352", text);
      Put("NODELIST.Z52", MakeArchive(kZip, {{"NODELIST.352", text}}));
      auto lines_of = [&](TextReader& reader) {
        std::vector<std::string> lines;
        while (true) {
          auto at_end = reader.AtEnd();
          EXPECT_TRUE(at_end.ok());
          if (!at_end.ok() || *at_end) {
            return lines;
          }
          auto line = reader.ReadLineView();
          EXPECT_TRUE(line.ok());
          lines.emplace_back(*line);
        }
      };
      TextReader plain(disk(), 4096);
      ASSERT_TRUE(plain.Open("NODELIST.352").ok());
      ArchiveReader member(disk());
      ASSERT_TRUE(member.Open("NODELIST.Z52", "NODELIST.352").ok());
      TextReader from_member(disk(), 4096);
      from_member.Open(member);
      EXPECT_EQ(lines_of(from_member), lines_of(plain));
      EXPECT_TRUE(from_member.Close().ok());
      EXPECT_TRUE(member.is_open());
      EXPECT_TRUE(member.Close().ok());
    }
  }
}

// The standard input has no positions: it is read in one pass.
TEST(ArchiveReaderStream, TheStandardInputIsReadInOnePass) {
  testing_support::TempDir temp;
  const std::string list = Nodelist();
  const struct {
    std::string name;
    std::string bytes;
    ArchiveOutcome outcome;
    std::string content;
  } cases[] = {
      {"a zip with the wanted member", MakeArchive(kZip, {{"README.TXT", "x"}, {"nodelist.352", list}}),
       ArchiveOutcome::kMemberSelected, list},
      {"a gzip stream", MakeArchive(kGzip, {{"NODELIST.352", list}}), ArchiveOutcome::kMemberSelected, list},
      {"a tar compressed with xz", MakeArchive(kTarXz, {{"NODELIST.352", list}}),
       ArchiveOutcome::kMemberSelected, list},
      // Read on, plain bytes that were looked at need no second pass.
      {"a plain list", list, ArchiveOutcome::kNotAnArchive, list},
      {"a large plain list", NumberedText(300000), ArchiveOutcome::kNotAnArchive, NumberedText(300000)},
      {"nothing", "", ArchiveOutcome::kNotAnArchive, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryDisk disk;
    disk.SetStandardInput(test.bytes);
    FaultInjectingDisk watching(disk);
    ArchiveReader reader(watching);
    ArchiveOpening opening = reader.Open("", "NODELIST.352");
    EXPECT_EQ(opening.outcome, test.outcome) << opening.Description();
    Reading reading = ReadToEnd(reader);
    EXPECT_EQ(reading.error, kNoError);
    EXPECT_EQ(reading.bytes, test.content);
    for (const auto& operation : watching.operations()) {
      EXPECT_TRUE(operation.kind == "open" || operation.kind == "read") << operation.kind;
    }
    EXPECT_TRUE(reader.Close().ok());
  }
}

// A gzip stream on the standard input is checked in its one pass as well.
TEST(ArchiveReaderStream, AGzipStreamIsCheckedInItsOnePass) {
  testing_support::TempDir temp;
  // Larger than what the opening reads, so that the check comes later.
  const std::string text = NumberedText(2000000);
  const std::string gzip = MakeArchive(kGzip, {{"NODELIST.352", text}});
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound" : "its CRC changed");
    MemoryDisk disk;
    disk.SetStandardInput(sound ? gzip : WithByteFromEndChanged(gzip, 8));
    ArchiveReader reader(disk);
    ASSERT_TRUE(reader.Open("", "NODELIST.352").ok());
    Reading reading = ReadToEnd(reader);
    EXPECT_EQ(reading.error, sound ? kNoError : kDiskReadError);
    EXPECT_EQ(reader.failure_reason(), sound ? "" : "gzip stream: incorrect data check");
    EXPECT_TRUE(reader.Close().ok());
  }
}

// The single member of an archive on a stream has been passed by when the
// archive turns out to hold no other; a file would be read again for it.
TEST(ArchiveReaderStream, ASingleMemberNamedOtherwiseCannotBeTakenFromAStream) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.SetStandardInput(MakeArchive(kZip, {{"NODES.TXT", Nodelist()}}));
  ArchiveReader reader(disk);
  ArchiveOpening opening = reader.Open("", "NODELIST.352");
  EXPECT_EQ(opening.outcome, ArchiveOutcome::kNoMember);
  EXPECT_TRUE(opening.one_member_of_a_stream);
  EXPECT_EQ(
      opening.Description(),
      "its one member NODES.TXT is not named NODELIST.352, and a stream cannot be read again to take it");
  EXPECT_FALSE(reader.is_open());
  EXPECT_EQ(disk.open_count(), 0u);
}

// A FIFO on the host has no positions either: the archive in it is read in
// one pass, without a seek, which the FIFO would refuse.
TEST(ArchiveReaderStream, AFifoOnTheHostIsReadInOnePass) {
  testing_support::TempDir temp;
  const std::string list = Nodelist();
  // Small enough to fit the pipe whole, so that the writer is done however
  // much of it the reader takes.
  const std::string zip = MakeArchive(kZip, {{"README.TXT", "x"}, {"NODELIST.352", list}});
  ASSERT_LT(zip.size(), 4096u);
  ASSERT_EQ(mkfifo((temp / "NODELIST.Z52").c_str(), 0644), 0);
  std::thread writer([&] {
    int fd = open((temp / "NODELIST.Z52").c_str(), O_WRONLY);
    if (fd >= 0) {
      (void)!write(fd, zip.data(), zip.size());
      close(fd);
    }
  });
  RealDisk disk(temp.path());
  ArchiveReader reader(disk);
  ArchiveOpening opening = reader.Open("nodelist.z52", "NODELIST.352");
  EXPECT_EQ(opening.outcome, ArchiveOutcome::kMemberSelected) << opening.Description();
  EXPECT_EQ(ReadToEnd(reader).bytes, list);
  EXPECT_TRUE(reader.Close().ok());
  writer.join();
}

// A member far larger than anything the reader holds is streamed: the heap
// grows by the library's buffers alone, not by the member.
TEST(ArchiveReaderMemory, ALargeMemberIsStreamed) {
  testing_support::TempDir temp;
  constexpr std::size_t kLines = 800000;
  auto line = [](std::size_t i) {
    char text[96];
    int n = std::snprintf(text, sizeof text,
                          ",%zu,Node_%zu_BBS,Town_%zu,Sysop_%zu,49-%zu-%07zu,9600,CM,XA,V32B\r\n", i % 10000,
                          i, i % 977, i * 31 % 100003, 10 + i % 90, i * 7919 % 10000000);
    return std::string(text, static_cast<std::size_t>(n));
  };
  // The member is written a line at a time, and checked by its hash: the
  // test never holds it whole either.
  std::uint64_t size = 0;
  std::uint64_t hash = 1469598103934665603u;
  auto add_to_hash = [](std::uint64_t& into, const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      into = (into ^ static_cast<unsigned char>(bytes[i])) * 1099511628211u;
    }
  };
  for (std::size_t i = 0; i < kLines; ++i) {
    std::string text = line(i);
    size += text.size();
    add_to_hash(hash, text.data(), text.size());
  }
  ASSERT_GT(size, 50u * 1000 * 1000);
  std::string zip = MakeArchive(
      kFastZip, {{"NODELIST.352", ""}},
      [&](const Member&, struct archive* writer) {
        std::string chunk;
        for (std::size_t i = 0; i < kLines; ++i) {
          chunk += line(i);
          if (chunk.size() > 60000 || i + 1 == kLines) {
            ASSERT_EQ(archive_write_data(writer, chunk.data(), chunk.size()),
                      static_cast<la_ssize_t>(chunk.size()));
            chunk.clear();
          }
        }
      },
      size);
  MemoryDisk disk;
  disk.AddFile("NODELIST.Z52", std::move(zip));

  std::vector<std::byte> buffer(16 * 1024);
  const std::size_t before = HeapInUse();
  std::size_t peak = before;
  std::uint64_t read = 0;
  std::uint64_t read_hash = 1469598103934665603u;
  {
    ArchiveReader reader(disk);
    ASSERT_TRUE(reader.Open("NODELIST.Z52", "NODELIST.352").ok());
    while (true) {
      peak = std::max(peak, HeapInUse());
      auto n = reader.Read(buffer);
      ASSERT_TRUE(n.ok()) << "error " << n.error();
      if (*n == 0) {
        break;
      }
      add_to_hash(read_hash, reinterpret_cast<const char*>(buffer.data()), *n);
      read += *n;
    }
    peak = std::max(peak, HeapInUse());
  }
  EXPECT_EQ(read, size);
  EXPECT_EQ(read_hash, hash);
  const std::size_t grown = peak - std::min(peak, before);
  RecordProperty("heap_growth_bytes", std::to_string(grown));
  RecordProperty("member_bytes", std::to_string(size));
  std::printf("member of %llu bytes read with the heap %zu bytes above its start at most\n",
              static_cast<unsigned long long>(size), grown);
  EXPECT_LT(grown, 1024u * 1024) << "the heap grew by " << grown << " bytes";
}

}  // namespace
}  // namespace platform
