#include "platform/disk/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/disk/forwarding_disk.h"
#include "platform/disk/real_disk.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

constexpr std::size_t kListRecordSize = 345;

// A disk for the record file to work on, with a way to put a file there and
// to look at it afterwards from outside the disk.
class DiskUnderTest {
 public:
  virtual ~DiskUnderTest() = default;
  virtual Disk& disk() = 0;
  virtual void Put(const std::string& name, const std::string& content) = 0;
  virtual std::string Content(const std::string& name) = 0;
};

class RealDiskUnderTest : public DiskUnderTest {
 public:
  Disk& disk() override { return disk_; }
  void Put(const std::string& name, const std::string& content) override {
    testing_support::WriteFile(temp_ / name, content);
  }
  std::string Content(const std::string& name) override { return testing_support::ReadFile(temp_ / name); }

 private:
  testing_support::TempDir temp_;
  RealDisk disk_{temp_.path()};
};

class MemoryDiskUnderTest : public DiskUnderTest {
 public:
  Disk& disk() override { return disk_; }
  void Put(const std::string& name, const std::string& content) override { disk_.AddFile(name, content); }
  std::string Content(const std::string& name) override { return disk_.Content(name); }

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

// Hands out at most a few bytes per read, as pipes and network file systems
// may, before the end of the file.
class TricklingDisk : public ForwardingDisk {
 public:
  TricklingDisk(Disk& inner, std::size_t most_per_read)
      : ForwardingDisk(inner), most_per_read_(most_per_read) {}

  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override {
    return inner().Read(file, buffer.first(std::min(buffer.size(), most_per_read_)));
  }

 private:
  std::size_t most_per_read_;
};

// Record `index` of a test file: bytes that differ from record to record and
// within a record, so a record read from the wrong place shows.
std::string Record(std::size_t index, std::size_t size = kListRecordSize) {
  std::string record(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    record[i] = static_cast<char>((index * 7 + i * 13 + index / 256) & 0xFF);
  }
  record[0] = static_cast<char>(index & 0xFF);
  record[1] = static_cast<char>((index >> 8) & 0xFF);
  return record;
}

std::string Records(std::size_t first, std::size_t count, std::size_t size = kListRecordSize) {
  std::string records;
  for (std::size_t i = first; i < first + count; ++i) {
    records += Record(i, size);
  }
  return records;
}

std::span<const std::byte> Bytes(const std::string& text) { return AsBytes(text); }

class RecordFileTest : public testing::TestWithParam<DiskKind> {
 protected:
  void SetUp() override { under_test_ = GetParam().make(); }

  Disk& disk() { return under_test_->disk(); }
  void Put(const std::string& name, const std::string& content) { under_test_->Put(name, content); }
  std::string Content(const std::string& name) { return under_test_->Content(name); }

  // Reads the next record; empty with a failure when the read fails.
  static std::string ReadRecord(RecordFile& file, std::size_t size = kListRecordSize) {
    std::vector<std::byte> buffer(size);
    Status status = file.ReadNext(buffer);
    EXPECT_TRUE(status.ok()) << "error " << status.error();
    if (!status.ok()) {
      return {};
    }
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  }

  static bool AtEnd(RecordFile& file) {
    auto at_end = file.AtEnd();
    EXPECT_TRUE(at_end.ok()) << "error " << at_end.error();
    return at_end.ok() && *at_end;
  }

 private:
  std::unique_ptr<DiskUnderTest> under_test_;
};

TEST_P(RecordFileTest, CreateWriteAndReadBack) {
  RecordFile file(disk(), kListRecordSize);
  ASSERT_TRUE(file.Create("list.bbs").ok());
  EXPECT_TRUE(AtEnd(file));
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(file.Write(Bytes(Record(i))).ok());
  }
  EXPECT_TRUE(AtEnd(file));
  ASSERT_TRUE(file.Seek(0).ok());
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_FALSE(AtEnd(file));
    EXPECT_EQ(ReadRecord(file), Record(i));
  }
  EXPECT_TRUE(AtEnd(file));
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(Content("list.bbs"), Records(0, 3));
}

