/*
 * Simulates a disk in memory, with DOS-style paths, handles, locks and power loss. A path is
 * folded to a key, names_ leads from the key to a node id, and nodes_ from the id to the bytes, so
 * handles and locks, which go by id, outlast a rename or removal. Writes, length changes and entry
 * changes through the Disk calls alter the live state at once and are logged under numbers from
 * one shared counter. Sync and SyncDirectoryOf move them to the durable state, and Crash replays a
 * chosen part of the logs over that state to build a new disk.
 */
#include "platform/testing/memory_disk.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <random>

#include "platform/ascii.h"

namespace platform {
namespace {

// Works on keys, where "/" is the one separator: "a/b" gives "a". A top-level key gives "", which
// is the key of the root.
std::string ParentKey(const std::string& key) {
  auto slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// The last name of a DOS path, as it is spelled there.
std::string LastName(std::string_view path) {
  // A path that ends in a separator has an empty last name.
  auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// The root must be there from the start: it is the parent of every top-level name, and Key can
// take a leading "." only because "" is a known directory.
MemoryDisk::MemoryDisk() { directories_.insert(""); }

// Builds the key component by component and asks directories_ at each step, so the result depends
// on which directories exist at the time. With SUB present, "SUB\..\A.TXT" goes "sub", "",
// "a.txt"; without it the key is "sub/../a.txt", whose parent is no directory, so opening it
// fails.
std::string MemoryDisk::Key(std::string_view path) const {
  std::string folded = LowerAscii(path);
  std::replace(folded.begin(), folded.end(), '\\', '/');
  std::string key;
  // An empty key alone cannot tell "nothing yet" from a leading slash. With the flag, "\A" becomes
  // "/a" while "A" becomes "a".
  bool started = false;  // whether key holds a component, even an empty one
  for (std::size_t start = 0; start <= folded.size();) {
    // When no slash is left, find gives npos, which min cuts to the length, so the last component
    // ends with the string and the loop stops after it.
    std::size_t slash = std::min(folded.find('/', start), folded.size());
    std::string component = folded.substr(start, slash - start);
    start = slash + 1;
    // After an existing directory "." stays in it and ".." goes up, as on
    // the host; anywhere else they are plain names that nothing matches.
    bool in_directory = directories_.count(key) != 0;
    if (in_directory && component == ".") {
      continue;
    }
    // At the root there is nothing above, so ".." stays a plain component there: "..\A" has the
    // key "../a".
    if (in_directory && component == ".." && !key.empty()) {
      key = ParentKey(key);
      // Back at the root the next component must start the key afresh, or "sub/../a" would come
      // out as "/a".
      started = !key.empty();
      continue;
    }
    key = started ? key + "/" + component : component;
    started = true;
  }
  return key;
}

void MemoryDisk::AddDirectory(const std::string& path) {
  NoteSpelling(path, true);
  std::string key = Key(path);
  // Adds the ancestors too: "A\B\C" puts in "a/b/c", "a/b" and "a". This keeps the rule that the
  // parent of a known directory is itself known. The root ends the loop, as the constructor put it
  // there.
  while (!key.empty()) {
    directories_.insert(key);
    key = ParentKey(key);
  }
}

void MemoryDisk::AddFile(const std::string& path, std::string content, bool read_only) {
  // Must come before AddDirectory, which gets the lower-case key here. The first spelling noted is
  // the one that stays, so the other order would list new directories in lower case.
  NoteSpelling(path, false);
  std::string key = Key(path);
  AddDirectory(ParentKey(key));
  auto it = names_.find(key);
  // An existing name keeps its node and its spelling, so its hard links, locks and open handles
  // stay attached to it.
  if (it == names_.end()) {
    it = names_.emplace(key, next_node_++).first;
    spellings_[key] = LastName(path);
  }
  durable_names_[key] = it->second;
  durable_spellings_[key] = spellings_[key];
  // A file put there from outside, as another process writes it: open
  // handles see the new bytes.
  Node& node = nodes_[it->second];
  node.content = std::move(content);
  // With the durable bytes equal to the live ones and no changes logged, a crash right after this
  // has nothing of the content to lose.
  node.durable = node.content;
  node.changes.clear();
  node.mode = read_only ? 0444 : 0644;
}

bool MemoryDisk::Exists(const std::string& path) const { return names_.count(Key(path)) != 0; }

void MemoryDisk::HoldLockElsewhere(const std::string& path, std::optional<int> holder) {
  auto it = names_.find(Key(path));
  assert(it != names_.end() && "a lock held elsewhere is the lock of a file that is there");
  // Where assert is compiled out, a missing name is left without effect instead of reading through
  // the end iterator.
  if (it != names_.end()) {
    held_elsewhere_[it->second] = holder;
  }
}

// Climbs from the parent of the key towards the root. With a file "a.txt", the key "a.txt/b/c"
// tries "a.txt/b", then "a.txt", and gives ENOTDIR. The key itself is not tested, so a caller that
// cares whether it names a file must look on its own.
Cause MemoryDisk::MissingDirectoryCause(const std::string& key) const {
  // As the host says it: a file on the way is "not a directory".
  for (std::string up = ParentKey(key); !up.empty(); up = ParentKey(up)) {
    if (names_.count(up) != 0) {
      return HostCause(ENOTDIR);
    }
  }
  return HostCause(ENOENT);
}

const MemoryDisk::Node* MemoryDisk::NodeNamed(const std::string& path) const {
  auto it = names_.find(Key(path));
  // at() finds the node because ids in names_ have an entry in nodes_, and no method takes entries
  // out of nodes_.
  return it == names_.end() ? nullptr : &nodes_.at(it->second);
}

std::string MemoryDisk::Content(const std::string& path) const {
  const Node* node = NodeNamed(path);
  return node == nullptr ? std::string() : node->content;
}

// Decides whether Open may go ahead, without changing anything. The order of the checks settles
// which error is reported when several apply.
Status MemoryDisk::CheckOpen(std::string_view path, OpenMode mode) {
  if (path.empty()) {
    // An empty path stands for a standard stream, which has no name or node to check.
    return {};
  }
  bool writable = mode != OpenMode::kRead && mode != OpenMode::kReadPlain;
  std::string key = Key(path);
  if (path.find('\0') != std::string_view::npos) {
    return Status(kFileNotFound, Cause::kNulInName);
  }
  if (directories_.count(key) != 0) {
    return Status(kAccessDenied, HostCause(EISDIR));
  }
  std::string directory = ParentKey(key);
  if (directories_.count(directory) == 0) {
    return Status(kPathNotFound, MissingDirectoryCause(key));
  }
  auto it = names_.find(key);
  const bool in_place = mode == OpenMode::kWriteInPlace;
  if (in_place && it != names_.end()) {
    // Written over where it stands: a link only of this user's (the
    // directories here are all this user's), and a plain file only.
    const Node& node = nodes_.at(it->second);
    if (node.kind.symbolic_link && node.another_users) {
      return Status(kAccessDenied, Cause::kLinkOfAnotherUser);
    }
    if (node.kind.type != FileType::kRegular) {
      return Status(kAccessDenied, Cause::kNotPlainFile);
    }
  }
  // True when the open would make the file or empty it. kReadWrite needs a file that is there, and
  // kWriteInPlace makes one only when it is missing, leaving the bytes of an existing one alone.
  bool creates = writable && mode != OpenMode::kReadWrite && !(in_place && it != names_.end());
  bool creates_new = CreatesOnlyNew(mode);
  if (it == names_.end() && !creates) {
    return Status(kFileNotFound, HostCause(ENOENT));
  }
  if (it != names_.end() && mode == OpenMode::kReadPlain) {
    const FileKind& kind = nodes_.at(it->second).kind;
    if (kind.symbolic_link) {
      return Status(kAccessDenied, HostCause(ELOOP));
    }
    if (kind.type != FileType::kRegular) {
      return Status(kAccessDenied, Cause::kNotPlainFile);
    }
  }
  // Any one write bit is enough: 0644 & 0222 is 0200, while 0444 & 0222 is 0. As this comes before
  // the test for an existing name, a create-new open of a read-only file reports the attribute,
  // not EEXIST.
  if (it != names_.end() && writable && (nodes_.at(it->second).mode & 0222) == 0) {
    return Status(kAccessDenied, Cause::kReadOnlyAttribute);
  }
  if (it != names_.end() && creates_new) {
    return Status(kFileExists, HostCause(EEXIST));
  }
  // Only a missing name needs the right to create. A file already in such a directory can still be
  // opened for writing, as that adds no entry.
  if (it == names_.end() && no_create_.count(directory) != 0) {
    return Status(kAccessDenied, HostCause(EACCES));
  }
  return {};
}

// A name that does not exist passes if its directory allows changes, since the sticky rule needs a
// file with an owner.
Status MemoryDisk::CheckNameChange(std::string_view path) {
  auto key = NamedKey(path);
  if (!key.ok()) {
    return key.status();
  }
  if (no_create_.count(ParentKey(*key)) != 0) {
    return Status(kAccessDenied, HostCause(EACCES));
  }
  auto it = names_.find(*key);
  if (it != names_.end() && RefusedBySticky(ParentKey(*key), it->second)) {
    return Status(kAccessDenied, HostCause(EPERM));
  }
  return {};
}

Result<FileHandle> MemoryDisk::Open(std::string_view path, OpenMode mode) {
  bool writable = mode != OpenMode::kRead && mode != OpenMode::kReadPlain;
  // The number is used up only when the open succeeds; a refused open leaves next_handle_ as it
  // was.
  FileHandle handle = next_handle_;
  if (path.empty()) {
    ++next_handle_;
    // The empty key marks a standard stream for all later calls. Its node stays 0, an id no file
    // gets, as next_node_ starts at 1. Streams are not entered in the lists of files read and
    // written.
    open_[handle] = {"", "", writable};
    return handle;
  }
  if (Status refused = CheckOpen(path, mode); !refused.ok()) {
    return refused;
  }
  std::string key = Key(path);
  std::string directory = ParentKey(key);
  auto it = names_.find(key);
  const bool in_place = mode == OpenMode::kWriteInPlace;
  // Must stay the same condition as in CheckOpen, which has already refused a missing file when
  // this is false.
  bool creates = writable && mode != OpenMode::kReadWrite && !(in_place && it != names_.end());
  OpenFile file{key, std::string(path), writable};
  if (it == names_.end()) {
    file.node = next_node_++;
    // Indexing makes the default node: empty, regular, mode 0644, owned by this user.
    nodes_[file.node];
    ChangeEntries(directory, {{key, file.node}}, {{key, LastName(path)}});
    // As RealDisk: a temporary's first sync leaves its name to the sync of
    // the directory after its rename.
    if (mode != OpenMode::kCreateTemporary) {
      file.new_in_directory = directory;
    }
  } else {
    file.node = it->second;
    if (creates) {
      // Emptying is logged as a change of length, so a crash that loses it brings the last synced
      // bytes back.
      Resize(nodes_[file.node], 0);
    }
  }
  // A kReadWrite open is listed as a read at first; NoteWritten adds the path to the written files
  // once something is written through it.
  if (creates || in_place) {
    files_written_.emplace_back(path);
  } else {
    files_read_.emplace_back(path);
  }
  ++next_handle_;
  open_[handle] = std::move(file);
  return handle;
}

// Finds the file by id, so a handle still reaches its bytes after the name was removed or given to
// another file. A standard stream has no node and gives null.
MemoryDisk::Node* MemoryDisk::NodeOf(const OpenFile& file) {
  auto it = nodes_.find(file.node);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Logs the change before applying it and lets the content grow as needed. Writing 3 bytes at
// offset 6 of a 4-byte file makes it 9 bytes long, with bytes 4 and 5 zero. Growth caused by a
// write gets no resize entry of its own; Crash works it out from the offset and size.
void MemoryDisk::WriteAt(Node& node, std::uint64_t offset, std::span<const std::byte> data) {
  const char* bytes = reinterpret_cast<const char*>(data.data());
  node.changes.push_back({next_sequence_++, Change::Kind::kWrite, offset, std::string(bytes, data.size())});
  if (node.content.size() < offset + data.size()) {
    node.content.resize(offset + data.size());
  }
  std::copy_n(bytes, data.size(), node.content.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Growing fills with zero bytes. The new length travels in the offset field of the change, where
// Crash reads it.
void MemoryDisk::Resize(Node& node, std::uint64_t size) {
  node.changes.push_back({next_sequence_++, Change::Kind::kResize, size, {}});
  node.content.resize(size);
}

Result<std::size_t> MemoryDisk::Read(FileHandle file, std::span<std::byte> buffer) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  OpenFile& open_file = it->second;
  const std::string* content = &standard_input_;
  // Streams read from standard_input_ through the same position logic as files, each handle with a
  // position of its own.
  if (!open_file.key.empty()) {
    const Node* node = NodeOf(open_file);
    content = node == nullptr ? nullptr : &node->content;
  }
  if (content == nullptr) {
    return Result<std::size_t>::Error(kAccessDenied, HostCause(EACCES));
  }
  // Seek may leave the position past the end. This test must come before the subtraction below,
  // which is unsigned and would wrap round to a huge count.
  if (open_file.position >= content->size()) {
    return std::size_t{0};
  }
  // With 10 bytes of content, position 8 and a buffer of 5, n is 2; the next call returns 0, the
  // end of the file.
  std::size_t n = std::min<std::size_t>(buffer.size(), content->size() - open_file.position);
  std::copy_n(reinterpret_cast<const std::byte*>(content->data()) + open_file.position, n, buffer.data());
  open_file.position += n;
  return n;
}

Result<std::size_t> MemoryDisk::Write(FileHandle file, std::span<const std::byte> data) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  OpenFile& open_file = it->second;
  if (!open_file.writable) {
    return Result<std::size_t>::Error(kAccessDenied, HostCause(EACCES));
  }
  const char* bytes = reinterpret_cast<const char*>(data.data());
  if (open_file.key.empty()) {
    // Standard output only grows at its end, so the position of a stream handle plays no part
    // here.
    standard_output_.append(bytes, data.size());
    return data.size();
  }
  Node* node = NodeOf(open_file);
  if (node == nullptr) {
    return Result<std::size_t>::Error(kAccessDenied, HostCause(EACCES));
  }
  NoteWritten(open_file);
  WriteAt(*node, open_file.position, data);
  open_file.position += data.size();
  return data.size();
}

void MemoryDisk::NoteWritten(const OpenFile& file) {
  // Compares the path as it was given, so another spelling of the same file makes a second entry.
  // Open adds its entries without this test, so two creating opens of one path are listed twice.
  if (std::find(files_written_.begin(), files_written_.end(), file.path) == files_written_.end()) {
    files_written_.push_back(file.path);
  }
}

Result<std::size_t> MemoryDisk::Append(FileHandle file, std::span<const std::byte> data) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (it->second.key.empty()) {
    return Write(file, data);
  }
  if (!it->second.writable) {
    return Result<std::size_t>::Error(kAccessDenied, HostCause(EACCES));
  }
  Node* node = NodeOf(it->second);
  if (node == nullptr) {
    return Result<std::size_t>::Error(kAccessDenied, HostCause(EACCES));
  }
  NoteWritten(it->second);
  // The end is taken anew at each call, so several handles can append in turn without overwriting
  // each other. The handle's own position does not move, unlike in Write.
  WriteAt(*node, node->content.size(), data);
  return data.size();
}

Result<bool> MemoryDisk::Lock(FileHandle file, LockMode mode, LockWait wait) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<bool>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (it->second.key.empty()) {
    // Streams have no node to hang a lock on, so the lock is granted and nothing is recorded.
    return true;
  }
  // A lock belongs to the file, whatever name it was opened by.
  const NodeId node = it->second.node;
  // The outside holder is dealt with first. A caller that waits clears it and then still has to
  // get past the handles of this disk.
  if (held_elsewhere_.count(node) != 0) {
    if (wait == LockWait::kNoWait) {
      return false;
    }
    held_elsewhere_.erase(node);  // the other process has finished
  }
  std::map<FileHandle, LockMode>& holders = locks_[node];
  // The handle's own lock is no obstacle, so it can change between shared and exclusive. If
  // handles 3 and 4 both hold shared locks, 3 asking for an exclusive one is stopped by 4, but a
  // handle 5 asking for a shared one is let in.
  const bool kept = std::any_of(holders.begin(), holders.end(), [&](const auto& holder) {
    return holder.first != file && (holder.second == LockMode::kExclusive || mode == LockMode::kExclusive);
  });
  if (kept) {
    // Two handles of one disk are one process: waiting would never end.
    if (wait == LockWait::kNoWait) {
      return false;
    }
    return Result<bool>::Error(kAccessDenied, HostCause(EDEADLK));
  }
  // Replaces the mode if the handle already holds a lock, so each handle has at most one entry per
  // file.
  holders[file] = mode;
  return true;
}

Status MemoryDisk::Sync(FileHandle file) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  OpenFile& open_file = it->second;
  if (open_file.key.empty()) {
    return {};
  }
  // Counted under the key the handle was opened by, failed syncs included. A temporary that is
  // synced after its rename still counts for its old name, and FailSyncsOf matches by that key
  // too.
  ++syncs_[open_file.key];
  Node& node = *NodeOf(open_file);
  if (failing_syncs_.count(open_file.key) != 0) {
    // As a disk that failed to write the file back: what was written since
    // the last sync is gone, and the file reads as it is on the disk.
    node.content = node.durable;
    node.changes.clear();
    // Returns before the directory is handled, so the new name stays unsynced and a later sync
    // that succeeds still takes care of it.
    return Status(kDiskWriteError, HostCause(EIO));
  }
  node.durable = node.content;
  node.changes.clear();
  // As RealDisk does: the first sync of a file created here syncs its
  // directory too, with whatever else changed in it.
  if (open_file.new_in_directory) {
    SyncEntries(*open_file.new_in_directory);
    // Cleared after one use, so later syncs of this handle leave the directory alone.
    open_file.new_in_directory.reset();
  }
  return {};
}

void MemoryDisk::FailSyncsOf(const std::string& path) { failing_syncs_.insert(Key(path)); }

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
  // Both paths must fold to one key and that key must name a file, so a directory or a missing
  // name gives false even when compared with itself.
  return key == Key(other) && names_.count(key) != 0;
}

Status MemoryDisk::Seek(FileHandle file, std::uint64_t offset) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // Any offset is taken, even past the end: Read then returns 0 bytes, and Write fills the gap
  // with zeros.
  it->second.position = offset;
  return {};
}

