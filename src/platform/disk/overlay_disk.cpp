/*
 * Lets a program run against a real disk without changing its files: changes are kept in memory
 * and laid over what the disk inside holds. A changed name gets an entry that points to a node
 * with the bytes, or to no node once the name is taken away; names without an entry are answered
 * by the disk inside. A node made from a file inside reads through to it until its first change,
 * when Freeze fixes the size and later writes gather as extents over the old bytes. Handles share
 * nodes, so an open file outlives its name. Changes and ChangedBytes report the result afterwards.
 */
#include "platform/disk/overlay_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/ascii.h"
#include "platform/disk/file_contents.h"
#include "platform/host_failure.h"

namespace platform {
namespace {

// Open gives a writable handle for each mode but these two, kReadWrite included.
bool Reads(OpenMode mode) { return mode == OpenMode::kRead || mode == OpenMode::kReadPlain; }

// The last name of a DOS path, as it is spelled there.
std::string LastName(std::string_view path) {
  // Both kinds of slash separate names, so "A/B\C" gives "C", and a path without a slash is its
  // own last name.
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The directory part of a DOS path, as ListDirectory takes it: empty for
// the current directory.
std::string DirectoryPart(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) {
    return {};
  }
  // A slash at place 0 is the root itself and has to stay: "\B" gives "\", while "A\B" gives "A".
  // Cutting it off would turn the root into the empty string, which means the current directory.
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

// A name in the directory, for the key of the directory itself.
std::string NameIn(std::string_view dos_directory) {
  // The made-up name "x" lets a directory go through the same Key as a file in it, so that
  // DirectoryKey and the ParentKey of an entry can be compared as strings. "DIR" and "DIR\" both
  // become "DIR\x".
  if (dos_directory.empty()) {
    return "x";
  }
  const char last = dos_directory.back();
  return std::string(dos_directory) + (last == '/' || last == '\\' ? "x" : "\\x");
}

// What the names of Rename, Remove and SyncDirectoryOf are refused for
// before the disk inside is asked: as the disks refuse them.
Status UnnamedFailure(std::string_view path) {
  // An empty name is refused here although Open takes it for a standard stream; callers for which
  // it has a meaning must look for it first.
  if (path.empty()) {
    return Status(kFileNotFound, HostCause(ENOENT));
  }
  if (path.find('\0') != std::string_view::npos) {
    return Status(kFileNotFound, Cause::kNulInName);
  }
  return {};
}

// A write through a handle that was opened for reading, as the host
// refuses it.
Status NotOpenForWriting() { return HostFailure(EBADF); }

// Puts `bytes` at `offset` into extents that neither overlap nor touch.
void PutBytes(std::map<std::uint64_t, std::string>& extents, std::uint64_t offset, std::string_view bytes) {
  // The extents map an offset to the bytes there. Pieces that overlap or touch the new one are
  // melted into it, so that the next piece always starts beyond a gap. Callers pass at least one
  // byte.
  const std::uint64_t end = offset + bytes.size();
  // The common case, records appended at the end: the last piece grows.
  if (!extents.empty()) {
    auto last = std::prev(extents.end());
    // Nothing lies behind the last piece, so growing it cannot run into another one.
    if (last->first + last->second.size() == offset) {
      last->second.append(bytes);
      return;
    }
  }
  std::uint64_t start = offset;
  std::string merged(bytes);
  auto next = extents.lower_bound(offset);
  if (next != extents.begin()) {
    auto before = std::prev(next);
    const std::uint64_t before_end = before->first + before->second.size();
    // The piece in front reaches into the new bytes or up to them. Its head stays, the new bytes
    // follow, and its tail stays if it sticks out: "abcdef" at 0 with "XY" put at 2 gives "ab" +
    // "XY" + "ef", still at 0.
    if (before_end >= offset) {
      std::string joined = before->second.substr(0, static_cast<std::size_t>(offset - before->first));
      joined += merged;
      if (before_end > end) {
        joined += before->second.substr(static_cast<std::size_t>(end - before->first));
      }
      merged = std::move(joined);
      start = before->first;
      extents.erase(before);
    }
  }
  // Pieces that start within the new bytes or right behind them are swallowed, and the part past
  // `end` is kept. With "wxyz" at 4, putting "AB" at 3 ends at 5, so "xyz" is added and one piece
  // "ABxyz" is left at 3.
  for (auto it = extents.lower_bound(offset); it != extents.end() && it->first <= end;) {
    const std::uint64_t it_end = it->first + it->second.size();
    if (it_end > end) {
      merged += it->second.substr(static_cast<std::size_t>(end - it->first));
    }
    it = extents.erase(it);
  }
  extents[start] = std::move(merged);
}

}  // namespace

// The disk inside is used up to the destructor, which closes files on it, so it must outlive the
// overlay.
OverlayDisk::OverlayDisk(Disk& inner) : ForwardingDisk(inner) {}

// Two sets of inner handles are open at most: the one a caller's handle may hold, and the base a
// node reads its old bytes from. Close gives back the first kind, the second is kept until here.
OverlayDisk::~OverlayDisk() {
  for (auto& [handle, open] : handles_) {
    if (open.inner) {
      (void)inner().Close(*open.inner);
    }
  }
  for (const auto& node : nodes_) {
    if (node->base) {
      (void)inner().Close(*node->base);
    }
  }
}

// Names.

std::string OverlayDisk::Key(std::string_view path) const {
  // Spellings that differ in ASCII letter case or in "." and ".." parts meet in one key, so the
  // run finds its change under each of them. The path is made a host path first, which is why
  // ParentKey looks for '/' alone.
  return LowerAscii(std::filesystem::path(inner().HostPath(path)).lexically_normal().string());
}

std::string OverlayDisk::ParentKey(const std::string& key) {
  const auto slash = key.find_last_of('/');
  // A key with no slash and one directly under the root both give the empty string.
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// The result has no trailing slash, as ParentKey cuts it off, and so equals the ParentKey of each
// entry in that directory.
std::string OverlayDisk::DirectoryKey(std::string_view dos_directory) const {
  return ParentKey(Key(NameIn(dos_directory)));
}

// There are three answers to tell apart: nullptr when the run has not changed the name, an entry
// without a node when it took the name away, and an entry with a node when the name leads to a
// file of the overlay. The pointer is no longer good once SetEntry erases the entry.
OverlayDisk::Entry* OverlayDisk::FindEntry(const std::string& key) {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

// Says whether a name of the disk inside may be replaced or removed. It looks at the disk inside
// alone, so callers use it just for names without an entry.
Status OverlayDisk::RefusedAsTarget(std::string_view path, const FileKind& kind) {
  // A link is renamed over or removed itself, whatever it leads to.
  if (kind.symbolic_link) {
    return {};
  }
  if (kind.type == FileType::kDirectory) {
    return Status(kAccessDenied, HostCause(EISDIR));
  }
  // The read-only attribute is found by asking whether the file could be opened for writing;
  // nothing is opened, and other reasons for a refusal do not count here.
  if (kind.type == FileType::kRegular &&
      inner().CheckOpen(path, OpenMode::kReadWrite).cause() == Cause::kReadOnlyAttribute) {
    return Status(kAccessDenied, Cause::kReadOnlyAttribute);
  }
  return {};
}

// Gives the error for a name already known to be missing, and is a failure in each case, even
// where the directory would let the name change.
Status OverlayDisk::Missing(std::string_view path) {
  // The directory of the name tells 3 from 2, as the disks tell them.
  Status directory = inner().CheckNameChange(path);
  if (directory.error() == kPathNotFound) {
    return Status(kPathNotFound, HostCause(ENOENT));
  }
  return Status(kFileNotFound, HostCause(ENOENT));
}

// The list holds each node until the overlay goes, also when no name or handle leads to it any
// more. The destructor relies on that to close the bases, and Freeze to find the shared pointer of
// a node it has by reference.
std::shared_ptr<OverlayDisk::Node> OverlayDisk::NewNode() {
  nodes_.push_back(std::make_shared<Node>());
  return nodes_.back();
}

// The one place that changes what a name leads to; a null `node` takes the name away. It keeps the
// count of names in each node right and leaves an entry without a node just where it has to hide a
// file of the disk inside.
void OverlayDisk::SetEntry(const std::string& key, std::string_view path, std::shared_ptr<Node> node) {
  auto [it, made] = entries_.try_emplace(key);
  Entry& entry = it->second;
  if (made) {
    // The number is given once, when the entry is made, and puts Changes in the order of the first
    // change of each name.
    entry.sequence = next_sequence_++;
    // Whether the disk inside holds a file here, and how it lists it.
    auto kind = inner().KindOf(path);
    // Asked once, at the first change of the name, and kept from then on. A link that leads
    // nowhere counts as held too, since its name is listed.
    entry.covers_inner = kind.ok() && (kind.value().type != FileType::kMissing || kind.value().symbolic_link);
    if (entry.covers_inner) {
      entry.inner_name = InnerName(path);
    }
  }
  if (entry.node) {
    // The old node loses this name before the new one gains it, so setting the same node again
    // leaves its count as it was.
    --entry.node->names;
  }
  entry.path = std::string(path);
  if (!node) {
    // With nothing underneath to hide, a removed name needs no trace. A file the run made and
    // removed again is therefore not among the Changes.
    if (!entry.covers_inner) {
      entries_.erase(it);
      return;
    }
    entry.node.reset();
    return;
  }
  // A file put in the place of one of the disk inside keeps its name as
  // listed, as the host replaces the existing case variant; a name made
  // anew is spelled as the run gave it.
  if (made && entry.covers_inner) {
    // Three cases: if the disk lists "Notes.txt" and the run writes "NOTES.TXT", the name stays
    // "Notes.txt"; if the run removed it first, the entry has no node and the name becomes
    // "NOTES.TXT"; if the entry still has a node, its name is left alone.
    entry.name = entry.inner_name;
  } else if (!entry.node) {
    entry.name = LastName(path);
  }
  ++node->names;
  // Stays true when the name goes again. Together with a count of zero it tells a file that was
  // taken away from one that was opened and not changed yet.
  node->named = true;
  entry.node = std::move(node);
}

// ListDirectory erases the name from the listing by its exact spelling, so the spelling on the
// disk is needed here and not the caller's.
std::string OverlayDisk::InnerName(std::string_view path) {
  // As the disks find a name: under its exact spelling, else the first
  // other letter case in byte order.
  std::string wanted = LastName(path);
  auto listed = inner().ListDirectory(DirectoryPart(path));
  if (!listed.ok()) {
    return wanted;
  }
  std::string found;
  for (const std::string& name : *listed) {
    if (name == wanted) {
      return name;
    }
    // The first match is remembered, but the loop goes on, because an exact spelling further down
    // the list wins over it.
    if (found.empty() && EqualIgnoringAsciiCase(name, wanted)) {
      found = name;
    }
  }
  return found.empty() ? wanted : found;
}

Result<FileKind> OverlayDisk::KindOf(std::string_view path) {
  if (path.empty()) {
    return inner().KindOf(path);
  }
  const Entry* entry = FindEntry(Key(path));
  if (entry == nullptr) {
    return inner().KindOf(path);
  }
  if (!entry->node) {
    // The file may still lie on the disk inside, so that disk must not be asked about a name the
    // run took away.
    return FileKind{};
  }
  FileKind kind{FileType::kRegular, entry->node->link};
  return kind;
}

Result<bool> OverlayDisk::SameFile(std::string_view path, std::string_view other) {
  // A name that cannot stand for a file is the same as no other, and that is an answer, not an
  // error.
  if (!UnnamedFailure(path).ok() || !UnnamedFailure(other).ok()) {
    return false;
  }
  const Entry* first = FindEntry(Key(path));
  const Entry* second = FindEntry(Key(other));
  if (first == nullptr && second == nullptr) {
    return inner().SameFile(path, other);
  }
  // From here on, an entry that exists has a node, which the lines below rely on.
  if ((first != nullptr && !first->node) || (second != nullptr && !second->node)) {
    return false;
  }
  if (first != nullptr && second != nullptr && first->node == second->node) {
    return true;
  }
  // A file of the disk inside that the run changed is still that file.
  const std::string first_file = first != nullptr ? first->node->origin : std::string(path);
  const std::string second_file = second != nullptr ? second->node->origin : std::string(other);
  // A node without an origin was made by the run, and one that both names share was caught above,
  // so no file of the disk inside can be the same.
  if (first_file.empty() || second_file.empty()) {
    return false;
  }
  return inner().SameFile(first_file, second_file);
}

Result<bool> OverlayDisk::OwnedByThisUser(std::string_view path) {
  if (!UnnamedFailure(path).ok()) {
    return inner().OwnedByThisUser(path);
  }
  const Entry* entry = FindEntry(Key(path));
  if (entry == nullptr) {
    return inner().OwnedByThisUser(path);
  }
  if (!entry->node) {
    return false;
  }
  // A file the run made is its own; one it changed or moved keeps its owner.
  return entry->node->origin.empty() ? Result<bool>(true) : inner().OwnedByThisUser(entry->node->origin);
}

// Moves a name without copying bytes. A file of the disk inside gets a node that reads through to
// its old name, and that old name is then hidden. All checks come before the first SetEntry, so a
// refused rename changes nothing.
Status OverlayDisk::Rename(std::string_view from, std::string_view to) {
  for (std::string_view name : {from, to}) {
    if (Status unnamed = UnnamedFailure(name); !unnamed.ok()) {
      return unnamed;
    }
  }
  const std::string from_key = Key(from);
  const std::string to_key = Key(to);
  // What is to move: a file of the run's, or one of the disk inside.
  std::shared_ptr<Node> moving;
  // The missing source is reported before the new name is looked at, so it wins when both are
  // wrong.
  if (const Entry* entry = FindEntry(from_key)) {
    if (!entry->node) {
      return Missing(from);
    }
    moving = entry->node;
  } else {
    auto kind = inner().KindOf(from);
    if (!kind.ok()) {
      return kind.status();
    }
    if (kind.value().type == FileType::kMissing && !kind.value().symbolic_link) {
      return Missing(from);
    }
    if (kind.value().type == FileType::kDirectory && !kind.value().symbolic_link) {
      return Status(kAccessDenied, HostCause(EISDIR));
    }
  }
  // The checks of the host, in the order the disks make them: the new
  // name's directory, one directory for both, what the new name holds,
  // then whether the directory lets the names change.
  const Status to_names = inner().CheckNameChange(to);
  // Just the missing directory is reported at once; another refusal for the new name is held back
  // until the target and the old name have been checked.
  if (to_names.error() == kPathNotFound) {
    return to_names;
  }
  if (ParentKey(from_key) != ParentKey(to_key)) {
    return Status(kAccessDenied, HostCause(EXDEV));
  }
  // A new name that has an entry needs no such check: it is either free or a file of the
  // overlay's, which may be replaced.
  if (FindEntry(to_key) == nullptr) {
    auto kind = inner().KindOf(to);
    if (!kind.ok()) {
      return kind.status();
    }
    if (Status refused = RefusedAsTarget(to, *kind); !refused.ok()) {
      return refused;
    }
  }
  if (Status from_names = inner().CheckNameChange(from); !from_names.ok()) {
    return from_names;
  }
  if (!to_names.ok()) {
    return to_names;
  }
  // Without this return the second SetEntry below would take away the very name the first one has
  // set. Names that differ in letter case alone have one key and end here too.
  if (from_key == to_key) {
    return {};
  }
  if (!moving) {
    moving = NewNode();
    moving->origin = std::string(from);
    // The bytes stay on the disk inside and are read from there until the first write or cut.
    moving->follows_origin = true;
  }
  // The new name is set before the old one goes, so the name count of a file that already had a
  // node does not touch zero on the way. Whatever the new name led to loses that name.
  SetEntry(to_key, to, moving);
  SetEntry(from_key, from, nullptr);
  return {};
}

// Just the name goes. Handles keep their node and can go on reading and writing, and KindOfOpen
// then reports the file as removed.
Status OverlayDisk::Remove(std::string_view path) {
  if (Status unnamed = UnnamedFailure(path); !unnamed.ok()) {
    return unnamed;
  }
  const std::string key = Key(path);
  if (const Entry* entry = FindEntry(key)) {
    if (!entry->node) {
      return Missing(path);
    }
    // The checks of the disk inside are passed over, as the file is the overlay's own.
    SetEntry(key, path, nullptr);
    return {};
  }
  auto kind = inner().KindOf(path);
  if (!kind.ok()) {
    return kind.status();
  }
  if (kind.value().type == FileType::kMissing && !kind.value().symbolic_link) {
    return Missing(path);
  }
  if (Status refused = RefusedAsTarget(path, *kind); !refused.ok()) {
    return refused;
  }
  if (Status names = inner().CheckNameChange(path); !names.ok()) {
    return names;
  }
  SetEntry(key, path, nullptr);
  return {};
}

// There is nothing to put on stable storage; listing the directory shows whether it is there, and
// its failure is passed on.
Status OverlayDisk::SyncDirectoryOf(std::string_view path) {
  if (Status unnamed = UnnamedFailure(path); !unnamed.ok()) {
    return unnamed;
  }
  auto listed = inner().ListDirectory(DirectoryPart(path));
  return listed.ok() ? Status() : listed.status();
}

Result<std::vector<std::string>> OverlayDisk::ListDirectory(std::string_view dos_directory) {
  auto listed = inner().ListDirectory(dos_directory);
  // With no changed names the listing goes out just as the disk inside gave it, without the
  // sorting below.
  if (!listed.ok() || entries_.empty()) {
    return listed;
  }
  std::vector<std::string> names = std::move(listed).value();
  const std::string directory = DirectoryKey(dos_directory);
  for (const auto& [key, entry] : entries_) {
    if (ParentKey(key) != directory) {
      continue;
    }
    // The old name is taken out first and the overlay's put in after it. A file renamed from A to
    // B loses A through one entry and gains B through the other, and a replaced file is not listed
    // twice.
    if (entry.covers_inner) {
      std::erase(names, entry.inner_name);
    }
    if (entry.node) {
      names.push_back(entry.name);
    }
  }
  // The added names stand at the end until the sort, which also brings equal names together for
  // std::unique.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Status OverlayDisk::CheckOpen(std::string_view path, OpenMode mode) {
  if (path.empty() || !UnnamedFailure(path).ok()) {
    return inner().CheckOpen(path, mode);
  }
  const Entry* entry = FindEntry(Key(path));
  if (entry == nullptr) {
    return inner().CheckOpen(path, mode);
  }
  if (entry->node) {
    // Files of the overlay carry no read-only attribute, so the sole refusal is for a mode that
    // must make a new file.
    return CreatesOnlyNew(mode) ? Status(kFileExists, HostCause(EEXIST)) : Status();
  }
  // These modes need a file that exists. The others would make it anew, so it is the directory
  // that decides.
  if (Reads(mode) || mode == OpenMode::kReadWrite) {
    return Status(kFileNotFound, HostCause(ENOENT));
  }
  return inner().CheckNameChange(path);
}

// Opening.

FileHandle OverlayDisk::Adopt(Handle handle) {
  // The overlay counts its own handle numbers and does not give one out twice. They have nothing
  // to do with the numbers of the disk inside, which are kept in the handle.
  const FileHandle number = next_handle_++;
  handles_.emplace(number, std::move(handle));
  return number;
}

OverlayDisk::Handle* OverlayDisk::FindHandle(FileHandle file) {
  auto it = handles_.find(file);
  return it == handles_.end() ? nullptr : &it->second;
}

// Tries in turn the standard streams, the names the run changed, the streams already written to,
// and then the disk inside. A handle without a node passes its calls on, and one with a node works
// on the overlay's bytes.
Result<FileHandle> OverlayDisk::Open(std::string_view path, OpenMode mode) {
  const bool reads = Reads(mode);
  if (path.empty()) {
    // The standard streams are opened without a call of the host; what is
    // written to the standard output is kept.
    auto opened = inner().Open(path, mode);
    if (!opened.ok()) {
      return opened;
    }
    Handle handle{*opened, nullptr, !reads};
    if (!reads) {
      // Each open of the standard output shares one node under the empty key, so the output
      // gathers in one place. The inner handle is kept beside it for Append and KindOfOpen.
      std::shared_ptr<Node>& output = streams_[std::string()];
      if (!output) {
        output = NewNode();
        output->stream = true;
        output->stream_kind = FileKind{FileType::kOther, false};
      }
      handle.node = output;
    }
    return Adopt(std::move(handle));
  }
  if (path.find('\0') != std::string_view::npos) {
    return Result<FileHandle>::Error(kFileNotFound, Cause::kNulInName);
  }
  const std::string key = Key(path);
  if (Entry* entry = FindEntry(key)) {
    if (!entry->node) {
      // Taken away by the run: missing, for the run to make anew.
      if (reads || mode == OpenMode::kReadWrite) {
        return Result<FileHandle>::Error(kFileNotFound, HostCause(ENOENT));
      }
      if (Status names = inner().CheckNameChange(path); !names.ok()) {
        return names;
      }
      SetEntry(key, path, NewNode());
      // `entry` is still good here: SetEntry with a node keeps the entry that was found.
      return Adopt(Handle{std::nullopt, entry->node, true});
    }
    if (CreatesOnlyNew(mode)) {
      return Result<FileHandle>::Error(kFileExists, HostCause(EEXIST));
    }
    if (mode == OpenMode::kReadPlain && entry->node->link) {
      return Result<FileHandle>::Error(kAccessDenied, HostCause(ELOOP));
    }
    if (mode == OpenMode::kCreateWrite) {
      // The node is cut, not replaced, so other handles open on the file see it emptied as well.
      if (Status cut = Cut(*entry->node, 0); !cut.ok()) {
        return cut;
      }
    }
    return Adopt(Handle{std::nullopt, entry->node, !reads});
  }
  // A FIFO or device written to before goes on with the bytes already kept. Reading one falls
  // through to the disk inside.
  if (auto stream = streams_.find(key); stream != streams_.end() && !reads) {
    return Adopt(Handle{std::nullopt, stream->second, true});
  }
  if (reads) {
    auto opened = inner().Open(path, mode);
    if (!opened.ok()) {
      return opened;
    }
    return Adopt(Handle{*opened, nullptr, false});
  }
  return OpenInnerForWriting(path, mode, key);
}

// The first open for writing of a name that has neither entry nor stream. Three ways lead on: a
// missing file gets its entry at once, a stream a node in streams_, and a regular file a node that
// has no entry until it is changed.
Result<FileHandle> OverlayDisk::OpenInnerForWriting(std::string_view path, OpenMode mode,
                                                    const std::string& key) {
  if (Status refused = inner().CheckOpen(path, mode); !refused.ok()) {
    return refused;
  }
  auto found = inner().KindOf(path);
  if (!found.ok()) {
    return found.status();
  }
  const FileKind kind = found.value();
  if (kind.type == FileType::kMissing) {
    // A file the run makes.
    SetEntry(key, path, NewNode());
    return Adopt(Handle{std::nullopt, entries_.at(key).node, true});
  }
  if (kind.type != FileType::kRegular) {
    // A FIFO or a device: what is written to it is kept; it is never
    // opened for writing, which would wake its reader or wait for one.
    std::shared_ptr<Node>& stream = streams_[key];
    stream = NewNode();
    stream->stream = true;
    stream->stream_kind = FileKind{kind.type, false};
    stream->path = std::string(path);
    return Adopt(Handle{std::nullopt, stream, true});
  }
  // A file of the disk inside, opened there for reading: once for its
  // bytes, and once for this handle's lock and kind, as each open of the
  // host is one of its own.
  std::shared_ptr<Node> node = NewNode();
  node->origin = std::string(path);
  node->follows_origin = true;
  // Key and path are kept for Freeze, which makes the entry later, when the caller's path is no
  // longer at hand.
  node->key = key;
  node->path = std::string(path);
  node->link = kind.symbolic_link;
  if (Status based = OpenBase(*node); !based.ok()) {
    return based;
  }
  // Emptied by the open: its bytes are gone, its name is the run's change.
  if (mode == OpenMode::kCreateWrite) {
    // Cutting to 0 goes through Freeze, so the name becomes a change even if nothing is written
    // afterwards.
    if (Status cut = Cut(*node, 0); !cut.ok()) {
      return cut;
    }
  }
  auto own = inner().Open(path, OpenMode::kRead);
  if (!own.ok()) {
    return own;
  }
  return Adopt(Handle{*own, node, true});
}

// Opens the file behind the node once and keeps it for all its handles. Its position is shared, so
// each user seeks before reading. A node without an origin succeeds with no base, and `node.base`
// may be used just where there is an origin.
Status OverlayDisk::OpenBase(Node& node) {
  if (node.base || node.origin.empty()) {
    return {};
  }
  auto opened = inner().Open(node.origin, OpenMode::kRead);
  if (!opened.ok()) {
    return opened.status();
  }
  node.base = *opened;
  return {};
}

// The bytes of the run's files.

Status OverlayDisk::Freeze(Node& node) {
  if (node.follows_origin) {
    if (Status based = OpenBase(node); !based.ok()) {
      return based;
    }
    auto size = inner().Size(*node.base);
    if (!size.ok()) {
      return size.status();
    }
    // Up to base_size the bytes still come from the origin. If the file inside holds 100 bytes now
    // and grows to 150 later, the node still ends where the run leaves it.
    node.base_size = *size;
    node.size = *size;
    node.follows_origin = false;
  }
  // A file of the disk inside opened for writing becomes a change of its
  // name with its first change.
  if (!node.named && !node.stream && !node.key.empty()) {
    auto it =
        std::find_if(nodes_.begin(), nodes_.end(), [&node](const auto& made) { return made.get() == &node; });
    SetEntry(node.key, node.path, *it);
  }
  return {};
}

Result<std::uint64_t> OverlayDisk::SizeOf(Node& node) {
  // As long as the run has changed nothing, the size is the one the file has at this moment, so
  // growth by another program shows.
  if (node.follows_origin) {
    if (Status based = OpenBase(node); !based.ok()) {
      return based;
    }
    return inner().Size(*node.base);
  }
  return node.size;
}

// Builds the answer in layers: zeros, the origin's bytes, the extents. With base_size 10, size 20
// and "abc" at 15, reading at 8 gives 2 bytes of the origin, 5 zeros, "abc" and 2 zeros.
Result<std::size_t> OverlayDisk::ReadAt(Node& node, std::uint64_t offset, std::span<std::byte> buffer) {
  if (node.follows_origin) {
    if (Status based = OpenBase(node); !based.ok()) {
      return based;
    }
    if (Status sought = inner().Seek(*node.base, offset); !sought.ok()) {
      return sought;
    }
    return inner().Read(*node.base, buffer);
  }
  // At or past the end nothing is read, which also keeps `end - offset` below from going under
  // zero.
  if (offset >= node.size || buffer.empty()) {
    return std::size_t{0};
  }
  const std::uint64_t end = std::min<std::uint64_t>(node.size, offset + buffer.size());
  const auto count = static_cast<std::size_t>(end - offset);
  std::span<std::byte> wanted = buffer.first(count);
  std::fill(wanted.begin(), wanted.end(), std::byte{0});
  // What is still the origin's, read from it; a part of it that is gone
  // from the file inside since reads as zeros.
  if (offset < node.base_size) {
    if (Status based = OpenBase(node); !based.ok()) {
      return based;
    }
    if (Status sought = inner().Seek(*node.base, offset); !sought.ok()) {
      return sought;
    }
    // Stops at base_size even if the file inside is longer, so bytes that were cut off do not show
    // again.
    auto from_base = wanted.first(static_cast<std::size_t>(std::min(end, node.base_size) - offset));
    while (!from_base.empty()) {
      auto got = inner().Read(*node.base, from_base);
      if (!got.ok()) {
        return got;
      }
      if (*got == 0) {
        break;
      }
      from_base = from_base.subspan(*got);
    }
  }
  // Then what the run wrote over it.
  auto it = node.extents.upper_bound(offset);
  if (it != node.extents.begin()) {
    --it;
  }
  for (; it != node.extents.end() && it->first < end; ++it) {
    const std::uint64_t from = std::max(offset, it->first);
    const std::uint64_t to = std::min<std::uint64_t>(end, it->first + it->second.size());
    if (from < to) {
      std::memcpy(wanted.data() + (from - offset), it->second.data() + (from - it->first),
                  static_cast<std::size_t>(to - from));
    }
  }
  return count;
}

Status OverlayDisk::WriteAt(Node& node, std::uint64_t offset, std::span<const std::byte> data) {
  // Comes before the test for empty data, so a write of no bytes still makes the name a change,
  // though size and bytes stay.
  if (Status frozen = Freeze(node); !frozen.ok()) {
    return frozen;
  }
  if (data.empty()) {
    return {};
  }
  PutBytes(node.extents, offset, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  // A write past the end stores nothing for the gap; neither the origin nor an extent covers it,
  // so ReadAt gives zeros there.
  node.size = std::max<std::uint64_t>(node.size, offset + data.size());
  return {};
}

Status OverlayDisk::Cut(Node& node, std::uint64_t size) {
  if (Status frozen = Freeze(node); !frozen.ok()) {
    return frozen;
  }
  if (size < node.size) {
    // Lowered for good. Cut 100 bytes to 40 and back to 100, and the last 60 read as zeros, not as
    // the origin's old bytes.
    node.base_size = std::min(node.base_size, size);
    for (auto it = node.extents.lower_bound(size); it != node.extents.end();) {
      it = node.extents.erase(it);
    }
    if (!node.extents.empty()) {
      auto last = std::prev(node.extents.end());
      // What is left starts in front of `size`, and as pieces do not overlap, just the last can
      // reach over it.
      if (last->first + last->second.size() > size) {
        last->second.resize(static_cast<std::size_t>(size - last->first));
      }
    }
  }
  // A larger size needs no bytes of its own, as the new part reads as zeros.
  node.size = size;
  return {};
}

// Open files.

Result<std::size_t> OverlayDisk::Read(FileHandle file, std::span<std::byte> buffer) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!handle->node) {
    return inner().Read(*handle->inner, buffer);
  }
  if (handle->node->stream) {
    // Bytes written to a stream are kept for the report and are not read back through it; the
    // reader is at its end at once.
    return std::size_t{0};
  }
  auto read = ReadAt(*handle->node, handle->position, buffer);
  if (read.ok()) {
    handle->position += *read;
  }
  return read;
}

Result<std::size_t> OverlayDisk::Write(FileHandle file, std::span<const std::byte> data) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!handle->node || !handle->writable) {
    return NotOpenForWriting();
  }
  Node& node = *handle->node;
  if (node.stream) {
    // A stream has no position, so each write goes behind the last.
    return Append(file, data);
  }
  if (Status written = WriteAt(node, handle->position, data); !written.ok()) {
    return written;
  }
  handle->position += data.size();
  return data.size();
}

// Writes at the end as it is now, whoever moved it, and leaves the handle's position where it was.
Result<std::size_t> OverlayDisk::Append(FileHandle file, std::span<const std::byte> data) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!handle->node || !handle->writable) {
    return NotOpenForWriting();
  }
  Node& node = *handle->node;
  // The standard output closed at the start takes nothing, as it does
  // without the overlay.
  if (node.stream && handle->inner) {
    if (auto kind = inner().KindOfOpen(*handle->inner); !kind.ok()) {
      return kind.status();
    }
  }
  auto size = SizeOf(node);
  if (!size.ok()) {
    return size.status();
  }
  if (Status written = WriteAt(node, *size, data); !written.ok()) {
    return written;
  }
  return data.size();
}