TEST_P(RecordFileTest, OpenStartsAtRecordZeroAndSeekGoesByRecord) {
  Put("list.bbs", Records(0, 5));
  RecordFile file(disk(), kListRecordSize);
  ASSERT_TRUE(file.Open("list.bbs").ok());
  EXPECT_EQ(ReadRecord(file), Record(0));
  ASSERT_TRUE(file.Seek(3).ok());
  EXPECT_EQ(ReadRecord(file), Record(3));
  ASSERT_TRUE(file.Seek(1).ok());
  EXPECT_EQ(ReadRecord(file), Record(1));
  EXPECT_EQ(ReadRecord(file), Record(2));
  ASSERT_TRUE(file.Seek(5).ok());
  EXPECT_TRUE(AtEnd(file));
  ASSERT_TRUE(file.Seek(9).ok());
  EXPECT_TRUE(AtEnd(file));
  EXPECT_TRUE(file.Close().ok());
  EXPECT_EQ(Content("list.bbs"), Records(0, 5));
}

TEST_P(RecordFileTest, ShortLastRecordIsError100WhileAtEndIsStillFalse) {
  struct LengthCase {
    std::size_t whole_records;
    std::size_t extra_bytes;
  };
  const std::vector<LengthCase> cases = {{0, 1}, {0, 344}, {2, 100}, {10, 1}, {200, 344}};
  for (const LengthCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.whole_records) + " records and " + std::to_string(test.extra_bytes) +
                 " bytes");
    Put("list.bbs", Records(0, test.whole_records) + Record(test.whole_records).substr(0, test.extra_bytes));
    RecordFile file(disk(), kListRecordSize);
    ASSERT_TRUE(file.Open("list.bbs").ok());
    for (std::size_t i = 0; i < test.whole_records; ++i) {
      ASSERT_FALSE(AtEnd(file));
      ASSERT_EQ(ReadRecord(file), Record(i));
    }
    EXPECT_FALSE(AtEnd(file));
    std::vector<std::byte> buffer(kListRecordSize);
    EXPECT_EQ(file.ReadNext(buffer).error(), kDiskReadError);
    EXPECT_TRUE(file.Close().ok());
  }
}

TEST_P(RecordFileTest, ReadingPastTheEndIsError100) {
  Put("list.bbs", Records(0, 2));
  RecordFile file(disk(), kListRecordSize);
  ASSERT_TRUE(file.Open("list.bbs").ok());
  ASSERT_TRUE(file.Seek(2).ok());
  std::vector<std::byte> buffer(kListRecordSize);
  EXPECT_EQ(file.ReadNext(buffer).error(), kDiskReadError);
}

