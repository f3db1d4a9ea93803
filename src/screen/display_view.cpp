#include "screen/display_view.h"

#include <cstddef>

#include "screen/shown_text.h"

namespace screen {
namespace {

constexpr char kEscape = '\x1B';
constexpr char kEndOfText = '\x1A';      // Ctrl-Z
constexpr char kEndOfViewMark = '\x01';  // what the default footer ends with

// A longer sequence is taken for garbage rather than held for its end.
constexpr std::size_t kLongestSequence = 32;

// The length of the control sequence (ESC "[", parameters, intermediates,
// one final byte) at the start of `text`, or 0 when there is none.
std::size_t ControlSequenceLength(std::string_view text) {
  if (text.size() < 2 || text[0] != kEscape || text[1] != '[') {
    return 0;
  }
  std::size_t end = 2;
  auto within = [&](char low, char high) {
    return end < text.size() && text[end] >= low && text[end] <= high;
  };
  while (within(0x30, 0x3F)) {
    ++end;
  }
  while (within(0x20, 0x2F)) {
    ++end;
  }
  if (!within(0x40, 0x7E) || end + 1 > kLongestSequence) {
    return 0;
  }
  return end + 1;
}

// The sequences a BBS caller's ANSI terminal acts on for a display: colours
// (m), cursor moves (A B C D H f, s u to save and restore) and erasing (J K).
bool ShapesTheView(char final_byte) {
  return std::string_view("mABCDHfsuJK").find(final_byte) != std::string_view::npos;
}

}  // namespace

std::string RenderDisplayList(std::string_view cp437_text, AnsiSequences ansi) {
  std::string_view text = cp437_text.substr(0, cp437_text.find(kEndOfText));
  if (!text.empty() && text.back() == kEndOfViewMark) {
    text.remove_suffix(1);
  }

  std::string shown;
  bool passed_any = false;
  std::size_t plain_start = 0;
  auto show_plain_up_to = [&](std::size_t end) {
    shown += ShownText(text.substr(plain_start, end - plain_start));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    if (byte != '\r' && byte != '\n' && byte != '\t' && byte != kEscape) {
      continue;
    }
    show_plain_up_to(i);
    if (byte == '\r') {
      shown += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else if (byte == '\n' || byte == '\t') {
      shown += byte;
    } else if (const std::size_t length = ControlSequenceLength(text.substr(i)); length > 0) {
      if (ansi == AnsiSequences::kPassed && ShapesTheView(text[i + length - 1])) {
        shown += text.substr(i, length);
        passed_any = true;
      }
      i += length - 1;
    }
    // Anything else after an ESC is shown as text; the ESC itself is not.
    plain_start = i + 1;
  }
  show_plain_up_to(text.size());

  // The footer has no line end of its own; the shell's prompt must not
  // follow it on its line, nor in its colour.
  const bool line_ended = shown.empty() || shown.back() == '\n';
  if (passed_any) {
    shown += "\x1B[0m";
  }
  if (!line_ended) {
    shown += '\n';
  }
  return shown;
}

}  // namespace screen
