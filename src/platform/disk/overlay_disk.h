#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/forwarding_disk.h"

namespace platform {

// What a run changed of one name below an OverlayDisk, as the run left it:
// what the same run would have done there on the disk inside.
struct OverlayChange {
  enum class Kind {
    kCreated,   // a file the disk does not have: `size` bytes
    kReplaced,  // a file of the disk given other bytes: its first `kept`
                // bytes stay as they are, `size` bytes in all
    kMoved,     // a file of the disk given this name by a rename from
                // `moved_from`; `kept` and `size` as for kReplaced
    kRemoved,   // a file of the disk whose name was taken away
    kStreamed,  // written to a stream, `size` bytes: the standard output
                // (the empty path), a FIFO or a device
  };
  Kind kind = Kind::kCreated;
  // The DOS path as the run named it.
  std::string path;
  // kMoved: the DOS path of the file on the disk.
  std::string moved_from;
  std::uint64_t size = 0;
  std::uint64_t kept = 0;
  // kReplaced, kMoved: the file's size on the disk.
  std::uint64_t size_on_disk = 0;
};

// A disk that a run goes through without changing anything on the disk
// inside: every read sees the files there as they are, and every write,
// creation, rename, removal, truncation and sync stays in memory, where the
// run's later calls see it. A file of the disk inside is only ever opened
// for reading, its lock only ever taken shared (a run that changes the file
// waits for it, and it for such a run), nothing of it is synced, and no
// name is made or taken there; so no file's bytes, mode or times change,
// and a FIFO is never opened to be written. What a change would meet on
// the disk inside (a read-only file, a directory where no names may be
// made, a name taken) is asked of it (CheckOpen, CheckNameChange, KindOf)
// and answered as the disk would answer it. What it cannot know before it
// happens, it does not foresee: a full disk, a failing sync, an attribute
// that cannot be copied, a FIFO's reader that never comes (the write is
// kept at once).
//
// Names are told apart as the disk inside finds them: its host path, in
// lower case, with "." and ".." taken away. HostPath names a file as the
// disk inside does.
class OverlayDisk : public ForwardingDisk {
 public:
  explicit OverlayDisk(Disk& inner);
  // Closes every file it opened on the disk inside.
  ~OverlayDisk() override;
  OverlayDisk(const OverlayDisk&) = delete;
  OverlayDisk& operator=(const OverlayDisk&) = delete;