Result<std::uint64_t> MemoryDisk::Size(FileHandle file) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::uint64_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (it->second.key.empty()) {
    return std::uint64_t{0};
  }
  return std::uint64_t{NodeOf(it->second)->content.size()};
}

Status MemoryDisk::Truncate(FileHandle file, std::uint64_t size) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  if (!it->second.writable) {
    return Status(kAccessDenied, HostCause(EACCES));
  }
  if (!it->second.key.empty()) {
    // The position stays where it is. After cutting a file below it, the next Write through this
    // handle leaves zeros between the new end and the position.
    Resize(*NodeOf(it->second), size);
  }
  return {};
}

Status MemoryDisk::Close(FileHandle file) {
  // Drops the handle's locks on every file, and with them the maps that become empty; erase hands
  // back the next entry, so the walk goes on safely. Closing syncs nothing, so unsynced changes
  // can still be lost in a crash.
  for (auto lock = locks_.begin(); lock != locks_.end();) {
    lock->second.erase(file);
    lock = lock->second.empty() ? locks_.erase(lock) : std::next(lock);
  }
  return open_.erase(file) == 0 ? Status(kFileNotOpen, Cause::kNotOpen) : Status();
}

std::string MemoryDisk::HostPath(std::string_view dos_path) const {
  std::string path(dos_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  // As the real disk names it: one slash between two names.
  path.erase(std::unique(path.begin(), path.end(), [](char a, char b) { return a == '/' && b == '/'; }),
             path.end());
  return path;
}

Result<std::optional<int>> MemoryDisk::LockHolder(FileHandle file) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<std::optional<int>>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (it->second.key.empty()) {
    return std::optional<int>();
  }
  auto held = held_elsewhere_.find(it->second.node);
  // Empty both when nobody outside holds the lock and when the holder was not named. Locks held by
  // handles of this disk are not reported.
  return held == held_elsewhere_.end() ? std::nullopt : held->second;
}

