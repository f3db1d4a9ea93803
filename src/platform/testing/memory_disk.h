#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk/disk.h"

namespace platform {

// What a power loss keeps of the changes that had not reached stable storage
// yet. A change is one write of a file's bytes (or one page of it, see
// page_size), one change of a file's length (an emptying create, a
// truncation), or one directory entry that a creation, rename or removal
// made: each kept whole or lost whole.
struct CrashPlan {
  enum class Keep {
    kNone,    // only what was synced
    kAll,     // everything, as if it had all been synced
    kSubset,  // each change at even odds, drawn from Seed
    kPrefix,  // the first Count changes in the order they were made
  };
  // What the lengths of the files come to.
  enum class Length {
    kAsKept,  // what the kept changes make them
    // Every change of length reaches the disk, kept or not, as a file
    // system that journals only its metadata (ext4 data=writeback) leaves
    // it: the bytes of a lost write that made a file longer read as zeros.
    kZeroFilled,
  };

  Keep kept = Keep::kNone;
  std::uint64_t seed = 0;  // kSubset
  std::size_t count = 0;   // kPrefix
  // When not 0, each write reaches the disk in pieces, one per page of this
  // many bytes of the file that it touches, each piece a change of its own,
  // as a file system writes its pages back.
  std::size_t page_size = 0;
  Length lengths = Length::kAsKept;
};

// A file system held in memory, for tests and fuzzing. Paths are compared
// with backslashes read as "/" and ASCII letter case ignored, as on DOS. It
// records which files were opened for reading and which were written, and
// how often each was synced. A lock can be held by someone outside it.
// Failures carry the causes the host would give (ENOENT for a missing file,
// EISDIR for a directory, the read-only attribute...).
//
// It keeps what is on stable storage apart from what is not, as the host's
// file systems do: a file's bytes and length as of its last Sync, and the
// changes made since, in order; a directory's entries as of its last sync
// (SyncDirectoryOf, or the first Sync of a file that an open here created
// in it, as RealDisk syncs that directory then), and the creations, renames
// and removals made since. Crash gives the disk a restart after a power loss
// finds. What AddFile puts there is on stable storage from the start.
class MemoryDisk : public Disk {
 public:
  MemoryDisk();

  // Puts a file with `content`; its directory comes into being with it.
  void AddFile(const std::string& path, std::string content, bool read_only = false);
  void AddDirectory(const std::string& path);
  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;
  void SetStandardInput(std::string content) { standard_input_ = std::move(content); }
  // The standard input is a terminal from now on (its text stays as set).
  void MakeStandardInputATerminal() { standard_input_is_terminal_ = true; }
  const std::string& standard_output() const { return standard_output_; }

  // Paths as given to Open, in order, by what they were opened for.
  const std::vector<std::string>& files_read() const { return files_read_; }
  const std::vector<std::string>& files_written() const { return files_written_; }
  // How many files are open now.
  std::size_t open_count() const { return open_.size(); }
  // How often the file was synced to stable storage.
  int sync_count(const std::string& path) const;
  // Every sync of a file opened as `path` fails from now on, with error
  // 101, and loses what was written to the file since its last sync: the
  // file then reads as it is on the disk, as the host's file systems leave
  // a file whose write-back failed at its worst.
  void FailSyncsOf(const std::string& path);
  // The lock of the file that `path` names now (it must be there) is held
  // by another process, which lets it go as soon as a lock that waits is
  // asked for; LockHolder names `holder`. Like the host's locks it belongs
  // to the file, not the name: it stays with the file through a rename, and
  // a file renamed over the name is not locked.
  void HoldLockElsewhere(const std::string& path, std::optional<int> holder = std::nullopt);