  Result<FileHandle> Open(std::string_view path, OpenMode mode) override;
  Result<FileKind> KindOf(std::string_view path) override;
  Result<bool> SameFile(std::string_view path, std::string_view other) override;
  Result<bool> OwnedByThisUser(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Remove(std::string_view path) override;
  // Whether the directory can be opened, as a sync opens it: listed.
  Status SyncDirectoryOf(std::string_view path) override;
  Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) override;
  Status CheckOpen(std::string_view path, OpenMode mode) override;

  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override;
  Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) override;
  Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) override;
  Status Seek(FileHandle file, std::uint64_t offset) override;
  Result<std::uint64_t> Size(FileHandle file) override;
  Status Truncate(FileHandle file, std::uint64_t size) override;
  // A file of the disk inside: its lock taken shared there, whatever
  // `mode` asks. A file of the run's own: among the run's handles.
  Result<bool> Lock(FileHandle file, LockMode mode, LockWait wait) override;
  Result<std::optional<int>> LockHolder(FileHandle file) override;
  Status Sync(FileHandle file) override;
  Result<FileKind> KindOfOpen(FileHandle file) override;
  Status CopyAttributes(FileHandle file, FileHandle from) override;
  Status Close(FileHandle file) override;

  // Every name that the run changed, in the order it first changed each,
  // then the streams written. A file changed and then given back its
  // bytes, and a file made and removed again, are no change.
  Result<std::vector<OverlayChange>> Changes();
  // The bytes of a change other than kRemoved, from `offset` to its end.
  Result<std::string> ChangedBytes(const OverlayChange& change, std::uint64_t offset = 0);

 private:
  // A file as the run sees it: one of the disk inside that the run
  // changed, one that it made, or a stream it wrote.
  struct Node {
    // The file of the disk inside that the bytes start from, and its
    // handle there, opened for reading when first needed.
    std::string origin;
    std::optional<FileHandle> base;
    // Unchanged so far: its size and bytes are those of the file inside,
    // as they are now.
    bool follows_origin = false;
    // Once changed: how many bytes from its start are the origin's.
    std::uint64_t base_size = 0;
    // The bytes written, by offset; none overlaps or touches another.
    std::map<std::uint64_t, std::string> extents;
    std::uint64_t size = 0;
    // A stream: the standard output, a FIFO or a device, whose kind this
    // is; its bytes are the extents' from 0.
    bool stream = false;
    FileKind stream_kind;
    // Where it was opened, for a file of the disk inside that becomes a
    // change of its name at its first change; whether that name is a link.
    std::string key;
    std::string path;
    bool link = false;
    // Whether a name of the run's leads to it, and how many.
    bool named = false;
    int names = 0;
    // A file of the run's own: the run's handles that hold its lock.
    std::map<FileHandle, LockMode> locks;
  };
  // A name that the run changed.
  struct Entry {
    std::shared_ptr<Node> node;  // nothing: the name was taken away
    std::string path;            // the DOS path as the run named it
    // The disk inside has a file under this name, listed as `inner_name`.
    bool covers_inner = false;
    std::string inner_name;
    // The name as the run's listing spells it, when it leads to a node.
    std::string name;
    std::uint64_t sequence = 0;
  };
  // An open file of the run.
  struct Handle {
    // A handle of the disk inside: the file read as it is there (no node),
    // or the run's changed file's own open of it there, for its lock and
    // kind; the standard output's.
    std::optional<FileHandle> inner;
    std::shared_ptr<Node> node;
    bool writable = false;
    std::uint64_t position = 0;
  };

  // The name as the disk inside finds it, as the overlay tells names apart.
  std::string Key(std::string_view path) const;
  static std::string ParentKey(const std::string& key);
  // The key of a directory given to ListDirectory.
  std::string DirectoryKey(std::string_view dos_directory) const;
  Entry* FindEntry(const std::string& key);
  // How the disk inside lists the name of `path` that it has.
  std::string InnerName(std::string_view path);
  Handle* FindHandle(FileHandle file);
  FileHandle Adopt(Handle handle);
  // The answer of the disk inside about a name that is not there: 3 when
  // its directory is missing too.
  Status Missing(std::string_view path);
  // The host's refusal of a rename onto, or a removal of, the file of the
  // disk inside named `path` (of kind `kind`): a directory, or a read-only
  // file, as DOS refuses both. Ok for anything else.
  Status RefusedAsTarget(std::string_view path, const FileKind& kind);
  // A file of the disk inside opened by the run for writing.
  Result<FileHandle> OpenInnerForWriting(std::string_view path, OpenMode mode, const std::string& key);
  // Gives `key` to `node`, or takes the name away with a null node.
  void SetEntry(const std::string& key, std::string_view path, std::shared_ptr<Node> node);
  std::shared_ptr<Node> NewNode();
  // The node's bytes from the file inside, once it is to be changed.
  Status Freeze(Node& node);
  Result<std::size_t> ReadAt(Node& node, std::uint64_t offset, std::span<std::byte> buffer);
  Status WriteAt(Node& node, std::uint64_t offset, std::span<const std::byte> data);
  Status Cut(Node& node, std::uint64_t size);
  Result<std::uint64_t> SizeOf(Node& node);
  Status OpenBase(Node& node);
  // Whether the node of a file of the disk inside, as long as that file,
  // holds its bytes.
  Result<bool> SameAsOrigin(Node& node);

  std::map<std::string, Entry> entries_;
  std::map<std::string, std::shared_ptr<Node>> streams_;
  std::map<FileHandle, Handle> handles_;
  // Every node made, so that the handles of the disk inside are closed.
  std::vector<std::shared_ptr<Node>> nodes_;
  FileHandle next_handle_ = 1;
  std::uint64_t next_sequence_ = 0;
};

}  // namespace platform
