#pragma once

#include <cstddef>
#include <span>

#include "platform/disk/disk.h"
#include "platform/result.h"

namespace platform {

// Bytes that are read in sequence, from a file or from a member of an
// archive, so that one reader of lines serves both.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to buffer.size() next bytes; 0 at the end.
  virtual Result<std::size_t> Read(std::span<std::byte> buffer) = 0;
};

// The bytes of a file open on a disk, from its position on. The file stays
// open when the source goes: whoever opened it closes it.
class DiskFileSource final : public ByteSource {
 public:
  DiskFileSource(Disk& disk, FileHandle file) : disk_(disk), file_(file) {}

  Result<std::size_t> Read(std::span<std::byte> buffer) override { return disk_.Read(file_, buffer); }

 private:
  Disk& disk_;
  FileHandle file_;
};

}  // namespace platform