// Permissions, kinds and the names of directories.

unsigned MemoryDisk::Permissions(const std::string& path) const {
  const Node* node = NodeNamed(path);
  // A missing file gives 0, the same as a file with no permission bits.
  return node == nullptr ? 0 : node->mode;
}

void MemoryDisk::SetPermissions(const std::string& path, unsigned mode) {
  auto it = names_.find(Key(path));
  if (it != names_.end()) {
    // The mode belongs to the node, so all hard links share it. It is not logged as an unsynced
    // change: Crash copies mode, kind, owner and attributes as they stand.
    nodes_[it->second].mode = mode;
  }
}

void MemoryDisk::SetKind(const std::string& path, FileKind kind) {
  auto it = names_.find(Key(path));
  if (it != names_.end()) {
    nodes_[it->second].kind = kind;
  }
}

// Applies the names in the order given and logs them as one entry, so that a crash keeps or loses
// the whole step. A rename therefore never comes back half done, with both names or neither.
void MemoryDisk::ChangeEntries(const std::string& directory,
                               std::vector<std::pair<std::string, std::optional<NodeId>>> names,
                               std::map<std::string, std::string> spellings) {
  for (const auto& [key, node] : names) {
    if (node) {
      names_[key] = *node;
    } else {
      // Only the name goes. The node must stay, for open handles and for a crash that loses this
      // removal and needs the file again.
      names_.erase(key);
    }
  }
  for (const auto& [key, spelled] : spellings) {
    spellings_[key] = spelled;
  }
  // The moves empty both containers, so this has to follow the loops that read them.
  entry_changes_.push_back({next_sequence_++, directory, std::move(names), std::move(spellings)});
}

