#include "bbslist/phone_index.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bbslist {
namespace {

// A record whose Phone field holds `phone`, the rest of the field and of the
// record filled with `fill`.
shared::BbsListRecord WithPhone(std::string_view phone, unsigned char fill = 0) {
  shared::BbsListRecord record;
  record.fill(fill);
  shared::SetField(record, shared::kPhone, phone);
  return record;
}

// An index over records kept here, which the index reads back when a
// number's hash matches; how often it did is counted.
struct ListedRecords {
  PhoneIndex index;
  std::vector<shared::BbsListRecord> records;
  int fields_read = 0;

  void Add(const shared::BbsListRecord& record) {
    records.push_back(record);
    index.Add(record);
  }
  void AddFields(const std::vector<shared::BbsListRecord>& block) {
    records.insert(records.end(), block.begin(), block.end());
    index.AddFields(block.front().data() + shared::kPhone.offset, block.size(),
                    sizeof(shared::BbsListRecord));
  }
  void Reserve(std::size_t numbers) { index.Reserve(numbers); }
  bool Contains(std::string_view phone) {
    return index.Contains(
        shared::PhoneKey::OfNumber(phone),
        [this](std::uint64_t record, std::span<unsigned char, shared::PhoneKey::kFieldSize> field) {
          ++fields_read;
          std::copy_n(records.at(record).begin() + static_cast<std::ptrdiff_t>(shared::kPhone.offset),
                      field.size(), field.begin());
        });
  }
};

TEST(PhoneIndex, KeysAreTheNumberAsStoredAndNothingElse) {
  ListedRecords index;
  index.Add(WithPhone("49-89-123", 0xAA));
  index.Add(WithPhone("", 0x55));
  index.Add(WithPhone("49-6151-1234567", 0x00));
  // The bytes behind the stored length never take part.
  EXPECT_TRUE(index.Contains("49-89-123"));
  EXPECT_FALSE(index.Contains("49-89-123\xAA"));
  EXPECT_FALSE(index.Contains("49-89-12"));
  // An empty phone field is a number like any other.
  EXPECT_TRUE(index.Contains(""));
  EXPECT_TRUE(index.Contains("49-6151-1234567"));
  // Longer than the field: taken as the record would store it.
  EXPECT_TRUE(index.Contains("49-6151-12345678"));
  EXPECT_FALSE(index.Contains("49-6151-1234568"));
  // A NUL inside the number is a character, not the end.
  index.Add(
      WithPhone(std::string("1\0"
                            "2",
                            3)));
  EXPECT_TRUE(
      index.Contains(std::string("1\0"
                                 "2",
                                 3)));
  EXPECT_FALSE(index.Contains("1"));
}

TEST(PhoneIndex, ADamagedLengthByteEqualsNoNumber) {
  ListedRecords index;
  for (unsigned char length : {16, 200, 254, 255}) {
    shared::BbsListRecord record = WithPhone("123456789012345");
    record[shared::kPhone.offset] = length;
    index.Add(record);
  }
  EXPECT_FALSE(index.Contains("123456789012345"));
  EXPECT_FALSE(index.Contains(""));
}

TEST(PhoneIndex, AnEmptyIndexHoldsNothing) {
  ListedRecords index;
  EXPECT_FALSE(index.Contains(""));
  index.Reserve(100000);
  EXPECT_FALSE(index.Contains("1"));
}

// A number of fewer than `lengths` characters from `characters`: a small
// alphabet, so that repeats and near misses are common.
std::string RandomNumber(std::mt19937& random, std::string_view characters, std::size_t lengths) {
  std::string text;
  std::size_t length = random() % lengths;
  for (std::size_t i = 0; i < length; ++i) {
    text += characters[random() % characters.size()];
  }
  return text;
}

// Grown step by step or reserved at once, the table agrees with a plain set
// on every number, added or not.
TEST(PhoneIndex, AgreesWithASetWhileItGrows) {
  for (std::size_t reserved : {0u, 100u, 50000u}) {
    SCOPED_TRACE("reserved " + std::to_string(reserved));
    std::mt19937 random(20261223);
    auto number = [&] { return RandomNumber(random, "0123-", 8); };
    ListedRecords index;
    index.Reserve(reserved);
    std::set<std::string> expected;
    for (int i = 0; i < 6000; ++i) {
      std::string added = number();
      index.Add(WithPhone(added, static_cast<unsigned char>(i)));
      expected.insert(added);
      std::string probe = number();
      ASSERT_EQ(index.Contains(probe), expected.count(probe) == 1) << probe;
    }
    for (const std::string& phone : expected) {
      ASSERT_TRUE(index.Contains(phone)) << phone;
    }
  }
}

// Records added a block at a time agree with a plain set too, damaged
// length bytes, repeats and the records at a block's edges included.
TEST(PhoneIndex, BlocksOfRecordsAgreeWithASet) {
  std::mt19937 random(20261224);
  auto number = [&] { return RandomNumber(random, "01-", 16); };
  for (std::size_t block : {1u, 15u, 16u, 17u, 189u}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    ListedRecords index;
    std::set<std::string> expected;
    for (int round = 0; round < 20; ++round) {
      std::vector<shared::BbsListRecord> records;
      for (std::size_t i = 0; i < block; ++i) {
        std::string phone = number();
        records.push_back(WithPhone(phone, static_cast<unsigned char>(random())));
        if (random() % 10 == 0) {
          records.back()[shared::kPhone.offset] = static_cast<unsigned char>(16 + random() % 240);
        } else {
          expected.insert(phone);
        }
      }
      index.AddFields(records);
    }
    for (int i = 0; i < 3000; ++i) {
      std::string probe = number();
      ASSERT_EQ(index.Contains(probe), expected.count(probe) == 1) << probe;
    }
    for (const std::string& phone : expected) {
      ASSERT_TRUE(index.Contains(phone)) << phone;
    }
  }
}

// A number is taken as listed only when a record holds it: the record whose
// hash matches is read again and compared, so that a record changed since,
// or two numbers of one hash, never give a false answer.
TEST(PhoneIndex, AMatchingHashIsCheckedAgainstTheRecordItself) {
  ListedRecords index;
  index.Add(WithPhone("49-89-123"));
  index.Add(WithPhone("49-89-456"));
  EXPECT_TRUE(index.Contains("49-89-123"));
  EXPECT_GT(index.fields_read, 0);
  shared::SetField(index.records[0], shared::kPhone, "49-89-999");
  EXPECT_FALSE(index.Contains("49-89-123"));
}

// Most numbers that no record holds are answered from their hashes, without
// reading any record again.
TEST(PhoneIndex, MostNumbersNotListedReadNoRecord) {
  ListedRecords index;
  for (int i = 0; i < 32767; ++i) {
    index.Add(WithPhone("49-30-" + std::to_string(100000 + i)));
  }
  for (int i = 0; i < 2000; ++i) {
    ASSERT_FALSE(index.Contains("49-89-" + std::to_string(100000 + i)));
  }
  EXPECT_EQ(index.fields_read, 0) << "a number no record holds matched a hash";
  EXPECT_TRUE(index.Contains("49-30-132766"));
  EXPECT_EQ(index.fields_read, 1);
}

}  // namespace
}  // namespace bbslist