Status OverlayDisk::Seek(FileHandle file, std::uint64_t offset) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  if (!handle->node) {
    return inner().Seek(*handle->inner, offset);
  }
  // Any offset is taken, also one past the end. It has an effect with the next read or write.
  handle->position = offset;
  return {};
}

Result<std::uint64_t> OverlayDisk::Size(FileHandle file) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Result<std::uint64_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!handle->node) {
    return inner().Size(*handle->inner);
  }
  if (handle->node->stream) {
    return std::uint64_t{0};
  }
  return SizeOf(*handle->node);
}

Status OverlayDisk::Truncate(FileHandle file, std::uint64_t size) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // The host cuts neither a file opened for reading nor a stream.
  if (!handle->node || !handle->writable || handle->node->stream) {
    return HostFailure(EINVAL);
  }
  return Cut(*handle->node, size);
}

Result<bool> OverlayDisk::Lock(FileHandle file, LockMode mode, LockWait wait) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Result<bool>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (handle->node && handle->node->stream) {
    return true;
  }
  if (handle->inner) {
    // The lock asked for inside is a shared one whatever `mode` says, as the inner handle was
    // opened for reading.
    return inner().Lock(*handle->inner, LockMode::kShared, wait);
  }
  // A file of the run's own: its handles are one process, which would wait
  // for itself for ever.
  Node& node = *handle->node;
  // Two handles are in each other's way unless both locks are shared. The handle's own lock does
  // not count, so asking again just changes its mode.
  const bool kept = std::any_of(node.locks.begin(), node.locks.end(), [&](const auto& holder) {
    return holder.first != file && (holder.second == LockMode::kExclusive || mode == LockMode::kExclusive);
  });
  if (kept) {
    return wait == LockWait::kNoWait ? Result<bool>(false)
                                     : Result<bool>::Error(kAccessDenied, HostCause(EDEADLK));
  }
  node.locks[file] = mode;
  return true;
}