void MemoryDisk::SyncEntries(const std::string& directory) {
  // Changes are applied in the order they were logged, so a name created and then removed ends up
  // absent. Each applied entry leaves the log; those of other directories stay, still open to
  // loss.
  std::erase_if(entry_changes_, [this, &directory](const EntryChange& change) {
    if (change.directory != directory) {
      return false;
    }
    for (const auto& [key, node] : change.names) {
      if (node) {
        durable_names_[key] = *node;
      } else {
        durable_names_.erase(key);
      }
    }
    for (const auto& [key, spelled] : change.spellings) {
      durable_spellings_[key] = spelled;
    }
    return true;
  });
}

// Requires only that the parent directory exists. The name itself may be missing or may be a
// directory, which the callers test for themselves.
Result<std::string> MemoryDisk::NamedKey(std::string_view path) const {
  if (path.empty()) {
    return Result<std::string>::Error(kFileNotFound, HostCause(ENOENT));
  }
  if (path.find('\0') != std::string_view::npos) {
    return Result<std::string>::Error(kFileNotFound, Cause::kNulInName);
  }
  std::string key = Key(path);
  if (directories_.count(ParentKey(key)) == 0) {
    return Result<std::string>::Error(kPathNotFound, MissingDirectoryCause(key));
  }
  return key;
}

