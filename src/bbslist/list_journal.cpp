#include "bbslist/list_journal.h"

#include <algorithm>
#include <string>

namespace bbslist {

namespace {

constexpr std::array<unsigned char, 8> kMagic = {'D', 'Z', 'J', 'R', 'N', 'L', '2', 0x1A};
// The journal of the earlier version: 32 bytes under this mark.
constexpr std::array<unsigned char, 8> kOlderMagic = {'D', 'Z', 'J', 'R', 'N', 'L', '1', 0x1A};
constexpr std::size_t kOlderJournalSize = 32;

constexpr std::size_t kLengthAt = 8;
constexpr std::size_t kRecordSizeAt = 16;
constexpr std::size_t kLastRecordCrcAt = 20;
constexpr std::size_t kFirstRecordAt = 24;
constexpr std::size_t kCheckAt = kFirstRecordAt + shared::kRecordSize;

// Shifts make the byte order independent of the processor: 345 in 4 bytes becomes 59 01 00 00 in
// hex.
void PutLittleEndian(unsigned char* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    at[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

std::uint64_t GetLittleEndian(const unsigned char* at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Widened before the shift, since an int could not be shifted by 32 or more.
    value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  }
  return value;
}

template <std::size_t N>
bool BeginsWith(std::span<const unsigned char> bytes, const std::array<unsigned char, N>& mark) {
  return bytes.size() >= N && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

std::string NumberedDamagedJournalName(int number) {
  if (number == 0) {
    return std::string(kDamagedJournalName);
  }
  const std::string digits = std::to_string(number);
  return "badjou" + std::string(2 - digits.size(), '0') + digits + ".jnl";
}

std::uint32_t Crc32(std::span<const unsigned char> bytes) {
  // Bit by bit: a journal is written and read once per run, over two records.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

std::array<unsigned char, kJournalSize> EncodeJournal(std::uint64_t list_length,
                                                      std::span<const unsigned char> last_record,
                                                      const shared::BbsListRecord& first_record) {
  std::array<unsigned char, kJournalSize> bytes{};
  std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
  PutLittleEndian(bytes.data() + kLengthAt, list_length, 8);
  PutLittleEndian(bytes.data() + kRecordSizeAt, shared::kRecordSize, 4);
  PutLittleEndian(bytes.data() + kLastRecordCrcAt, last_record.empty() ? 0 : Crc32(last_record), 4);
  std::copy(first_record.begin(), first_record.end(), bytes.begin() + kFirstRecordAt);
  PutLittleEndian(bytes.data() + kCheckAt, Crc32(std::span(bytes).first(kCheckAt)), 4);
  return bytes;
}

JournalKind KindOfJournal(std::span<const unsigned char> bytes) {
  if (DecodeJournal(bytes)) {
    return JournalKind::kWhole;
  }
  if (bytes.size() == kOlderJournalSize && BeginsWith(bytes, kOlderMagic)) {
    return JournalKind::kOlder;
  }
  // The journal is written whole and put on the disk before the first
  // append: one that never got that far (a kill while it was written, or a
  // power loss that kept its length without its bytes) stands for a run
  // that appended nothing.
  if (bytes.size() < kJournalSize ||
      std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte == 0; })) {
    return JournalKind::kUnfinished;
  }
  return JournalKind::kDamaged;
}

std::optional<JournalEntry> DecodeJournal(std::span<const unsigned char> bytes) {
  if (bytes.size() != kJournalSize || !BeginsWith(bytes, kMagic) ||
      GetLittleEndian(bytes.data() + kCheckAt, 4) != Crc32(bytes.first(kCheckAt)) ||
      GetLittleEndian(bytes.data() + kRecordSizeAt, 4) != shared::kRecordSize) {
    return std::nullopt;
  }
  JournalEntry entry;
  entry.list_length = GetLittleEndian(bytes.data() + kLengthAt, 8);
  entry.last_record_crc = static_cast<std::uint32_t>(GetLittleEndian(bytes.data() + kLastRecordCrcAt, 4));
  std::copy_n(bytes.begin() + kFirstRecordAt, shared::kRecordSize, entry.first_record.begin());
  // A length that is no whole number of records was never written by a
  // run, which counts whole records only.
  if (entry.list_length % shared::kRecordSize != 0) {
    return std::nullopt;
  }
  return entry;
}

bool JournalMatches(const JournalEntry& entry, std::uint64_t list_length,
                    std::span<const unsigned char> record_before, std::span<const unsigned char> at_length) {
  if (list_length < entry.list_length || at_length.size() > shared::kRecordSize) {
    return false;
  }
  if (entry.list_length == 0
          ? !record_before.empty() || entry.last_record_crc != 0
          : record_before.size() != shared::kRecordSize || Crc32(record_before) != entry.last_record_crc) {
    return false;
  }
  // The run's first record as far as it reached the disk, and zeros where a
  // power loss kept the file's length without the bytes: a file system
  // writes a file back in pages, so any part of the record may be missing.
  for (std::size_t i = 0; i < at_length.size(); ++i) {
    if (at_length[i] != entry.first_record[i] && at_length[i] != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace bbslist