TEST_P(RecordFileTest, ClosedFileAnswers103) {
  Put("list.bbs", Records(0, 1));
  struct State {
    std::string name;
    std::function<void(RecordFile&)> prepare;
  };
  const std::vector<State> states = {
      {"never opened", [](RecordFile&) {}},
      {"after a failed open",
       [](RecordFile& file) { EXPECT_EQ(file.Open("missing.bbs").error(), kFileNotFound); }},
      {"after a failed create",
       [](RecordFile& file) { EXPECT_EQ(file.Create("no_such_dir/list.bbs").error(), kPathNotFound); }},
      {"after a create where the name is taken",
       [](RecordFile& file) { EXPECT_EQ(file.Create("LIST.BBS").error(), kFileExists); }},
      {"after close",
       [](RecordFile& file) {
         ASSERT_TRUE(file.Open("list.bbs").ok());
         ASSERT_TRUE(file.Close().ok());
       }},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    RecordFile file(disk(), kListRecordSize);
    state.prepare(file);
    EXPECT_FALSE(file.is_open());
    std::vector<std::byte> buffer(kListRecordSize);
    EXPECT_EQ(file.AtEnd().error(), kFileNotOpen);
    EXPECT_EQ(file.ReadNext(buffer).error(), kFileNotOpen);
    EXPECT_EQ(file.ReadRecords().error(), kFileNotOpen);
    EXPECT_EQ(file.Length().error(), kFileNotOpen);
    EXPECT_EQ(file.Seek(0).error(), kFileNotOpen);
    EXPECT_EQ(file.Write(buffer).error(), kFileNotOpen);
    EXPECT_EQ(file.Append(buffer).error(), kFileNotOpen);
    EXPECT_EQ(file.Lock(LockWait::kNoWait).error(), kFileNotOpen);
    EXPECT_EQ(file.Sync().error(), kFileNotOpen);
    EXPECT_EQ(file.Close().error(), kFileNotOpen);
  }
  EXPECT_EQ(Content("list.bbs"), Records(0, 1));
}

// Records appended go to the file's end as it is at the append, also when
// someone else made the file longer since it was opened; what was read and
// where the reading stands are not disturbed.
TEST_P(RecordFileTest, AppendGoesToTheTrueEndAndLeavesThePosition) {
  Put("list.bbs", Records(0, 2));
  RecordFile file(disk(), kListRecordSize);
  ASSERT_TRUE(file.Open("list.bbs").ok());
  ASSERT_EQ(ReadRecord(file), Record(0));
  Put("list.bbs", Records(0, 3));  // another process appended record 2
  ASSERT_TRUE(file.Append(Bytes(Record(7))).ok());
  ASSERT_TRUE(file.Append(Bytes(Record(8))).ok());
  EXPECT_EQ(Content("list.bbs"), Records(0, 3) + Record(7) + Record(8));
  EXPECT_EQ(ReadRecord(file), Record(1));
  EXPECT_EQ(ReadRecord(file), Record(2));
  EXPECT_EQ(ReadRecord(file), Record(7));
  EXPECT_EQ(ReadRecord(file), Record(8));
  EXPECT_TRUE(AtEnd(file));
  EXPECT_TRUE(file.Sync().ok());
  EXPECT_TRUE(file.Close().ok());
}

// The ways a write or an append can fail, and what the record file reports.
struct WriteFault {
  std::string name;
  FaultInjectingDisk::Fault fault;
  ErrorNumber injected;
  ErrorNumber reported;
};
const std::vector<WriteFault> kWriteFaults = {
    {"short write", FaultInjectingDisk::Fault::kShortWrite, kNoError, kDiskWriteError},
    {"failed write", FaultInjectingDisk::Fault::kError, 29, 29},
};

TEST_P(RecordFileTest, FailedAppendsLeaveWholeRecords) {
  for (const WriteFault& test : kWriteFaults) {
    SCOPED_TRACE(test.name);
    Put("list.bbs", Records(0, 2));
    FaultInjectingDisk faulty(disk());
    RecordFile file(faulty, kListRecordSize);
    ASSERT_TRUE(file.Open("list.bbs").ok());
    faulty.FailAt(faulty.operations().size() + 1, test.injected, test.fault);
    EXPECT_EQ(file.Append(Bytes(Record(2))).error(), test.reported);
    EXPECT_TRUE(faulty.fault_fired());
    EXPECT_EQ(Content("list.bbs"), Records(0, 2));
    // The same record again, now without a fault.
    ASSERT_TRUE(file.Append(Bytes(Record(2))).ok());
    EXPECT_TRUE(file.Close().ok());
    EXPECT_EQ(Content("list.bbs"), Records(0, 3));
  }
}