  // The permission bits of an existing file (0644 unless set; 0444 for one
  // added read-only), which CopyAttributes copies; without any write bit
  // the file is read-only.
  unsigned Permissions(const std::string& path) const;
  void SetPermissions(const std::string& path, unsigned mode);
  // Makes an existing file stand for something else, for KindOf and
  // KindOfOpen: a FIFO, a device, a symbolic link to one. Its bytes are
  // still read and written as a file's. (The names leading to an open file
  // and whether it is a terminal are the disk's to tell.)
  void SetKind(const std::string& path, FileKind kind);
  // This process may make no new names in the directory (no write
  // permission): creating a file there, renaming and removing are error 5.
  void DenyCreatingIn(const std::string& directory) { no_create_.insert(Key(directory)); }
  // The directory is sticky (as /tmp is): a name whose file belongs to
  // another user may be neither replaced by a rename, renamed nor removed
  // (error 5, EPERM). The directories themselves are this user's.
  void MakeSticky(const std::string& directory) { sticky_.insert(Key(directory)); }
  // The file that `path` names (for a name made a link by SetKind: the
  // link) belongs to another user from now on; everything else is this
  // user's. The process may still write it as its mode says.
  void GiveToAnotherUser(const std::string& path);
  bool OwnedByAnotherUser(const std::string& path) const;
  // Gives the file that `existing` names a second name, `path`, on stable
  // storage from the start, as AddFile puts its files.
  void AddHardLink(const std::string& existing, const std::string& path);
  // The extended attributes of a file (an ACL among them), which
  // CopyAttributes copies.
  void SetAttribute(const std::string& path, const std::string& name, std::string value);
  std::map<std::string, std::string> Attributes(const std::string& path) const;

  // How many changes have not reached stable storage, counted as `Crash`
  // with this page size counts them: the Counts for which a kPrefix plan
  // differ are 0 to this.
  std::size_t UnsyncedChanges(std::size_t page_size = 0) const;
  // The disk as a restart after a power loss at this moment finds it: what
  // was synced, and of the rest what the plan keeps. Nothing is open or
  // locked there, it has recorded no reads or writes, and everything on it
  // is on stable storage.
  MemoryDisk Crash(const CrashPlan& plan) const;

  Result<FileHandle> Open(std::string_view path, OpenMode mode) override;
  Result<FileKind> KindOf(std::string_view path) override;
  Result<bool> SameFile(std::string_view path, std::string_view other) override;
  Result<bool> OwnedByThisUser(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Result<bool> MayReplace(std::string_view path) override;
  Status Remove(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  // The names as the program sees them now, spelled as each was given when
  // it came into being; a crash image lists the names that survived.
  Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) override;
  // The checks that Open, Rename and Remove make, without the change.
  Status CheckOpen(std::string_view path, OpenMode mode) override;
  Status CheckNameChange(std::string_view path) override;
  // The path with "/" for every "\", in the letter case given.
  std::string HostPath(std::string_view dos_path) const override;

  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override;
  Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) override;
  Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) override;
  Status Seek(FileHandle file, std::uint64_t offset) override;
  Result<std::uint64_t> Size(FileHandle file) override;
  Status Truncate(FileHandle file, std::uint64_t size) override;
  // Shared locks of several handles stand side by side; an exclusive one
  // stands alone.
  Result<bool> Lock(FileHandle file, LockMode mode, LockWait wait) override;
  // The holder named to HoldLockElsewhere while it holds the lock.
  Result<std::optional<int>> LockHolder(FileHandle file) override;
  Status Sync(FileHandle file) override;
  // The standard streams are pipes, but for a standard input made a
  // terminal, which is a character device that is a terminal.
  Result<FileKind> KindOfOpen(FileHandle file) override;
  // The permission bits and the extended attributes; the owner stays this
  // user's, who is not root: an attribute of the trusted namespace is
  // error 5 (EPERM), as the host refuses it.
  Status CopyAttributes(FileHandle file, FileHandle from) override;
  Status Close(FileHandle file) override;

