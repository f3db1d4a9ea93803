/*
 * Stores each file's content as a string in a map and gives out numbered handles on it. Paths are
 * first folded into keys, so different spellings of one path meet in the same entry. A handle
 * remembers its key, position and write permission; the later calls look up the handle, then the
 * content by key, so two handles on one file see each other's changes at once. An empty key marks
 * a handle on standard input or output. The root directory is the empty key in directories_, and
 * the parent checks and listings depend on its being there.
 */
#include "platform/memory_disk.h"

#include <algorithm>

namespace platform {
namespace {

std::string ParentKey(const std::string& key) {
  auto slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

// A bare name such as "out.txt" has the root as its parent, so without this entry Open would
// refuse it with kPathNotFound.
MemoryDisk::MemoryDisk() { directories_.insert(""); }

// The result depends on the directories known at the time: "data/../a.txt" gives "a.txt" once
// "data" exists, and stays as it is before that.
std::string MemoryDisk::Key(std::string_view path) const {
  std::string folded(path);
  for (char& c : folded) {
    if (c == '\\') {
      c = '/';
    }
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  std::string key;
  bool started = false;  // whether key holds a component, even an empty one
  // The limit is inclusive, so a trailing slash yields one last empty component: "nodes/" stays
  // "nodes/" and does not match the directory "nodes".
  for (std::size_t start = 0; start <= folded.size();) {
    std::size_t slash = std::min(folded.find('/', start), folded.size());
    std::string component = folded.substr(start, slash - start);
    start = slash + 1;
    // After an existing directory "." stays in it and ".." goes up, as on
    // the host; anywhere else they are plain names that nothing matches.
    bool in_directory = directories_.count(key) != 0;
    if (in_directory && component == ".") {
      continue;
    }
    if (in_directory && component == ".." && !key.empty()) {
      key = ParentKey(key);
      // Back at the root the next name must start afresh, or "data/../a.txt" would become
      // "/a.txt".
      started = !key.empty();
      continue;
    }
    key = started ? key + "/" + component : component;
    started = true;
  }
  return key;
}

void MemoryDisk::AddDirectory(const std::string& path) {
  NoteSpelling(path);
  std::string key = Key(path);
  while (!key.empty()) {
    directories_.insert(key);
    key = ParentKey(key);
  }
}

void MemoryDisk::AddFile(const std::string& path, std::string content, bool read_only) {
  // Comes before AddDirectory, which is handed the folded key and would otherwise record the
  // directory names in lower case first.
  NoteSpelling(path);
  std::string key = Key(path);
  AddDirectory(ParentKey(key));
  files_[key] = {std::move(content), read_only};
}

bool MemoryDisk::Exists(const std::string& path) const { return files_.count(Key(path)) != 0; }

std::string MemoryDisk::Content(const std::string& path) const {
  auto it = files_.find(Key(path));
  return it == files_.end() ? std::string() : it->second.content;
}

Result<FileHandle> MemoryDisk::Open(std::string_view path, OpenMode mode) {
  bool writable = mode != OpenMode::kRead;
  // The number is used up only when an open succeeds, and it only grows, so a closed handle's
  // number doesn't come back for another file.
  FileHandle handle = next_handle_;
  if (path.empty()) {
    ++next_handle_;
    open_[handle] = {"", "", writable};
    return handle;
  }
  std::string key = Key(path);
  if (path.find('\0') != std::string_view::npos) {
    return Result<FileHandle>::Error(kFileNotFound);
  }
  if (directories_.count(key) != 0) {
    return Result<FileHandle>::Error(kAccessDenied);
  }
  // Separates a missing directory from a missing file: in a mode that doesn't create, "nodes/x" is
  // kPathNotFound without "nodes", and kFileNotFound if only "x" is missing.
  if (directories_.count(ParentKey(key)) == 0) {
    return Result<FileHandle>::Error(kPathNotFound);
  }
  auto it = files_.find(key);
  bool creates = mode == OpenMode::kCreateNewReadWrite || mode == OpenMode::kCreateWrite;
  if (it == files_.end() && !creates) {
    return Result<FileHandle>::Error(kFileNotFound);
  }
  if (it != files_.end() && writable && it->second.read_only) {
    return Result<FileHandle>::Error(kAccessDenied);
  }
  if (it != files_.end() && mode == OpenMode::kCreateNewReadWrite) {
    return Result<FileHandle>::Error(kFileExists);
  }
  if (creates && it == files_.end()) {
    NoteSpelling(path);
  }
  if (creates) {
    files_[key].content.clear();
    files_written_.emplace_back(path);
  } else {
    // kReadWrite lands here as well; its path joins files_written_ only with a Write or Append
    // through the handle.
    files_read_.emplace_back(path);
  }
  ++next_handle_;
  open_[handle] = {key, std::string(path), writable};
  return handle;
}

std::string* MemoryDisk::ContentOf(const OpenFile& file) {
  auto it = files_.find(file.key);
  return it == files_.end() ? nullptr : &it->second.content;
}

Result<std::size_t> MemoryDisk::Read(FileHandle file, std::span<std::byte> buffer) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::size_t>::Error(kFileNotOpen);
  }
  OpenFile& open_file = it->second;
  const std::string* content = open_file.key.empty() ? &standard_input_ : ContentOf(open_file);
  if (content == nullptr) {
    return Result<std::size_t>::Error(kAccessDenied);
  }
  // Must come before the subtraction below, which would wrap around for a position that Seek put
  // beyond the end.
  if (open_file.position >= content->size()) {
    return std::size_t{0};
  }
  std::size_t n = std::min<std::size_t>(buffer.size(), content->size() - open_file.position);
  std::copy_n(reinterpret_cast<const std::byte*>(content->data()) + open_file.position, n, buffer.data());
  open_file.position += n;
  return n;
}

Result<std::size_t> MemoryDisk::Write(FileHandle file, std::span<const std::byte> data) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::size_t>::Error(kFileNotOpen);
  }
  OpenFile& open_file = it->second;
  if (!open_file.writable) {
    return Result<std::size_t>::Error(kAccessDenied);
  }
  const char* bytes = reinterpret_cast<const char*>(data.data());
  if (open_file.key.empty()) {
    standard_output_.append(bytes, data.size());
    return data.size();
  }
  std::string* content = ContentOf(open_file);
  if (content == nullptr) {
    return Result<std::size_t>::Error(kAccessDenied);
  }
  NoteWritten(open_file);
  // Writing past the end fills the gap with zero bytes: "z" at position 5 of "abc" gives six
  // bytes, two of them zero.
  if (content->size() < open_file.position + data.size()) {
    content->resize(open_file.position + data.size());
  }
  std::copy_n(bytes, data.size(), content->begin() + static_cast<std::ptrdiff_t>(open_file.position));
  open_file.position += data.size();
  return data.size();
}