Result<std::optional<int>> OverlayDisk::LockHolder(FileHandle file) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Result<std::optional<int>>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (handle->inner && !(handle->node && handle->node->stream)) {
    return inner().LockHolder(*handle->inner);
  }
  // Locks on the overlay's own files are held by this run, so no other process is named.
  return std::optional<int>();
}

Status OverlayDisk::Sync(FileHandle file) {
  // Nothing of the disk inside is put on stable storage: what the run
  // wrote is the overlay's.
  return FindHandle(file) == nullptr ? Status(kFileNotOpen, Cause::kNotOpen) : Status();
}

Result<FileKind> OverlayDisk::KindOfOpen(FileHandle file) {
  Handle* handle = FindHandle(file);
  if (handle == nullptr) {
    return Result<FileKind>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!handle->node) {
    return inner().KindOfOpen(*handle->inner);
  }
  Node& node = *handle->node;
  if (node.stream) {
    return handle->inner ? inner().KindOfOpen(*handle->inner) : Result<FileKind>(node.stream_kind);
  }
  // A file opened for writing and not changed yet has no names either, but `named` is false and it
  // is not taken for removed.
  const bool taken_away = node.named && node.names == 0;
  if (!node.origin.empty()) {
    // The handle's own open file is preferred; handles on a name the run changed have none and use
    // the node's base.
    std::optional<FileHandle> open = handle->inner;
    if (!open) {
      if (Status based = OpenBase(node); !based.ok()) {
        return based;
      }
      open = node.base;
    }
    auto kind = inner().KindOfOpen(*open);
    if (kind.ok()) {
      kind.value().removed = kind.value().removed || taken_away;
    }
    return kind;
  }
  FileKind kind{FileType::kRegular, false};
  kind.removed = taken_away;
  kind.more_names = node.names > 1;
  return kind;
}

