#pragma once

#include <string>
#include <string_view>

#include "platform/disk/disk.h"
#include "platform/result.h"

namespace viewer {

// The whole content of the file at `path`, found as darudazo finds its files
// (backslashes read as "/", a name in another letter case). The file is
// opened for reading only, so it is never changed and a write-protected
// file reads like any other. An empty name names no file: it is not the
// standard input.
platform::Result<std::string> ReadWholeFile(platform::Disk& disk, std::string_view path);

// What a failed read's error number means, in words.
std::string ReadFailureText(platform::ErrorNumber error);

}  // namespace viewer