void MemoryDisk::NoteWritten(const OpenFile& file) {
  // Compares the path as it was given to Open, so a file written under two spellings is listed
  // twice.
  if (std::find(files_written_.begin(), files_written_.end(), file.path) == files_written_.end()) {
    files_written_.push_back(file.path);
  }
}

Result<std::size_t> MemoryDisk::Append(FileHandle file, std::span<const std::byte> data) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::size_t>::Error(kFileNotOpen);
  }
  if (it->second.key.empty()) {
    return Write(file, data);
  }
  if (!it->second.writable) {
    return Result<std::size_t>::Error(kAccessDenied);
  }
  std::string* content = ContentOf(it->second);
  if (content == nullptr) {
    return Result<std::size_t>::Error(kAccessDenied);
  }
  NoteWritten(it->second);
  // The handle's position is neither used nor moved, so a read after it goes on from where it was.
  content->append(reinterpret_cast<const char*>(data.data()), data.size());
  return data.size();
}

Result<bool> MemoryDisk::Lock(FileHandle file, LockWait wait) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<bool>::Error(kFileNotOpen);
  }
  const std::string& key = it->second.key;
  if (key.empty()) {
    return true;
  }
  if (held_elsewhere_.count(key) != 0) {
    if (wait == LockWait::kNoWait) {
      return false;
    }
    held_elsewhere_.erase(key);  // the other process has finished
  }
  auto holder = locks_.find(key);
  if (holder != locks_.end() && holder->second != file) {
    // Two handles of one disk are one process: waiting would never end.
    if (wait == LockWait::kNoWait) {
      return false;
    }
    return Result<bool>::Error(kAccessDenied);
  }
  // Reached with the lock free or already held by this handle, so asking again succeeds; the lock
  // then stays until Close.
  locks_[key] = file;
  return true;
}

