/*
 * Decides what a single nodelist line is and takes it apart, without reading input or keeping
 * anything between calls. Two ways of cutting a line live side by side. RoleOf and NumberFieldOf
 * count fields from the line's start, and SameNumber compares the number found there.
 * ParseNodeLine instead goes through FieldSplit, which drops the first character, so "Host,512,X"
 * has the number "512" for the one and "ost" for the other. The views handed out point into the
 * caller's line and hold only as long as its text does.
 */
#include "nodelist/node_line.h"

#include "shared/counted_string.h"

namespace nodelist {

namespace {

// The value of a digit in `base` (10 or 16), or -1 when it is none.
int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (base == 16 && c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (base == 16 && c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

bool EndsSection(std::string_view line) { return line == ";"; }

bool IsPassedOverInSection(std::string_view line) { return line.empty() || line.front() == ';'; }

shared::NodeKind KindOf(std::string_view line) {
  // A line shorter than four characters gives a shorter head, so "Hub" alone is ordinary. "Hold"
  // and "Down" fill all four places, which leaves their comma unchecked: "Holding" counts as
  // kHold.
  std::string_view head = line.substr(0, 4);
  if (head == "Hub,") {
    return shared::NodeKind::kHub;
  }
  if (head == "Pvt,") {
    return shared::NodeKind::kPrivate;
  }
  if (head == "Hold") {
    return shared::NodeKind::kHold;
  }
  if (head == "Down") {
    return shared::NodeKind::kDown;
  }
  return shared::NodeKind::kOrdinary;
}

// The empty line is kept as it is, because substr(1) on it would throw.
FieldSplit::FieldSplit(std::string_view line) : rest_(line.empty() ? line : line.substr(1)) {}

std::string_view FieldSplit::Next() {
  std::size_t comma = rest_.find(',');
  if (comma == std::string_view::npos) {
    return {};
  }
  std::string_view field = rest_.substr(0, comma);
  rest_.remove_prefix(comma + 1);
  return field;
}

std::uint16_t ParseBaudRate(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < field.size() && field[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == field.size()) {
    return 0;
  }
  // Hexadecimal digits wrap around in 32 bits; only their low 16 bits
  // matter in the end. A decimal number beyond the 32-bit range is no number.
  std::uint32_t hex_value = 0;
  std::uint64_t decimal_value = 0;
  for (; i < field.size(); ++i) {
    int digit = DigitValue(field[i], base);
    if (digit < 0) {
      return 0;
    }
    if (base == 16) {
      hex_value = hex_value * 16u + static_cast<std::uint32_t>(digit);
    } else {
      decimal_value = decimal_value * 10u + static_cast<std::uint64_t>(digit);
      // Checked after every digit, so the 64-bit value cannot overflow however long the field is.
      // The sign plays no part yet: "-2147483648" gives 0 too.
      if (decimal_value > 2147483647u) {
        return 0;
      }
    }
  }
  std::uint32_t value = base == 16 ? hex_value : static_cast<std::uint32_t>(decimal_value);
  if (negative) {
    // Unsigned subtraction wraps by definition: "-9600" becomes 4294957696, whose low 16 bits are
    // 55936.
    value = 0u - value;
  }
  return static_cast<std::uint16_t>(value & 0xFFFFu);
}

LineRole RoleOf(std::string_view line) {
  if (line.starts_with(';')) {
    return LineRole::kPassedOver;
  }
  if (line.find_first_not_of(" \t") == std::string_view::npos) {
    return LineRole::kPassedOver;
  }
  // Without a comma, find gives npos and the whole line is the keyword, so a bare "Zone" is still
  // a Zone line.
  std::string_view keyword = line.substr(0, line.find(','));
  if (keyword == "Zone") {
    return LineRole::kZone;
  }
  if (keyword == "Region") {
    return LineRole::kRegion;
  }
  if (keyword == "Host") {
    return LineRole::kHost;
  }
  return LineRole::kNode;
}

std::string_view NumberFieldOf(std::string_view line) {
  std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) {
    return {};
  }
  std::string_view rest = line.substr(comma + 1);
  return rest.substr(0, rest.find(','));
}

bool IsDecimalNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool SameNumber(std::string_view number, std::string_view other) {
  // Needed before the zeros are stripped: an empty field would otherwise equal "0", as both leave
  // no digits.
  if (!IsDecimalNumber(number) || !IsDecimalNumber(other)) {
    return false;
  }
  // Compared as digits without their leading zeros, so that no length is
  // too long for a number type.
  auto significant = [](std::string_view digits) {
    std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
  };
  return significant(number) == significant(other);
}

void ParseNodeLine(std::string_view line, std::string_view my_zone, std::string_view my_net,
                   shared::NodeEntry& node) {
  node.kind = KindOf(line);
  // The calls to Next must stay in the order of the fields, since each one moves the split on.
  FieldSplit split(line);
  const std::string_view number = split.Next();
  node.node_number.assign(number);
  // Put together in the entry's own string, then cut as a counted string.
  node.node_address.assign(my_zone).append(1, ':').append(my_net).append(1, '/').append(number);
  // The cut takes the end of the node number: "2:512/" and 250 digits make 256 characters, and the
  // last digit goes.
  if (node.node_address.size() > shared::kStringCapacity) {
    node.node_address.resize(shared::kStringCapacity);
  }
  node.system_name.assign(split.Next());
  split.Next();  // the location is not kept
  node.sysop_name.assign(split.Next());
  node.phone_number.assign(split.Next());
  // In ",8,A,B,C,D,2400" no comma follows the baud text, so the rate is 0 and "2400" lands in
  // flags_text.
  node.baud_rate = ParseBaudRate(split.Next());
  node.flags_text.assign(split.Rest());
}

}  // namespace nodelist
