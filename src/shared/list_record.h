#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shared {

// The size of one record of "bbslist.bbs".
inline constexpr std::size_t kRecordSize = 345;

// One record of "bbslist.bbs" as it stands in the file.
using BbsListRecord = std::array<unsigned char, kRecordSize>;

// A counted-string field of the record: a length byte at `offset`, then up
// to `capacity` characters.
struct StringField {
  std::size_t offset;
  std::size_t capacity;
};

inline constexpr StringField kName{0, 40};
inline constexpr StringField kSysop{41, 35};
inline constexpr StringField kPhone{77, 15};
inline constexpr std::size_t kBaudOffset = 93;  // 16 bits, little-endian
inline constexpr StringField kHours{95, 11};
inline constexpr StringField kAddress{107, 15};
inline constexpr StringField kSoftware{123, 10};
inline constexpr StringField kComment{134, 60};
// Bytes 195 to 344 belong to the BBS package; the program never sets them.
inline constexpr std::size_t kRestOffset = 195;

// The text of a field. A length byte beyond the capacity, which only a
// damaged file holds, is read as the capacity.
std::string GetField(const BbsListRecord& record, StringField field);
// The same, as a view into the record.
std::string_view FieldView(const BbsListRecord& record, StringField field);
// Stores `text`, cut to the capacity: the length byte and the characters
// only; the field's other bytes keep what they held.
void SetField(BbsListRecord& record, StringField field, std::string_view text);

std::uint16_t GetBaud(const BbsListRecord& record);
void SetBaud(BbsListRecord& record, std::uint16_t baud);

// The record as bytes, for reading and writing it whole.
inline std::span<std::byte> AsWritableBytes(BbsListRecord& record) {
  return std::as_writable_bytes(std::span(record));
}
inline std::span<const std::byte> AsBytes(const BbsListRecord& record) {
  return std::as_bytes(std::span(record));
}

}  // namespace shared