// Errors of the source path come before those of the target. Only names change, so handles open on
// the source follow it, and handles on a replaced target keep the old file.
Status MemoryDisk::Rename(std::string_view from, std::string_view to) {
  auto from_key = NamedKey(from);
  if (!from_key.ok()) {
    return from_key.status();
  }
  auto to_key = NamedKey(to);
  if (!to_key.ok()) {
    return to_key.status();
  }
  std::string directory = ParentKey(*from_key);
  if (directories_.count(*from_key) != 0) {
    return Status(kAccessDenied, HostCause(EISDIR));
  }
  auto source = names_.find(*from_key);
  if (source == names_.end()) {
    return Status(kFileNotFound, HostCause(ENOENT));
  }
  // An entry change records a single directory, so a rename has to stay within one.
  if (ParentKey(*to_key) != directory) {
    return Status(kAccessDenied, HostCause(EXDEV));
  }
  if (directories_.count(*to_key) != 0) {
    return Status(kAccessDenied, HostCause(EISDIR));
  }
  if (no_create_.count(directory) != 0) {
    return Status(kAccessDenied, HostCause(EACCES));
  }
  auto target = names_.find(*to_key);
  // Only the target's write bits count here; a read-only source can be renamed.
  if (target != names_.end() && (nodes_[target->second].mode & 0222) == 0) {
    return Status(kAccessDenied, Cause::kReadOnlyAttribute);
  }
  // In a sticky directory another user's file may neither be given
  // another name nor be replaced.
  if (RefusedBySticky(directory, source->second) ||
      (target != names_.end() && RefusedBySticky(directory, target->second))) {
    return Status(kAccessDenied, HostCause(EPERM));
  }
  // Needed because ChangeEntries would first set the key and then erase the same key, losing the
  // file. Paths that differ only in letter case land here as well, so the listed spelling does not
  // change.
  if (*from_key == *to_key) {
    return {};
  }
  // A new name is spelled as given; a name replaced keeps its spelling, as
  // on the host, where the existing case variant is the one replaced.
  std::map<std::string, std::string> spellings;
  if (target == names_.end()) {
    spellings[*to_key] = LastName(to);
  }
  ChangeEntries(directory, {{*to_key, source->second}, {*from_key, std::nullopt}}, std::move(spellings));
  return {};
}