// The failures of the record file's own making name what went wrong.
TEST_P(RecordFileTest, FailuresSayWhy) {
  Put("list.bbs", Records(0, 1) + Record(1).substr(0, 100));
  FaultInjectingDisk faulty(disk());
  RecordFile file(faulty, kListRecordSize);
  ASSERT_TRUE(file.Open("list.bbs").ok());
  std::vector<std::byte> buffer(kListRecordSize);
  ASSERT_TRUE(file.ReadNext(buffer).ok());
  Status cut_short = file.ReadNext(buffer);
  EXPECT_EQ(cut_short.error(), kDiskReadError);
  EXPECT_EQ(CauseText(cut_short), "the file ends inside a record");

  faulty.FailAt(faulty.operations().size() + 1, kNoError, FaultInjectingDisk::Fault::kShortWrite);
  Status full = file.Append(Bytes(Record(2)));
  EXPECT_EQ(full.error(), kDiskWriteError);
  EXPECT_EQ(CauseText(full), "No space left on device");
  ASSERT_TRUE(file.Close().ok());

  Status closed = file.ReadNext(buffer);
  EXPECT_EQ(closed.error(), kFileNotOpen);
  EXPECT_EQ(CauseText(closed), "not open");
}

// One holder at a time: a second opening of the file does not get the lock
// until the first lets it go by closing the file.
TEST_P(RecordFileTest, LockHasOneHolderUntilItsFileCloses) {
  Put("list.bbs", Records(0, 1));
  RecordFile first(disk(), kListRecordSize);
  RecordFile second(disk(), kListRecordSize);
  ASSERT_TRUE(first.Open("list.bbs").ok());
  ASSERT_TRUE(second.Open("LIST.BBS").ok());
  auto taken = first.Lock(LockWait::kNoWait);
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(*taken);
  taken = first.Lock(LockWait::kNoWait);  // its holder asks again
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(*taken);
  taken = second.Lock(LockWait::kNoWait);
  ASSERT_TRUE(taken.ok());
  EXPECT_FALSE(*taken);
  ASSERT_TRUE(first.Close().ok());
  taken = second.Lock(LockWait::kWait);
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(*taken);
  EXPECT_TRUE(second.Close().ok());
  EXPECT_EQ(Content("list.bbs"), Records(0, 1));
}

// Large files are read ahead in blocks; every record must still come from
// its own place, across the block boundaries too.
TEST_P(RecordFileTest, ManyRecordsReadRightAcrossReadAheadBlocks) {
  struct SizeCase {
    std::size_t record_size;
    std::size_t count;
  };
  for (const SizeCase& test : std::vector<SizeCase>{{kListRecordSize, 1000}, {9711, 20}, {1, 70000}}) {
    SCOPED_TRACE("records of " + std::to_string(test.record_size));
    Put("big.dat", Records(0, test.count, test.record_size));
    RecordFile file(disk(), test.record_size);
    ASSERT_TRUE(file.Open("big.dat").ok());
    std::size_t read = 0;
    while (!AtEnd(file) && read <= test.count) {
      std::string record = ReadRecord(file, test.record_size);
      ASSERT_EQ(record, Record(read, test.record_size)) << "record " << read;
      ++read;
    }
    EXPECT_EQ(read, test.count);
    EXPECT_TRUE(file.Close().ok());
  }
}