 private:
  // A file, whatever names it (none, once removed, while it is open).
  using NodeId = std::uint64_t;
  // A change of a file's content since its last sync.
  struct Change {
    enum class Kind {
      kWrite,   // `bytes` at `offset`
      kResize,  // the length set to `offset`
    };
    std::uint64_t sequence;  // its place among all unsynced changes of the disk
    Kind kind;
    std::uint64_t offset;
    std::string bytes;
  };
  struct Node {
    std::string content;  // as the program sees it
    std::string durable;  // as of the last sync
    std::vector<Change> changes;
    unsigned mode = 0644;
    FileKind kind{FileType::kRegular, false};
    bool another_users = false;
    std::map<std::string, std::string> attributes = {};
  };
  // A directory's entries changed in one step since its last sync: each key
  // names the file given, or nothing.
  struct EntryChange {
    std::uint64_t sequence;
    std::string directory;
    std::vector<std::pair<std::string, std::optional<NodeId>>> names;
    // By key: how the names that came into being with it are spelled.
    std::map<std::string, std::string> spellings = {};
  };
  struct OpenFile {
    std::string key;   // as opened; empty: standard input or output
    std::string path;  // as given to Open
    bool writable;
    std::uint64_t position = 0;
    NodeId node = 0;
    // The directory whose new entry the file is, until its first sync.
    std::optional<std::string> new_in_directory = {};
  };
  // The name a path is stored under: "/" for "\", lower case, and "." and
  // ".." taken as the host takes them where they follow a directory.
  std::string Key(std::string_view path) const;
  Node* NodeOf(const OpenFile& file);
  const Node* NodeNamed(const std::string& path) const;
  void NoteWritten(const OpenFile& file);
  // Changes the file's content as the program sees it and records the
  // change for a crash.
  void WriteAt(Node& node, std::uint64_t offset, std::span<const std::byte> data);
  void Resize(Node& node, std::uint64_t size);
  // Changes names in one directory and records the change for a crash.
  // `spellings` spell the names that come into being with it.
  void ChangeEntries(const std::string& directory,
                     std::vector<std::pair<std::string, std::optional<NodeId>>> names,
                     std::map<std::string, std::string> spellings = {});
  // Puts the directory's changed entries on stable storage.
  void SyncEntries(const std::string& directory);
  // The key of a name given to Rename, Remove and the queries, whose
  // directory exists; else its error.
  Result<std::string> NamedKey(std::string_view path) const;
  // The cause of a missing directory on the way to `key`, as the host
  // gives it: ENOTDIR where a file stands on the way, else ENOENT.
  Cause MissingDirectoryCause(const std::string& key) const;
  // Notes how each directory on `path`, and the path's last name when
  // `with_last` holds, is spelled, for listings, where none is noted yet.
  void NoteSpelling(std::string_view path, bool with_last);
  // The last name of the path stored under `key`, as spelled.
  std::string SpelledName(const std::string& key) const;
  // True when the sticky `directory` keeps this process from taking the
  // name of `node` away.
  bool RefusedBySticky(const std::string& directory, NodeId node) const;

  std::map<std::string, NodeId> names_;          // by key, as the program sees them
  std::map<std::string, NodeId> durable_names_;  // by key, as of the last syncs
  std::map<NodeId, Node> nodes_;
  NodeId next_node_ = 1;
  std::vector<EntryChange> entry_changes_;  // not yet synced, in order
  std::uint64_t next_sequence_ = 0;
  std::set<std::string> directories_;
  std::set<std::string> no_create_;  // directory keys
  std::set<std::string> sticky_;     // directory keys
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_handle_ = 1;
  std::string standard_input_;
  bool standard_input_is_terminal_ = false;
  std::string standard_output_;
  std::vector<std::string> files_read_;
  std::vector<std::string> files_written_;
  std::map<std::string, int> syncs_;                        // by key
  std::set<std::string> failing_syncs_;                     // keys
  std::map<NodeId, std::map<FileHandle, LockMode>> locks_;  // the handles holding the file's locks
  std::map<NodeId, std::optional<int>> held_elsewhere_;     // the file's lock: the holder's process id
  // By key: the last name of the path as it was spelled when the name came
  // into being (a directory, a file created or put there, the new name of a
  // rename), as the program sees the names, and as of the last syncs.
  std::map<std::string, std::string> spellings_;
  std::map<std::string, std::string> durable_spellings_;
};

}  // namespace platform
