#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

// A file system held in memory, for tests and fuzzing. Paths are compared
// with backslashes read as "/" and ASCII letter case ignored, as on DOS. It
// records which files were opened for reading and which were written, and
// how often each was synced. A lock can be held by someone outside it.
class MemoryDisk : public Disk {
 public:
  MemoryDisk();

  // Puts a file with `content`; its directory comes into being with it.
  void AddFile(const std::string& path, std::string content, bool read_only = false);
  void AddDirectory(const std::string& path);
  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;
  void SetStandardInput(std::string content) { standard_input_ = std::move(content); }
  const std::string& standard_output() const { return standard_output_; }

  // Paths as given to Open, in order, by what they were opened for.
  const std::vector<std::string>& files_read() const { return files_read_; }
  const std::vector<std::string>& files_written() const { return files_written_; }
  // How many files are open now.
  std::size_t open_count() const { return open_.size(); }
  // How often the file was synced to stable storage.
  int sync_count(const std::string& path) const;
  // The file's lock is held by another process, which lets it go as soon
  // as a lock that waits is asked for.
  void HoldLockElsewhere(const std::string& path) { held_elsewhere_.insert(Key(path)); }

  Result<FileHandle> Open(std::string_view path, OpenMode mode) override;
  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override;
  Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) override;
  Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) override;
  Status Seek(FileHandle file, std::uint64_t offset) override;
  Result<std::uint64_t> Size(FileHandle file) override;
  Status Truncate(FileHandle file, std::uint64_t size) override;
  Result<bool> Lock(FileHandle file, LockWait wait) override;
  Status Sync(FileHandle file) override;
  Result<bool> SameFile(std::string_view path, std::string_view other) override;
  Status Close(FileHandle file) override;
  Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) override;

 private:
  struct Entry {
    std::string content;
    bool read_only = false;
  };
  struct OpenFile {
    std::string key;   // empty: standard input or output
    std::string path;  // as given to Open
    bool writable;
    std::uint64_t position = 0;
  };
  // The name a path is stored under: "/" for "\", lower case, and "." and
  // ".." taken as the host takes them where they follow a directory.
  std::string Key(std::string_view path) const;
  std::string* ContentOf(const OpenFile& file);
  void NoteWritten(const OpenFile& file);
  // Notes how each name on `path` is spelled, for listings. A name keeps
  // the spelling it was first given, as on the host, where a file created
  // anew in another letter case reuses the name that is there.
  void NoteSpelling(std::string_view path);
  // The last name of the path stored under `key`, as first spelled.
  std::string SpelledName(const std::string& key) const;

  std::map<std::string, Entry> files_;
  std::set<std::string> directories_;
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_handle_ = 1;
  std::string standard_input_;
  std::string standard_output_;
  std::vector<std::string> files_read_;
  std::vector<std::string> files_written_;
  std::map<std::string, int> syncs_;         // by key
  std::map<std::string, FileHandle> locks_;  // by key: the handle holding it
  std::set<std::string> held_elsewhere_;     // keys
  // By key: the last name of its path as first given.
  std::map<std::string, std::string> spellings_;
};

}  // namespace platform
