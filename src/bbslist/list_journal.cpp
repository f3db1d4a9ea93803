/*
 * Packs a list's length and the checksum of its last record into 32 bytes, unpacks them again, and
 * decides whether they still fit the list at hand. EncodeJournal seals the fields with a checksum
 * that DecodeJournal tests before it gives out an entry; JournalMatches then holds that entry
 * against the list's present length and record. Nothing here opens a file or keeps state, so the
 * caller does the reading and writing.
 */
#include "bbslist/list_journal.h"

#include <algorithm>

#include "shared/list_record.h"

namespace bbslist {

namespace {

constexpr std::array<unsigned char, 8> kMagic = {'D', 'Z', 'J', 'R', 'N', 'L', '1', 0x1A};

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

}  // namespace

std::uint32_t Crc32(std::span<const unsigned char> bytes) {
  // Bit by bit: a journal is written and read once per run, over one record.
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
                                                      std::span<const unsigned char> last_record) {
  // Zeroed at the start, which leaves bytes 24 to 27 as DecodeJournal demands them.
  std::array<unsigned char, kJournalSize> bytes{};
  std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
  PutLittleEndian(bytes.data() + 8, list_length, 8);
  PutLittleEndian(bytes.data() + 16, shared::kRecordSize, 4);
  PutLittleEndian(bytes.data() + 20, last_record.empty() ? 0 : Crc32(last_record), 4);
  // Comes last, because it covers the fields stored above.
  PutLittleEndian(bytes.data() + 28, Crc32(std::span(bytes).first(28)), 4);
  return bytes;
}

std::optional<JournalEntry> DecodeJournal(std::span<const unsigned char> bytes) {
  // The size is tested first, so that the reads at fixed offsets stay within the bytes.
  if (bytes.size() != kJournalSize || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) ||
      GetLittleEndian(bytes.data() + 28, 4) != Crc32(bytes.first(28)) ||
      GetLittleEndian(bytes.data() + 16, 4) != shared::kRecordSize ||
      GetLittleEndian(bytes.data() + 24, 4) != 0) {
    return std::nullopt;
  }
  JournalEntry entry;
  entry.list_length = GetLittleEndian(bytes.data() + 8, 8);
  entry.last_record_crc = static_cast<std::uint32_t>(GetLittleEndian(bytes.data() + 20, 4));
  // A length that is no whole number of records was never written by a
  // run, which counts whole records only.
  if (entry.list_length % shared::kRecordSize != 0) {
    return std::nullopt;
  }
  return entry;
}

bool JournalMatches(const JournalEntry& entry, std::uint64_t list_length,
                    std::span<const unsigned char> record_before) {
  if (list_length < entry.list_length) {
    return false;
  }
  // No record precedes length 0, so the caller must pass none, however long the list is now.
  if (entry.list_length == 0) {
    return record_before.empty() && entry.last_record_crc == 0;
  }
  return record_before.size() == shared::kRecordSize && Crc32(record_before) == entry.last_record_crc;
}

}  // namespace bbslist
