/*
 * Collects console output in strings and hands out a planned break by counting calls to TakeBreak,
 * the one method here that moves the count; the writes leave it alone.
 */
#include "platform/testing/memory_terminal.h"

namespace platform {

void MemoryTerminal::SetColour(TextColour colour) { colour_ = colour; }

Status MemoryTerminal::Write(std::string_view cp437_text) {
  if (cp437_text.empty()) {
    return {};
  }
  // The mark waits for real text: after colours 11 and then 3, writing "a" adds just "{3}a".
  if (colour_ != written_colour_) {
    coloured_text_ += "{" + std::to_string(colour_) + "}";
    written_colour_ = colour_;
  }
  text_ += cp437_text;
  coloured_text_ += cp437_text;
  return {};
}

Status MemoryTerminal::EndLine() {
  text_ += '\n';
  coloured_text_ += '\n';
  return {};
}

Status MemoryTerminal::ClearScreen() {
  ++clear_count_;
  return {};
}

Status MemoryTerminal::WriteStandardOutput(std::string_view bytes) {
  standard_output_ += bytes;
  return {};
}

void MemoryTerminal::WriteNote(std::string_view cp437_line) {
  notes_ += cp437_line;
  notes_ += '\n';
}

// Counting comes before comparing, so the first call is number 1 and a planned break is given
// once.
Break MemoryTerminal::TakeBreak() { return ++operations_ == break_at_ ? break_ : Break{}; }

Break MemoryTerminal::PendingBreak() const { return operations_ + 1 == break_at_ ? break_ : Break{}; }

std::vector<std::string> MemoryTerminal::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "" and
  // "b".
  while (start < text_.size()) {
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) {
      end = text_.size();
    }
    lines.push_back(text_.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace platform
