#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text in UTF-8: bytes 0x80 to 0xFF become their code page 437
// characters, bytes below 0x80 stay as they are.
std::string Cp437ToUtf8(std::string_view cp437_text);

}  // namespace platform
