#pragma once

#include <string>
#include <utility>

#include "platform/archive/archive_reader.h"
#include "platform/disk/disk.h"
#include "platform/result.h"
#include "run/console.h"
#include "run/stop.h"

namespace nodelist {

// The nodelist as the scan reads it, and how a read that fails ends the
// run: the line on the standard error names the file, or the archive and
// its member with the library's words for what is wrong with it.
class NodelistReading {
 public:
  NodelistReading(platform::Disk& disk, run::Console& console, const std::string& path,
                  const platform::ArchiveReader* archive)
      : disk_(disk), console_(console), path_(path), archive_(archive) {}

  // The value, or the end of the run as run::ValueOrStop ends it.
  template <typename T>
  T ValueOrStop(platform::Result<T> result, run::SourcePlace where = run::SourcePlace::current()) const {
    StopOnError(result.status(), where);
    return std::move(result).value();
  }
  void StopOnError(platform::Status status, run::SourcePlace where = run::SourcePlace::current()) const {
    if (!status.ok()) [[unlikely]] {
      Stop(status, where);
    }
  }

 private:
  [[noreturn]] void Stop(platform::Status status, run::SourcePlace where) const {
    if (archive_ == nullptr) {
      run::StopOnFailure(console_, status, {disk_, path_, "cannot read the nodelist"}, where);
    }
    std::string doing = "cannot read " + run::Printable(archive_->member_name()) + " from it";
    if (!archive_->failure_reason().empty()) {
      doing += " (" + run::Printable(archive_->failure_reason()) + ")";
    }
    run::StopOnFailure(console_, status, {disk_, path_, doing}, where);
  }

  platform::Disk& disk_;
  run::Console& console_;
  const std::string& path_;
  const platform::ArchiveReader* archive_;  // null for a file read as text
};

}  // namespace nodelist