Status MemoryDisk::Sync(FileHandle file) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Status(kFileNotOpen);
  }
  if (!it->second.key.empty()) {
    ++syncs_[it->second.key];
  }
  return {};
}

int MemoryDisk::sync_count(const std::string& path) const {
  auto it = syncs_.find(Key(path));
  return it == syncs_.end() ? 0 : it->second;
}

Result<bool> MemoryDisk::SameFile(std::string_view path, std::string_view other) {
  if (path.empty() || other.empty()) {
    return false;
  }
  if (path.find('\0') != std::string_view::npos || other.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string key = Key(path);
  // Equal keys are not enough: two spellings of a file that doesn't exist, or of a directory, give
  // false.
  return key == Key(other) && files_.count(key) != 0;
}

Status MemoryDisk::Seek(FileHandle file, std::uint64_t offset) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Status(kFileNotOpen);
  }
  it->second.position = offset;
  return {};
}

Result<std::uint64_t> MemoryDisk::Size(FileHandle file) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::uint64_t>::Error(kFileNotOpen);
  }
  if (it->second.key.empty()) {
    return std::uint64_t{0};
  }
  std::string* content = ContentOf(it->second);
  return content == nullptr ? std::uint64_t{0} : std::uint64_t{content->size()};
}

Status MemoryDisk::Truncate(FileHandle file, std::uint64_t size) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Status(kFileNotOpen);
  }
  if (!it->second.writable) {
    return Status(kAccessDenied);
  }
  // A size above the present one grows the content with zero bytes. The position stays, even when
  // it now lies past the end.
  if (std::string* content = ContentOf(it->second)) {
    content->resize(size);
  }
  return {};
}

Status MemoryDisk::Close(FileHandle file) {
  // Dropping the handle's locks here is what frees the file for others; no other method releases
  // them.
  std::erase_if(locks_, [file](const auto& lock) { return lock.second == file; });
  return open_.erase(file) == 0 ? Status(kFileNotOpen) : Status();
}

void MemoryDisk::NoteSpelling(std::string_view path) {
  std::string prefix;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    std::string_view name = path.substr(start, end - start);
    prefix.append(path.substr(start, end - start));
    if (!name.empty() && name != "." && name != "..") {
      // emplace leaves an existing entry alone, which keeps the first spelling. "NODES\List.Z52"
      // adds "nodes" as "NODES" and "nodes/list.z52" as "List.Z52".
      spellings_.emplace(Key(prefix), name);
    }
    prefix.push_back('/');
    start = end + 1;
  }
}

std::string MemoryDisk::SpelledName(const std::string& key) const {
  auto spelled = spellings_.find(key);
  if (spelled != spellings_.end()) {
    return spelled->second;
  }
  auto slash = key.find_last_of('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

Result<std::vector<std::string>> MemoryDisk::ListDirectory(std::string_view dos_directory) {
  using Names = Result<std::vector<std::string>>;
  if (dos_directory.find('\0') != std::string_view::npos) {
    return Names::Error(kPathNotFound);
  }
  // "NODES\" is the directory NODES, as on the host.
  while (dos_directory.size() > 1 && (dos_directory.back() == '/' || dos_directory.back() == '\\')) {
    dos_directory.remove_suffix(1);
  }
  std::string key = Key(dos_directory);
  if (directories_.count(key) == 0) {
    return Names::Error(kPathNotFound);
  }
  std::vector<std::string> names;
  auto add_if_inside = [&](const std::string& entry) {
    // The root is its own parent, so listing it would include itself without the first test.
    if (entry != key && ParentKey(entry) == key) {
      names.push_back(SpelledName(entry));
    }
  };
  for (const auto& [entry, file] : files_) {
    add_if_inside(entry);
  }
  for (const std::string& entry : directories_) {
    add_if_inside(entry);
  }
  // Sorted again because files and directories were gathered separately and both are ordered by
  // folded key: "B.TXT" comes before "a.txt" here.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
