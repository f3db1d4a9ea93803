#include "bbslist/list_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/list_record.h"

namespace bbslist {
namespace {

std::span<const unsigned char> Bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Crc32, KnownValues) {
  // With no bytes, the starting value and the final inversion cancel out to zero.
  EXPECT_EQ(Crc32(Bytes("")), 0x00000000u);
  EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(Bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

std::vector<unsigned char> RecordOf(unsigned char fill) {
  return std::vector<unsigned char>(shared::kRecordSize, fill);
}

// A record of the run: bytes that differ from each other, and zeros where
// the record's fields leave them, as new records have.
shared::BbsListRecord FirstRecord() {
  shared::BbsListRecord record{};
  for (std::size_t i = 0; i < 120; ++i) {
    record[i] = static_cast<unsigned char>('A' + i % 26);
  }
  return record;
}

TEST(ListJournal, WhatIsWrittenIsReadBack) {
  const std::vector<unsigned char> last = RecordOf(0x42);
  for (std::uint64_t length :
       {std::uint64_t{0}, std::uint64_t{345}, std::uint64_t{345} * 32767, std::uint64_t{345} * 5000000000}) {
    SCOPED_TRACE(length);
    auto bytes = EncodeJournal(length, length == 0 ? std::span<const unsigned char>() : last, FirstRecord());
    EXPECT_EQ(KindOfJournal(bytes), JournalKind::kWhole);
    std::optional<JournalEntry> entry = DecodeJournal(bytes);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->list_length, length);
    EXPECT_EQ(entry->last_record_crc, length == 0 ? 0u : Crc32(last));
    EXPECT_EQ(entry->first_record, FirstRecord());
  }
}

// A journal is taken as it is only when every byte is as written: any byte
// changed, and it counts as damaged; one cut short is what a run stopped
// while it wrote its journal leaves, before its first append.
TEST(ListJournal, AnyDamageIsFound) {
  const auto good = EncodeJournal(345 * 10, RecordOf(7), FirstRecord());
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      auto bad = good;
      bad[i] ^= flip;
      EXPECT_FALSE(DecodeJournal(bad)) << "byte " << i;
      EXPECT_EQ(KindOfJournal(bad), JournalKind::kDamaged) << "byte " << i;
    }
  }
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(DecodeJournal(std::span(good).first(size))) << size << " bytes";
    EXPECT_EQ(KindOfJournal(std::span(good).first(size)), JournalKind::kUnfinished) << size << " bytes";
  }
  std::vector<unsigned char> longer(good.begin(), good.end());
  longer.push_back(0);
  EXPECT_FALSE(DecodeJournal(longer));
  EXPECT_EQ(KindOfJournal(longer), JournalKind::kDamaged);
}

TEST(ListJournal, KindsOfFilesAtTheJournalsName) {
  // The 32 bytes an earlier version wrote: its mark, a length, the record
  // size, a CRC, zero and its own CRC.
  std::string older("DZJRNL1\x1A", 8);
  older += std::string("\x59\x01\0\0\0\0\0\0", 8) + std::string("\x59\x01\0\0", 4) + std::string(12, '\x33');
  ASSERT_EQ(older.size(), 32u);
  struct Case {
    std::string what;
    std::vector<unsigned char> bytes;
    JournalKind kind;
  };
  const auto whole = EncodeJournal(0, {}, FirstRecord());
  const std::vector<Case> cases = {
      {"whole", {whole.begin(), whole.end()}, JournalKind::kWhole},
      {"empty", {}, JournalKind::kUnfinished},
      {"its length, zeros only", std::vector<unsigned char>(kJournalSize, 0), JournalKind::kUnfinished},
      {"longer, zeros only", std::vector<unsigned char>(kJournalSize + 1, 0), JournalKind::kUnfinished},
      {"of an earlier version", {older.begin(), older.end()}, JournalKind::kOlder},
      {"text of its length", std::vector<unsigned char>(kJournalSize, 'x'), JournalKind::kDamaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindOfJournal(c.bytes), c.kind) << c.what;
  }
}

TEST(ListJournal, ALengthOfNoWholeRecordsIsNoJournalOfARun) {
  EXPECT_FALSE(DecodeJournal(EncodeJournal(346, RecordOf(1), FirstRecord())));
}

TEST(ListJournal, JournalsKeptAsideHaveNamesOfTheirOwn) {
  EXPECT_EQ(NumberedDamagedJournalName(0), "badjourn.jnl");
  EXPECT_EQ(NumberedDamagedJournalName(1), "badjou01.jnl");
  EXPECT_EQ(NumberedDamagedJournalName(42), "badjou42.jnl");
  EXPECT_EQ(NumberedDamagedJournalName(kDamagedJournalNames - 1), "badjou99.jnl");
}

// The list must be the journal's own list as a stopped run left it: the
// record before the run's first one unchanged, and at the journal's length
// the run's first record, a cut of it, zeros, or nothing.
TEST(ListJournal, MatchesOnlyTheListItWasWrittenFor) {
  const std::vector<unsigned char> last = RecordOf(0x11);
  const shared::BbsListRecord first = FirstRecord();
  const JournalEntry entry = *DecodeJournal(EncodeJournal(345 * 3, last, first));
  const std::vector<unsigned char> first_bytes(first.begin(), first.end());
  std::vector<unsigned char> cut_then_zeros(first.begin(), first.begin() + 50);
  cut_then_zeros.resize(shared::kRecordSize, 0);
  std::vector<unsigned char> zeros_then_rest = first_bytes;
  std::fill_n(zeros_then_rest.begin(), 200, 0);
  std::vector<unsigned char> another = first_bytes;
  another[3] ^= 0x20;
  struct Case {
    std::string what;
    std::uint64_t length;
    std::vector<unsigned char> record_before;
    std::vector<unsigned char> at_length;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"as it was", 345 * 3, last, {}, true},
      {"with the run's records after it", 345 * 5, last, first_bytes, true},
      {"with the run's first record cut", 345 * 3 + 100, last, {first.begin(), first.begin() + 100}, true},
      {"with zeros a crash left", 345 * 4, last, std::vector<unsigned char>(345, 0), true},
      {"with a cut record and zeros", 345 * 4, last, cut_then_zeros, true},
      {"with zeros, then the rest of the record", 345 * 4, last, zeros_then_rest, true},
      {"shorter than before", 345 * 2, last, {}, false},
      {"another record at that place", 345 * 4, RecordOf(0x12), first_bytes, false},
      {"no record there", 345 * 3, {}, {}, false},
      {"another record after it", 345 * 4, last, another, false},
      {"a record put back after it", 345 * 4, last, RecordOf(0x22), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JournalMatches(entry, c.length, c.record_before, c.at_length), c.matches);
  }
  // A journal of an empty list: only a list that begins with the run's
  // record, or holds nothing yet, is the journal's.
  const JournalEntry empty = *DecodeJournal(EncodeJournal(0, {}, first));
  EXPECT_TRUE(JournalMatches(empty, 0, {}, {}));
  EXPECT_TRUE(JournalMatches(empty, 345 * 2, {}, first_bytes));
  EXPECT_FALSE(JournalMatches(empty, 345 * 3, {}, RecordOf(0x11))) << "a list put back from a backup";
}

}  // namespace
}  // namespace bbslist
