/*
 * Tests the journal from its checksum up to the decision whether it belongs to a list. The
 * checksum is held against known values first, as the later tests use Crc32 itself to work out
 * what they expect. Journals are then encoded and decoded in memory, whole, damaged and with an
 * impossible length, and decoded entries are matched against lists that have grown, shrunk or
 * changed.
 */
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

TEST(ListJournal, WhatIsWrittenIsReadBack) {
  const std::vector<unsigned char> last = RecordOf(0x42);
  // The last length, 1725000000000, needs more than 32 bits and so reaches the upper half of the
  // 8-byte field.
  for (std::uint64_t length :
       {std::uint64_t{0}, std::uint64_t{345}, std::uint64_t{345} * 32767, std::uint64_t{345} * 5000000000}) {
    SCOPED_TRACE(length);
    auto bytes = EncodeJournal(length, length == 0 ? std::span<const unsigned char>() : last);
    std::optional<JournalEntry> entry = DecodeJournal(bytes);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->list_length, length);
    EXPECT_EQ(entry->last_record_crc, length == 0 ? 0u : Crc32(last));
  }
}

// A journal is taken as it is only when every byte is as written: any byte
// changed, any byte missing or more, and it counts as damaged.
TEST(ListJournal, AnyDamageIsFound) {
  const auto good = EncodeJournal(345 * 10, RecordOf(7));
  for (std::size_t i = 0; i < good.size(); ++i) {
    // Lowest bit, highest bit and all bits; none of the masks is zero, so the byte is sure to
    // change.
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      auto bad = good;
      bad[i] ^= flip;
      EXPECT_FALSE(DecodeJournal(bad)) << "byte " << i;
    }
  }
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(DecodeJournal(std::span(good).first(size))) << size << " bytes";
  }
  std::vector<unsigned char> longer(good.begin(), good.end());
  longer.push_back(0);
  EXPECT_FALSE(DecodeJournal(longer));
  EXPECT_FALSE(DecodeJournal(std::vector<unsigned char>(kJournalSize, 0)));
}

TEST(ListJournal, ALengthOfNoWholeRecordsIsNoJournalOfARun) {
  // The checksum is right here, so only the remainder, 346 % 345 = 1, makes DecodeJournal refuse.
  EXPECT_FALSE(DecodeJournal(EncodeJournal(346, RecordOf(1))));
}

TEST(ListJournal, MatchesOnlyTheListItWasWrittenFor) {
  const std::vector<unsigned char> last = RecordOf(0x11);
  const JournalEntry entry = *DecodeJournal(EncodeJournal(345 * 3, last));
  struct Case {
    std::string what;
    std::uint64_t length;
    std::vector<unsigned char> record_before;
    bool matches;
  };
  // The entry says 1035 bytes. A list of 1135 still matches, as the 100 bytes of a cut record lie
  // beyond that length; one of 690 is refused before its record is looked at.
  const std::vector<Case> cases = {
      {"as it was", 345 * 3, last, true},
      {"with records after it", 345 * 5, last, true},
      {"with a cut record after it", 345 * 3 + 100, last, true},
      {"shorter than before", 345 * 2, last, false},
      {"another record at that place", 345 * 4, RecordOf(0x12), false},
      {"no record there", 345 * 3, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JournalMatches(entry, c.length, c.record_before), c.matches);
  }
  const JournalEntry empty = *DecodeJournal(EncodeJournal(0, {}));
  EXPECT_TRUE(JournalMatches(empty, 0, {}));
  // Two records added to a list that was empty: there is still no record before length 0.
  EXPECT_TRUE(JournalMatches(empty, 345 * 2, {}));
}

}  // namespace
}  // namespace bbslist