Status OverlayDisk::CopyAttributes(FileHandle file, FileHandle from) {
  Handle* handle = FindHandle(file);
  Handle* source = FindHandle(from);
  if (handle == nullptr || source == nullptr) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // A standard stream is no replacement: its mode is whoever started the
  // program's. Nothing else is given anything: the bytes the run made are
  // the overlay's, and the files of the disk inside keep theirs.
  auto output = streams_.find(std::string());
  auto standard = [&](const Handle& open) {
    return open.node && output != streams_.end() && open.node == output->second;
  };
  if (standard(*handle) || standard(*source)) {
    return Status(kAccessDenied, HostCause(EPERM));
  }
  return {};
}

Status OverlayDisk::Close(FileHandle file) {
  auto it = handles_.find(file);
  if (it == handles_.end()) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // Taken out of the table first, so the number is gone even when closing the inner file fails.
  // The node and its bytes stay for Changes.
  Handle handle = std::move(it->second);
  handles_.erase(it);
  if (handle.node) {
    handle.node->locks.erase(file);
  }
  return handle.inner ? inner().Close(*handle.inner) : Status();
}

// What the run changed.

Result<std::vector<OverlayChange>> OverlayDisk::Changes() {
  std::vector<std::pair<const std::string*, const Entry*>> ordered;
  for (const auto& [key, entry] : entries_) {
    ordered.emplace_back(&key, &entry);
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.second->sequence < b.second->sequence; });
  // The names of the disk inside that a rename gave to another name.
  std::vector<std::string> moved_away;
  for (const auto& [key, entry] : ordered) {
    // A node found under another key than its origin's was moved there. Its old name also has an
    // entry, which would otherwise be reported as removed.
    if (entry->node && !entry->node->origin.empty() && Key(entry->node->origin) != *key) {
      moved_away.push_back(Key(entry->node->origin));
    }
  }
  std::vector<OverlayChange> changes;
  for (const auto& [key_of, entry] : ordered) {
    const std::string& key = *key_of;
    OverlayChange change;
    change.path = entry->path;
    if (!entry->node) {
      if (std::find(moved_away.begin(), moved_away.end(), key) != moved_away.end()) {
        continue;
      }
      change.kind = OverlayChange::Kind::kRemoved;
      changes.push_back(std::move(change));
      continue;
    }
    Node& node = *entry->node;
    // No origin means that all bytes are the run's; whether the file is new or stands in the place
    // of another depends on what the disk held under the name.
    if (node.origin.empty()) {
      change.kind = entry->covers_inner ? OverlayChange::Kind::kReplaced : OverlayChange::Kind::kCreated;
      change.size = node.size;
      changes.push_back(std::move(change));
      continue;
    }
    const bool moved = Key(node.origin) != key;
    change.kind = moved ? OverlayChange::Kind::kMoved : OverlayChange::Kind::kReplaced;
    change.moved_from = moved ? node.origin : std::string();
    if (Status based = OpenBase(node); !based.ok()) {
      return based;
    }
    auto on_disk = inner().Size(*node.base);
    if (!on_disk.ok()) {
      return on_disk.status();
    }
    change.size_on_disk = *on_disk;
    if (node.follows_origin) {
      change.size = change.kept = *on_disk;
    } else {
      change.size = node.size;
      // The length of the front that is still the origin's. Of 100 bytes, an append leaves 100
      // kept, a cut to 40 leaves 40, and a write at 30 leaves 30.
      change.kept =
          node.extents.empty() ? node.base_size : std::min(node.base_size, node.extents.begin()->first);
    }
    // Bytes are compared just when the sizes agree, which spares reading files that differ anyway.
    if (!moved && change.size == change.size_on_disk) {
      auto same = SameAsOrigin(node);
      if (!same.ok()) {
        return same.status();
      }
      if (*same) {
        continue;  // given back its bytes
      }
    }
    changes.push_back(std::move(change));
  }
  for (const auto& [key, stream] : streams_) {
    OverlayChange change;
    change.kind = OverlayChange::Kind::kStreamed;
    change.path = stream->path;
    change.size = stream->size;
    changes.push_back(std::move(change));
  }
  return changes;
}

