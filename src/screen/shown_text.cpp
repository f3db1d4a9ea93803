#include "screen/shown_text.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace screen {
namespace {

// The screen glyphs of the control bytes 0x00 to 0x1F. A record holds data,
// never terminal commands: an ESC or CR in a damaged record must show as a
// character and not move the cursor or change colours.
constexpr std::array<std::string_view, 32> kControlGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr std::string_view kDeleteGlyph = "⌂";
constexpr unsigned char kDelete = 0x7F;

bool IsControl(unsigned char byte) { return byte < kControlGlyphs.size() || byte == kDelete; }

}  // namespace

std::string ShownText(std::string_view cp437_text) {
  std::string shown;
  shown.reserve(cp437_text.size());
  auto plain_start = cp437_text.begin();
  for (auto it = cp437_text.begin(); it != cp437_text.end(); ++it) {
    auto byte = static_cast<unsigned char>(*it);
    if (!IsControl(byte)) {
      continue;
    }
    shown += platform::Cp437ToUtf8(std::string_view(plain_start, it));
    shown += byte == kDelete ? kDeleteGlyph : kControlGlyphs[byte];
    plain_start = it + 1;
  }
  shown += platform::Cp437ToUtf8(std::string_view(plain_start, cp437_text.end()));
  return shown;
}

std::size_t CharacterCount(std::string_view utf8_text) {
  // Continuation bytes (10xxxxxx) do not start a character.
  return static_cast<std::size_t>(std::count_if(utf8_text.begin(), utf8_text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace screen