Status MemoryDisk::Remove(std::string_view path) {
  auto key = NamedKey(path);
  if (!key.ok()) {
    return key.status();
  }
  if (directories_.count(*key) != 0) {
    return Status(kAccessDenied, HostCause(EISDIR));
  }
  auto it = names_.find(*key);
  if (it == names_.end()) {
    return Status(kFileNotFound, HostCause(ENOENT));
  }
  if ((nodes_[it->second].mode & 0222) == 0) {
    return Status(kAccessDenied, Cause::kReadOnlyAttribute);
  }
  if (no_create_.count(ParentKey(*key)) != 0) {
    return Status(kAccessDenied, HostCause(EACCES));
  }
  if (RefusedBySticky(ParentKey(*key), it->second)) {
    return Status(kAccessDenied, HostCause(EPERM));
  }
  // Takes away this one name; other hard links of the file keep theirs.
  ChangeEntries(ParentKey(*key), {{*key, std::nullopt}});
  return {};
}

Status MemoryDisk::SyncDirectoryOf(std::string_view path) {
  auto key = NamedKey(path);
  if (!key.ok()) {
    return key.status();
  }
  // Only the parent counts, and the name need not exist: after a rename from "D\T" to "D\F",
  // either path syncs the directory "d".
  SyncEntries(ParentKey(*key));
  return {};
}

Result<FileKind> MemoryDisk::KindOf(std::string_view path) {
  if (path.empty()) {
    return FileKind{FileType::kOther, false};
  }
  if (path.find('\0') != std::string_view::npos) {
    // A path with a NUL gets the same answer as a missing name, not an error.
    return FileKind{};
  }
  std::string key = Key(path);
  if (directories_.count(key) != 0) {
    return FileKind{FileType::kDirectory, false};
  }
  auto it = names_.find(key);
  return it == names_.end() ? FileKind{} : nodes_[it->second].kind;
}

Result<FileKind> MemoryDisk::KindOfOpen(FileHandle file) {
  auto it = open_.find(file);
  if (it == open_.end()) {
    return Result<FileKind>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  // The standard streams of a run in memory are pipes, but for a standard
  // input made a terminal.
  if (it->second.key.empty()) {
    if (!it->second.writable && standard_input_is_terminal_) {
      FileKind terminal{FileType::kCharacterDevice, false};
      terminal.terminal = true;
      return terminal;
    }
    return FileKind{FileType::kFifo, false};
  }
  const NodeId node = it->second.node;
  // Counts the live names of the file. With a hard link there are 2, so more_names is set; after
  // one Remove there is 1 and neither flag holds; after the second there are 0 and removed is set.
  const auto names =
      std::count_if(names_.begin(), names_.end(), [node](const auto& name) { return name.second == node; });
  FileKind kind{NodeOf(it->second)->kind.type, false};
  kind.removed = names == 0;
  kind.more_names = names > 1;
  return kind;
}

Result<bool> MemoryDisk::MayReplace(std::string_view path) {
  auto key = NamedKey(path);
  if (!key.ok()) {
    return key.status();
  }
  if (no_create_.count(ParentKey(*key)) != 0) {
    return false;
  }
  auto it = names_.find(*key);
  // A free name may be taken, as it has no other owner to protect. The read-only attribute is not
  // weighed here; Rename tests it.
  return it == names_.end() || !RefusedBySticky(ParentKey(*key), it->second);
}

Result<bool> MemoryDisk::OwnedByThisUser(std::string_view path) {
  auto key = NamedKey(path);
  if (!key.ok()) {
    return key.status();
  }
  if (directories_.count(*key) != 0) {
    return true;
  }
  auto it = names_.find(*key);
  return it != names_.end() && !nodes_[it->second].another_users;
}

Status MemoryDisk::CopyAttributes(FileHandle file, FileHandle from) {
  auto it = open_.find(file);
  auto source = open_.find(from);
  if (it == open_.end() || source == open_.end()) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // A standard stream is no replacement: its mode is whoever started the
  // program's.
  if (it->second.key.empty() || source->second.key.empty()) {
    return Status(kAccessDenied, HostCause(EPERM));
  }
  // The owner stays this user's: a process here gives no file away, and
  // sets no attribute of the trusted namespace, which is root's alone.
  const Node& from_node = *NodeOf(source->second);
  Node& node = *NodeOf(it->second);
  node.mode = from_node.mode;
  // All names are checked before any attribute is copied, so a refusal leaves the target's
  // attributes untouched, though its mode has already been set.
  for (const auto& [name, value] : from_node.attributes) {
    if (name.starts_with("trusted.")) {
      return Status(kAccessDenied, HostCause(EPERM));
    }
  }
  // Replaces the whole map: attributes that the target had and the source lacks are gone.
  node.attributes = from_node.attributes;
  return {};
}

bool MemoryDisk::RefusedBySticky(const std::string& directory, NodeId node) const {
  // Both must hold: in an ordinary directory another user's file may be renamed or removed.
  return sticky_.count(directory) != 0 && nodes_.at(node).another_users;
}

void MemoryDisk::GiveToAnotherUser(const std::string& path) {
  auto it = names_.find(Key(path));
  if (it != names_.end()) {
    nodes_[it->second].another_users = true;
  }
}

// Points the second key at the same node id, so bytes, mode, attributes and locks are shared from
// then on. If the path named another file, that name now leads to this one.
void MemoryDisk::AddHardLink(const std::string& existing, const std::string& path) {
  auto it = names_.find(Key(existing));
  assert(it != names_.end() && "a hard link is a second name of a file that is there");
  if (it == names_.end()) {
    return;
  }
  NoteSpelling(path, false);
  const std::string key = Key(path);
  AddDirectory(ParentKey(key));
  names_[key] = it->second;
  durable_names_[key] = it->second;
  spellings_[key] = LastName(path);
  durable_spellings_[key] = spellings_[key];
}

void MemoryDisk::SetAttribute(const std::string& path, const std::string& name, std::string value) {
  auto it = names_.find(Key(path));
  if (it != names_.end()) {
    nodes_[it->second].attributes[name] = std::move(value);
  }
}

std::map<std::string, std::string> MemoryDisk::Attributes(const std::string& path) const {
  const Node* node = NodeNamed(path);
  return node == nullptr ? std::map<std::string, std::string>() : node->attributes;
}

bool MemoryDisk::OwnedByAnotherUser(const std::string& path) const {
  const Node* node = NodeNamed(path);
  // A missing file gives false here and in OwnedByThisUser, so the two are not opposites.
  return node != nullptr && node->another_users;
}

// Power loss.

namespace {

// One unsynced change, or one page of an unsynced write, in the order the
// changes were made.
struct ChangePiece {
  std::uint64_t sequence;
  std::size_t piece;
  // Compares the members in the order they are declared. The sequence must stay first, or sorting
  // would no longer give the order in which the changes were made.
  auto operator<=>(const ChangePiece&) const =
      default;  // NOLINT(modernize-use-nullptr): a false alarm on = default
};

// The pieces in which a write of `size` bytes at `offset` reaches the disk.
std::vector<std::pair<std::uint64_t, std::uint64_t>> PiecesOf(std::uint64_t offset, std::uint64_t size,
                                                              std::size_t page_size) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;  // offset, size
  // An empty write still counts as one piece, so each logged write can be kept or lost.
  if (page_size == 0 || size == 0) {
    pieces.emplace_back(offset, size);
    return pieces;
  }
  // Cuts at page boundaries of the file, not of the write. With offset 1000, size 5000 and pages
  // of 4096, the first piece is 3096 bytes at 1000 and the second 1904 bytes at 4096.
  for (std::uint64_t at = offset; at < offset + size;) {
    std::uint64_t page_end = (at / page_size + 1) * page_size;
    std::uint64_t end = std::min(page_end, offset + size);
    pieces.emplace_back(at, end - at);
    at = end;
  }
  return pieces;
}

}  // namespace