// A pass over the file in whole records, in place: every record once and in
// order, across the read-ahead blocks (189 list records each) and reads that
// deliver less than asked, then the end, or error 100 for a record cut short.
TEST_P(RecordFileTest, ReadRecordsPassesOverEveryRecordOnce) {
  struct PassCase {
    std::size_t records;
    std::size_t extra_bytes;
    std::size_t most_per_read;  // 0: as much as asked
  };
  const std::vector<PassCase> cases = {
      {0, 0, 0},   {1, 0, 0},   {188, 0, 0},   {189, 0, 0},  {190, 0, 0},   {1000, 0, 0},   {0, 1, 0},
      {2, 100, 0}, {189, 1, 0}, {189, 344, 0}, {20, 0, 100}, {20, 50, 100}, {400, 0, 4096},
  };
  for (const PassCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.records) + " records, " + std::to_string(test.extra_bytes) +
                 " bytes more, reads of at most " + std::to_string(test.most_per_read));
    const std::string content = Records(0, test.records) + Record(test.records).substr(0, test.extra_bytes);
    Put("list.bbs", content);
    TricklingDisk trickling(disk(), test.most_per_read ? test.most_per_read : content.size() + 1);
    RecordFile file(trickling, kListRecordSize);
    ASSERT_TRUE(file.Open("list.bbs").ok());
    auto length = file.Length();
    ASSERT_TRUE(length.ok());
    EXPECT_EQ(*length, content.size());
    std::string passed;
    Result<std::span<const std::byte>> block = file.ReadRecords();
    for (int calls = 0; block.ok() && !(*block).empty() && calls < 2000; ++calls) {
      EXPECT_EQ((*block).size() % kListRecordSize, 0u);
      passed.append(reinterpret_cast<const char*>((*block).data()), (*block).size());
      block = file.ReadRecords();
    }
    EXPECT_EQ(passed, Records(0, test.records));
    EXPECT_EQ(block.error(), test.extra_bytes ? kDiskReadError : kNoError);
    EXPECT_TRUE(file.Close().ok());
  }
}

// Records read one by one after a pass, from where a seek puts them.
TEST_P(RecordFileTest, ReadNextAfterAPassReadsFromTheSeekPosition) {
  Put("list.bbs", Records(0, 400));
  RecordFile file(disk(), kListRecordSize);
  ASSERT_TRUE(file.Open("list.bbs").ok());
  while (true) {
    auto block = file.ReadRecords();
    ASSERT_TRUE(block.ok());
    if ((*block).empty()) {
      break;
    }
  }
  EXPECT_TRUE(AtEnd(file));
  ASSERT_TRUE(file.Seek(399).ok());
  EXPECT_EQ(ReadRecord(file), Record(399));
  ASSERT_TRUE(file.Seek(188).ok());
  EXPECT_EQ(ReadRecord(file), Record(188));
  EXPECT_EQ(ReadRecord(file), Record(189));
  ASSERT_TRUE(file.Seek(0).ok());
  auto block = file.ReadRecords();
  ASSERT_TRUE(block.ok());
  ASSERT_GE((*block).size(), kListRecordSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*block).data()), kListRecordSize), Record(0));
}

// A read that delivers less than asked is no end of the file: the record is
// completed by the reads after it.
TEST_P(RecordFileTest, PartialReadsMakeWholeRecords) {
  Put("list.bbs", Records(0, 20) + Record(20).substr(0, 50));
  TricklingDisk trickling(disk(), 100);
  RecordFile file(trickling, kListRecordSize);
  ASSERT_TRUE(file.Open("list.bbs").ok());
  for (std::size_t i = 0; i < 20; ++i) {
    ASSERT_FALSE(AtEnd(file));
    ASSERT_EQ(ReadRecord(file), Record(i)) << "record " << i;
  }
  EXPECT_FALSE(AtEnd(file));
  std::vector<std::byte> buffer(kListRecordSize);
  EXPECT_EQ(file.ReadNext(buffer).error(), kDiskReadError);
}

