// libFuzzer target: the line rules of the configuration file and the
// nodelist alone, much faster than whole runs. It checks properties that
// hold for every line, and aborts when one does not.
//
// Input: the first byte picks the rules; the rest are lines separated by LF.
//   even  configuration lines, applied one after the other to the defaults
//   odd   nodelist: the first line is "zone,net", the others node lines,
//         each parsed and filled into a list record

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bbslist/record_fill.h"
#include "config/config_file.h"
#include "nodelist/node_line.h"
#include "shared/list_record.h"
#include "shared/node_entry.h"
#include "shared/settings.h"

namespace {

[[noreturn]] void Violation(const char* what, std::string_view line) {
  std::fprintf(stderr, "line_parser_fuzzer: %s\nline: %.*s\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

void CheckConfigLines(const std::vector<std::string_view>& lines) {
  shared::Settings settings = shared::DefaultSettings();
  for (std::string_view line : lines) {
    config::ApplyConfigLine(settings, line);
    // Only the first 80 columns of a line count, and the keyword and its
    // separator take at least six of them.
    for (const std::string* value :
         {&settings.nodelist_name, &settings.my_net, &settings.my_zip, &settings.my_zone,
          &settings.ansi_list_name, &settings.ascii_list_name, &settings.header_text}) {
      if (value->size() > 80) {
        Violation("a setting longer than a configuration line", line);
      }
    }
    if (!settings.node_path.empty() && settings.node_path.back() != '\\') {
      Violation("node_path does not end in a backslash", line);
    }
    if (settings.header_given && !settings.header_line.ends_with(settings.header_text)) {
      Violation("header_line does not end with the header text", line);
    }
    if (settings.header_given && settings.header_line.size() > 70) {
      Violation("a centred header wider than the centring width", line);
    }
  }
}

// Decimal digits alone: the number they spell, in 16 bits.
bool PlainNumber(std::string_view field, std::uint32_t& value) {
  if (field.empty() || field.size() > 9) {
    return false;
  }
  value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

void CheckNodeLines(const std::vector<std::string_view>& lines) {
  if (lines.empty()) {
    return;
  }
  std::string_view head = lines[0];
  std::size_t comma = head.find(',');
  std::string zone(head.substr(0, comma));
  std::string net(comma == std::string_view::npos ? std::string_view() : head.substr(comma + 1));
  shared::Settings settings = shared::DefaultSettings();
  shared::BbsListRecord record{};
  // One entry for every line, as the scan reuses it.
  shared::NodeEntry parsed;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    (void)nodelist::EndsSearch(line);
    if (nodelist::IsHostLineOf(line, net) && !line.starts_with("Host,")) {
      Violation("a Host line without Host", line);
    }
    nodelist::ParseNodeLine(line, zone, net, parsed);
    if (!line.ends_with(parsed.flags_text)) {
      Violation("the flags are not the end of the line", line);
    }
    for (const std::string* field :
         {&parsed.node_number, &parsed.system_name, &parsed.sysop_name, &parsed.phone_number}) {
      if (field->find(',') != std::string::npos) {
        Violation("a field holds a comma", line);
      }
      if (line.find(*field) == std::string_view::npos) {
        Violation("a field that is not in the line", line);
      }
    }
    if (parsed.node_address.size() > 255) {
      Violation("an address beyond the string capacity", line);
    }

    nodelist::FieldSplit split(line);
    for (int f = 0; f < 5; ++f) {
      split.Next();
    }
    std::uint32_t number = 0;
    if (PlainNumber(split.Next(), number) && parsed.baud_rate != (number & 0xFFFF)) {
      Violation("a plain baud number read wrong", line);
    }

    bbslist::FillRecord(parsed, settings, record);
    if (shared::GetField(record, shared::kPhone) != parsed.phone_number.substr(0, shared::kPhone.capacity)) {
      Violation("the stored phone number is not the number's first 15 characters", line);
    }
    if (shared::GetBaud(record) != parsed.baud_rate) {
      Violation("the stored baud rate differs", line);
    }
    for (shared::StringField field : {shared::kName, shared::kSysop, shared::kPhone, shared::kHours,
                                      shared::kAddress, shared::kSoftware, shared::kComment}) {
      if (record[field.offset] > field.capacity) {
        Violation("a length byte beyond its field", line);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    CheckConfigLines(Lines(text));
  } else {
    CheckNodeLines(Lines(text));
  }
  return 0;
}