// Called with both sizes equal and the base open, as Changes has seen to. The front that was never
// written over is not compared.
Result<bool> OverlayDisk::SameAsOrigin(Node& node) {
  if (node.follows_origin) {
    return true;
  }
  // From the first byte that is not the origin's own, in blocks.
  std::uint64_t offset =
      node.extents.empty() ? node.base_size : std::min(node.base_size, node.extents.begin()->first);
  constexpr std::size_t kBlock = 64 * 1024;
  std::string mine(kBlock, '\0');
  while (offset < node.size) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, node.size - offset));
    auto read = ReadAt(node, offset, std::as_writable_bytes(std::span(mine.data(), count)));
    if (!read.ok()) {
      return read.status();
    }
    // ReadAt may have moved the base, which both reads share, so it has to be put back to
    // `offset`.
    if (Status sought = inner().Seek(*node.base, offset); !sought.ok()) {
      return sought;
    }
    auto there = ReadToEnd(inner(), *node.base, count);
    if (!there.ok()) {
      return there.status();
    }
    // A file inside that has become shorter gives fewer bytes and counts as different.
    if (*read != count || there.value() != std::string_view(mine.data(), count)) {
      return false;
    }
    offset += count;
  }
  return true;
}

// Gives the bytes of a change from `offset` to the end; with the change's `kept` as offset, the
// front still on the disk is left out. A removed name has no node and ends in an error.
Result<std::string> OverlayDisk::ChangedBytes(const OverlayChange& change, std::uint64_t offset) {
  std::shared_ptr<Node> node;
  if (change.kind == OverlayChange::Kind::kStreamed) {
    auto stream = streams_.find(change.path.empty() ? std::string() : Key(change.path));
    if (stream != streams_.end()) {
      node = stream->second;
    }
  } else if (const Entry* entry = FindEntry(Key(change.path))) {
    node = entry->node;
  }
  if (!node) {
    return Result<std::string>::Error(kFileNotFound, HostCause(ENOENT));
  }
  if (node->stream) {
    // A stream is written at its end alone, so its bytes form one piece that starts at 0.
    const std::string& bytes = node->extents.empty() ? std::string() : node->extents.begin()->second;
    return offset >= bytes.size() ? std::string() : bytes.substr(static_cast<std::size_t>(offset));
  }
  auto size = SizeOf(*node);
  if (!size.ok()) {
    return size.status();
  }
  std::string bytes(static_cast<std::size_t>(*size > offset ? *size - offset : 0), '\0');
  std::span<std::byte> into = std::as_writable_bytes(std::span(bytes));
  // One read may give less than asked for while the node still follows its origin, hence the loop.
  // If the file ends early, the resize below drops the part that was not filled.
  while (!into.empty()) {
    auto read = ReadAt(*node, offset + (bytes.size() - into.size()), into);
    if (!read.ok()) {
      return read.status();
    }
    if (*read == 0) {
      break;
    }
    into = into.subspan(*read);
  }
  bytes.resize(bytes.size() - into.size());
  return bytes;
}

}  // namespace platform