// Must count just as Crash does: one per entry change, one per resize, and one per piece of a
// write. Otherwise a test stepping the prefix count up to this number would miss crash states or
// repeat them.
std::size_t MemoryDisk::UnsyncedChanges(std::size_t page_size) const {
  std::size_t count = entry_changes_.size();
  for (const auto& [id, node] : nodes_) {
    for (const Change& change : node.changes) {
      count += change.kind == Change::Kind::kWrite
                   ? PiecesOf(change.offset, change.bytes.size(), page_size).size()
                   : 1;
    }
  }
  return count;
}

// Works in three steps: list the unsynced changes in order, choose the ones the plan keeps, then
// replay those over the durable names and bytes into a fresh disk. This disk is left as it was.
MemoryDisk MemoryDisk::Crash(const CrashPlan& plan) const {
  // Every change that may be lost, in the order it was made.
  std::vector<ChangePiece> pieces;
  for (const EntryChange& change : entry_changes_) {
    pieces.push_back({change.sequence, 0});
  }
  for (const auto& [id, node] : nodes_) {
    for (const Change& change : node.changes) {
      std::size_t count = change.kind == Change::Kind::kWrite
                              ? PiecesOf(change.offset, change.bytes.size(), plan.page_size).size()
                              : 1;
      for (std::size_t piece = 0; piece < count; ++piece) {
        pieces.push_back({change.sequence, piece});
      }
    }
  }
  // The list was gathered by kind and by node; sorting merges it into one time order, which both
  // kPrefix and the draws of kSubset depend on.
  std::sort(pieces.begin(), pieces.end());
  std::set<ChangePiece> kept;
  // The raw bits of a generator the standard fixes exactly: the same seed
  // keeps the same changes with every library.
  std::mt19937_64 bits(plan.seed);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    bool keep = false;
    switch (plan.kept) {
      case CrashPlan::Keep::kNone:
        break;
      case CrashPlan::Keep::kAll:
        keep = true;
        break;
      case CrashPlan::Keep::kSubset:
        // One draw per piece, in sorted order, so the page size also affects which changes a seed
        // keeps.
        keep = (bits() & 1) != 0;
        break;
      case CrashPlan::Keep::kPrefix:
        keep = i < plan.count;
        break;
    }
    if (keep) {
      kept.insert(pieces[i]);
    }
  }
  auto is_kept = [&kept](std::uint64_t sequence, std::size_t piece) {
    return kept.count({sequence, piece}) != 0;
  };
  const bool zero_filled = plan.lengths == CrashPlan::Length::kZeroFilled;

  // Starts from the synced entries and replays the kept changes, oldest first. A lost change is
  // skipped on its own, so a later one can survive without an earlier one.
  std::map<std::string, NodeId> names = durable_names_;
  std::map<std::string, std::string> spellings = durable_spellings_;
  for (const EntryChange& change : entry_changes_) {
    if (!is_kept(change.sequence, 0)) {
      continue;
    }
    for (const auto& [key, node] : change.names) {
      if (node) {
        names[key] = *node;
      } else {
        names.erase(key);
      }
    }
    for (const auto& [key, spelled] : change.spellings) {
      spellings[key] = spelled;
    }
  }

  MemoryDisk image;
  image.directories_ = directories_;
  image.no_create_ = no_create_;
  image.sticky_ = sticky_;
  // New files on the image must not get the id of a file that survived, so the counter carries on
  // from here.
  image.next_node_ = next_node_;
  // Files are reached through surviving names only, so a node that no name leads to is not carried
  // over.
  for (const auto& [key, id] : names) {
    image.names_[key] = id;
    if (image.nodes_.count(id) != 0) {
      continue;  // a second name of a file already put there
    }
    const Node& node = nodes_.at(id);
    std::string content = node.durable;
    for (const Change& change : node.changes) {
      if (change.kind == Change::Kind::kResize) {
        // A kZeroFilled plan applies each change of length even if it was not kept, shrinking ones
        // included.
        if (zero_filled || is_kept(change.sequence, 0)) {
          content.resize(change.offset);
        }
        continue;
      }
      // Must be cut with the same page size as above, since kept pieces are found again by their
      // index.
      auto change_pieces = PiecesOf(change.offset, change.bytes.size(), plan.page_size);
      for (std::size_t piece = 0; piece < change_pieces.size(); ++piece) {
        auto [offset, size] = change_pieces[piece];
        if (is_kept(change.sequence, piece)) {
          if (content.size() < offset + size) {
            content.resize(offset + size);
          }
          // The piece's place in the file, less the start of the write, is its place in the logged
          // bytes. Take a 6000-byte write to an empty file with pages of 4096: if only the second
          // piece is kept, the file has 6000 bytes, the first 4096 of them zero.
          content.replace(offset, size, change.bytes, offset - change.offset, size);
        } else if (zero_filled && content.size() < offset + size) {
          content.resize(offset + size);  // the length grew, the bytes did not come
        }
      }
    }
    Node& copy = image.nodes_[id];
    copy.content = std::move(content);
    // The image counts as fully synced, so a second crash of it before any new change loses
    // nothing.
    copy.durable = copy.content;
    copy.mode = node.mode;
    copy.kind = node.kind;
    copy.another_users = node.another_users;
    copy.attributes = node.attributes;
  }
  image.durable_names_ = image.names_;
  image.spellings_ = std::move(spellings);
  image.durable_spellings_ = image.spellings_;
  return image;
}