// Writes after reads: what was read ahead must not hide what was written,
// and the write must land at the record position, not where the reading
// left the disk.
TEST_P(RecordFileTest, WritesAfterReadsAreReadBack) {
  constexpr std::size_t kCount = 400;
  Put("list.bbs", Records(0, kCount));
  const std::string replacement(kListRecordSize, 'R');
  const std::string appended(kListRecordSize, 'A');
  RecordFile file(disk(), kListRecordSize);
  ASSERT_TRUE(file.Open("list.bbs").ok());
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(ReadRecord(file), Record(i));
  }

  // Overwrite the record at the position, then read on behind it.
  ASSERT_TRUE(file.Write(Bytes(replacement)).ok());
  EXPECT_EQ(ReadRecord(file), Record(4));
  ASSERT_TRUE(file.Seek(3).ok());
  EXPECT_EQ(ReadRecord(file), replacement);

  // Overwrite an earlier record after a seek back.
  ASSERT_TRUE(file.Seek(1).ok());
  ASSERT_TRUE(file.Write(Bytes(replacement)).ok());
  ASSERT_TRUE(file.Seek(0).ok());
  EXPECT_EQ(ReadRecord(file), Record(0));
  EXPECT_EQ(ReadRecord(file), replacement);
  EXPECT_EQ(ReadRecord(file), Record(2));

  // Append at the end after a whole pass, as the duplicate test and the
  // append do one after the other.
  ASSERT_TRUE(file.Seek(0).ok());
  std::size_t read = 0;
  while (!AtEnd(file)) {
    (void)ReadRecord(file);
    ++read;
  }
  ASSERT_EQ(read, kCount);
  ASSERT_TRUE(file.Seek(kCount).ok());
  ASSERT_TRUE(file.Write(Bytes(appended)).ok());
  EXPECT_TRUE(AtEnd(file));
  ASSERT_TRUE(file.Seek(kCount - 1).ok());
  EXPECT_EQ(ReadRecord(file), Record(kCount - 1));
  EXPECT_EQ(ReadRecord(file), appended);
  EXPECT_TRUE(AtEnd(file));
  ASSERT_TRUE(file.Close().ok());

  std::string expected = Records(0, kCount) + appended;
  expected.replace(1 * kListRecordSize, kListRecordSize, replacement);
  expected.replace(3 * kListRecordSize, kListRecordSize, replacement);
  EXPECT_EQ(Content("list.bbs"), expected);
}

// A write that the disk takes only in part (disk full) or not at all leaves
// the file at whole records; a later write at the same record goes to the
// right place.
TEST_P(RecordFileTest, FailedWritesLeaveWholeRecords) {
  for (const WriteFault& test : kWriteFaults) {
    SCOPED_TRACE(test.name);
    Put("list.bbs", Records(0, 2));
    FaultInjectingDisk faulty(disk());
    RecordFile file(faulty, kListRecordSize);
    ASSERT_TRUE(file.Open("list.bbs").ok());
    ASSERT_EQ(ReadRecord(file), Record(0));
    ASSERT_TRUE(file.Seek(2).ok());
    faulty.FailAt(faulty.operations().size() + 1, test.injected, test.fault);
    EXPECT_EQ(file.Write(Bytes(Record(2))).error(), test.reported);
    EXPECT_TRUE(faulty.fault_fired());
    EXPECT_TRUE(file.Close().ok());
    EXPECT_EQ(Content("list.bbs"), Records(0, 2));

    ASSERT_TRUE(file.Open("list.bbs").ok());
    ASSERT_EQ(ReadRecord(file), Record(0));
    ASSERT_TRUE(file.Seek(2).ok());
    faulty.FailAt(faulty.operations().size() + 1, test.injected, test.fault);
    EXPECT_FALSE(file.Write(Bytes(Record(2))).ok());
    // The same record again, now without a fault.
    ASSERT_TRUE(file.Write(Bytes(Record(2))).ok());
    EXPECT_TRUE(AtEnd(file));
    EXPECT_TRUE(file.Close().ok());
    EXPECT_EQ(Content("list.bbs"), Records(0, 3));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RecordFileTest,
    testing::Values(DiskKind{"RealDisk", [] { return std::make_unique<RealDiskUnderTest>(); }},
                    DiskKind{"MemoryDisk", [] { return std::make_unique<MemoryDiskUnderTest>(); }}),
    PrintDiskKind);

}  // namespace
}  // namespace platform
