/*
 * Reads and writes single fields directly in the record's bytes, so a record needs no conversion
 * between file and memory.
 */
#include "shared/list_record.h"

#include <algorithm>
#include <cstring>

namespace shared {

std::string GetField(const BbsListRecord& record, StringField field) {
  return std::string(FieldView(record, field));
}

// The view is valid only while `record` lives, and a later SetField on the same field shows
// through it; GetField gives a copy instead.
std::string_view FieldView(const BbsListRecord& record, StringField field) {
  std::size_t length = std::min<std::size_t>(record[field.offset], field.capacity);
  const auto* first = reinterpret_cast<const char*>(record.data() + field.offset + 1);
  return std::string_view(first, length);
}

void SetField(BbsListRecord& record, StringField field, std::string_view text) {
  std::size_t length = std::min(text.size(), field.capacity);
  record[field.offset] = static_cast<unsigned char>(length);
  // An empty view may point nowhere, which memcpy must not be given.
  if (length > 0) {
    std::memcpy(record.data() + field.offset + 1, text.data(), length);
  }
}

std::uint16_t GetBaud(const BbsListRecord& record) {
  // Put together byte by byte, so the result does not depend on the machine's byte order: 0x80
  // then 0x25 gives 0x2580, which is 9600.
  return static_cast<std::uint16_t>(record[kBaudOffset] | (record[kBaudOffset + 1] << 8));
}

void SetBaud(BbsListRecord& record, std::uint16_t baud) {
  record[kBaudOffset] = static_cast<unsigned char>(baud & 0xFF);
  record[kBaudOffset + 1] = static_cast<unsigned char>(baud >> 8);
}

}  // namespace shared