// Listings.

void MemoryDisk::NoteSpelling(std::string_view path, bool with_last) {
  // Rebuilds the path one component at a time to get the key of each level. "Data\Sub\F.txt"
  // without the last name notes "Data" under "data" and "Sub" under "data/sub".
  std::string prefix;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    if (end == path.size() && !with_last) {
      break;
    }
    std::string_view name = path.substr(start, end - start);
    prefix.append(name);
    if (!name.empty() && name != "." && name != "..") {
      std::string key = Key(prefix);
      // emplace leaves an existing entry alone, so the first spelling of a directory holds when
      // later paths write it differently.
      spellings_.emplace(key, name);
      durable_spellings_.emplace(key, name);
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
  // With no spelling noted, the name is shown as the key has it, in lower case.
  return LastName(key);
}

Result<std::vector<std::string>> MemoryDisk::ListDirectory(std::string_view dos_directory) {
  using Names = Result<std::vector<std::string>>;
  if (dos_directory.find('\0') != std::string_view::npos) {
    return Names::Error(kPathNotFound, Cause::kNulInName);
  }
  // "NODES\" is the directory NODES, as on the host.
  while (dos_directory.size() > 1 && (dos_directory.back() == '/' || dos_directory.back() == '\\')) {
    // Key would turn a trailing slash into an empty last component, "nodes/", which does not match
    // the stored key "nodes".
    dos_directory.remove_suffix(1);
  }
  std::string key = Key(dos_directory);
  if (directories_.count(key) == 0) {
    // As the host says it: a file in the directory's place, or on the way
    // to it, is "not a directory".
    return Names::Error(kPathNotFound,
                        names_.count(key) != 0 ? HostCause(ENOTDIR) : MissingDirectoryCause(key));
  }
  std::vector<std::string> names;
  auto add_if_inside = [&](const std::string& entry) {
    // The first test is for the root: the parent of "" is "" again, so without it the root would
    // list itself. Comparing the parent lets in direct children only, not names deeper down.
    if (entry != key && ParentKey(entry) == key) {
      names.push_back(SpelledName(entry));
    }
  };
  // The names as the program sees them now, synced or not.
  for (const auto& [entry, node] : names_) {
    add_if_inside(entry);
  }
  for (const std::string& entry : directories_) {
    add_if_inside(entry);
  }
  // Sorted by the spelled names, byte by byte, so upper-case letters come before lower-case ones,
  // and files and directories are mixed.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
