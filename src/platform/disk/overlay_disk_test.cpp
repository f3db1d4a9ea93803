/*
 * Runs the same calls on a plain in-memory disk and on an overlay over an equal one, and compares
 * what each answered as text. A script drives a disk through a log, which writes down each answer,
 * and a walk over the directories then adds the files as that disk shows them. The other tests
 * look at the overlay from below: which operations reach the disk inside, which lock is held
 * there, and which changes are reported at the end. Each script needs a fresh board, since it may
 * remove or rename what another one opens.
 */
#include "platform/disk/overlay_disk.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/file_contents.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"

namespace platform {
namespace {

// What a series of calls answered, one line per call, for the comparison of
// a disk with an overlay over a copy of it.
class Log {
 public:
  explicit Log(Disk& disk) : disk_(disk) {}

  // One line per status, as "what: number cause". Two disks agree only if the error number and the
  // cause text are both equal, so a right refusal for the wrong reason still shows as a
  // difference.
  void Note(const std::string& what, const Status& status) {
    text_ += what + ": " + std::to_string(status.error()) + " " + CauseText(status) + "\n";
  }
  // A failed call gives back T{} instead of stopping, so a script runs on to its end and both
  // disks are sent the same calls. The status is logged before `result` is moved from. The value
  // itself is not logged here, so the two disks may number their handles differently.
  template <typename T>
  T Note(const std::string& what, Result<T> result) {
    Note(what, result.status());
    return result.ok() ? std::move(result).value() : T{};
  }
  FileHandle Open(const std::string& path, OpenMode mode) {
    return Note("open " + path + " " + std::to_string(static_cast<int>(mode)), disk_.Open(path, mode));
  }
  void Write(FileHandle file, const std::string& bytes) {
    // Note adds its own line while the right side is still being worked out, so the status stands
    // above the count: "new journal" gives the line of "write" and then "wrote 11". A failed write
    // counts as 0.
    text_ += "wrote " + std::to_string(Note("write", disk_.Write(file, AsBytes(bytes)))) + "\n";
  }
  void Append(FileHandle file, const std::string& bytes) {
    text_ += "appended " + std::to_string(Note("append", disk_.Append(file, AsBytes(bytes)))) + "\n";
  }
  // The rest of the open file from where it stands.
  void ReadRest(FileHandle file) {
    auto read = ReadToEnd(disk_, file);
    Note("read", read.status());
    // A failed read and an empty rest both show as "" here; the status line above tells them
    // apart.
    text_ += "\"" + (read.ok() ? *read : std::string()) + "\"\n";
  }
  void Size(FileHandle file) { text_ += "size " + std::to_string(Note("size", disk_.Size(file))) + "\n"; }
  void Kind(const std::string& path) {
    // When the question fails, `kind` is a default FileKind, and the type logged below is that
    // default, not an answer of the disk.
    const FileKind kind = Note("kind of " + path, disk_.KindOf(path));
    text_ +=
        "type " + std::to_string(static_cast<int>(kind.type)) + (kind.symbolic_link ? " link" : "") + "\n";
  }
  void KindOpen(FileHandle file) {
    const FileKind kind = Note("kind of open", disk_.KindOfOpen(file));
    text_ += "type " + std::to_string(static_cast<int>(kind.type)) + (kind.removed ? " removed" : "") +
             (kind.more_names ? " more names" : "") + "\n";
  }
  // Every name of the directories and the bytes of every file there, as
  // the disk shows them.
  void Tree(const std::vector<std::string>& directories) {
    // Names go into the log in the order and the spelling that the disk lists them, so a different
    // order or a different case of a letter fails the comparison too.
    for (const std::string& directory : directories) {
      const std::vector<std::string> names = Note("list " + directory, disk_.ListDirectory(directory));
      for (const std::string& name : names) {
        // The root is the empty string, and a name in it is used alone; joining it would put a
        // backslash in front.
        const std::string path = directory.empty() ? name : directory + "\\" + name;
        text_ += "  " + name;
        auto kind = disk_.KindOf(path);
        // Only regular files that are not links are opened. The FIFO and the directories of the
        // board leave just their name.
        if (kind.ok() && kind.value().type == FileType::kRegular && !kind.value().symbolic_link) {
          // These opens are not logged by Note. A file that cannot be opened shows as a bare name,
          // one that opens but cannot be read as "<unreadable>".
          auto file = disk_.Open(path, OpenMode::kRead);
          if (file.ok()) {
            auto bytes = ReadToEnd(disk_, *file);
            text_ += " \"" + (bytes.ok() ? *bytes : "<unreadable>") + "\"";
            (void)disk_.Close(*file);
          }
        }
        text_ += "\n";
      }
    }
  }
  Disk& disk() { return disk_; }
  const std::string& text() const { return text_; }

 private:
  // Held by reference: the disk has to outlive the log.
  Disk& disk_;
  std::string text_;
};

// A board with what the run meets: its list and a journal, a read-only
// file, a FIFO, a directory where no names may be made, a sticky one with
// another user's file, a file with two names.
MemoryDisk Board() {
  // Built anew at each call, so that every caller has an equal board of its own. Paths are given
  // here with "/", while the scripts name the same files with "\" and in other cases.
  MemoryDisk disk;
  disk.AddFile("data/bbslist.bbs", "RECORD-1RECORD-2");
  disk.AddFile("data/bbslist.jnl", "journal");
  disk.AddFile("data/config.bbs", "config");
  disk.AddFile("varn.ans", "last week's ANSI");
  disk.AddFile("readonly.asc", "kept", true);
  disk.AddFile("pipe", "");
  disk.SetKind("pipe", FileKind{FileType::kFifo, false});
  disk.AddFile("closed/file", "in a closed directory");
  disk.DenyCreatingIn("closed");
  disk.AddFile("sticky/theirs", "another user's");
  disk.GiveToAnotherUser("sticky/theirs");
  disk.MakeSticky("sticky");
  disk.AddFile("linked/one", "two names");
  disk.AddHardLink("linked/one", "linked/two");
  disk.AddDirectory("empty");
  return disk;
}

// Tree does not go down into directories by itself, so each directory of the board has to be
// listed here. A change in one left out would pass unseen.
const std::vector<std::string> kDirectories = {"", "data", "closed", "sticky", "linked", "empty"};

// The calls reach the disk only through the log they are given, which is what lets one script run
// on either disk.
struct Script {
  std::string title;
  std::function<void(Log&)> calls;
};

const std::vector<Script>& Scripts() {
  static const std::vector<Script> kScripts = {
      {"the list: counted, appended to, cut back",
       [](Log& log) {
         FileHandle list = log.Open("DATA\\BBSLIST.BBS", OpenMode::kReadWrite);
         log.KindOpen(list);
         log.Size(list);
         log.ReadRest(list);
         log.Append(list, "RECORD-3");
         log.Append(list, "RECORD-4");
         log.Note("seek", log.disk().Seek(list, 4));
         log.ReadRest(list);
         // With four records the list is 32 bytes, and the read from offset 4 gave the last 28.
         // Cutting at 12 falls inside the second record, leaving "RECORD-1RECO", and the next
         // append makes it "RECORD-1RECORECORD-5", 20 bytes. The overlay thus has to join bytes of
         // the disk inside with its own at an odd place.
         log.Note("truncate", log.disk().Truncate(list, 12));
         log.Size(list);
         log.Append(list, "RECORD-5");
         log.Note("sync", log.disk().Sync(list));
         log.Note("close", log.disk().Close(list));
         FileHandle again = log.Open("data\\bbslist.bbs", OpenMode::kRead);
         log.ReadRest(again);
         log.Note("close", log.disk().Close(again));
       }},
      {"a journal made, read and removed",
       [](Log& log) {
         log.Note("remove", log.disk().Remove("data\\bbslist.jnl"));
         log.Note("sync directory", log.disk().SyncDirectoryOf("data\\bbslist.jnl"));
         // kCreateNewWrite needs the name to be free. The disk inside still has its journal, so
         // the overlay must answer from the removal it remembers.
         FileHandle journal = log.Open("data\\bbslist.jnl", OpenMode::kCreateNewWrite);
         log.Write(journal, "new journal");
         log.Note("sync", log.disk().Sync(journal));
         log.Note("close", log.disk().Close(journal));
         FileHandle read = log.Open("data\\BBSLIST.JNL", OpenMode::kReadPlain);
         log.ReadRest(read);
         log.Note("close", log.disk().Close(read));
         log.Note("remove", log.disk().Remove("data\\bbslist.jnl"));
         // The name is gone for the second time, and the old "journal" still lies below. Opening,
         // asking and removing must all find nothing, and must not fall through to that file.
         log.Open("data\\bbslist.jnl", OpenMode::kReadPlain);
         log.Kind("data\\bbslist.jnl");
         log.Note("remove again", log.disk().Remove("data\\bbslist.jnl"));
       }},
      {"a journal moved aside",
       [](Log& log) {
         log.Kind("data\\badjourn.jnl");
         // Both names are asked about before or after the move: the new one must appear with the
         // bytes of the old, and the old one must be missing although the disk inside still has
         // it.
         log.Note("rename", log.disk().Rename("data\\bbslist.jnl", "data\\badjourn.jnl"));
         log.Kind("data\\bbslist.jnl");
         log.Kind("data\\badjourn.jnl");
         log.Note("owner", log.disk().OwnedByThisUser("data\\badjourn.jnl").status());
         log.Note("same", log.disk().SameFile("data\\badjourn.jnl", "data\\bbslist.jnl").status());
       }},
      {"a display list replaced by a rename",
       [](Log& log) {
         FileHandle old = log.Open("varn.ans", OpenMode::kWriteInPlace);
         log.Note("may replace", log.disk().MayReplace("varn.ans").status());
         FileHandle temporary = log.Open("VARN.$A", OpenMode::kCreateNewWrite);
         log.Note("attributes", log.disk().CopyAttributes(temporary, old));
         log.Note("lock", log.disk().Lock(temporary, LockMode::kExclusive, LockWait::kNoWait).status());
         log.Write(temporary, "this week's ANSI");
         log.Note("sync", log.disk().Sync(temporary));
         // The temporary was made as "VARN.$A" and is renamed as "varn.$a", so names have to match
         // whatever their case. Both files are still open here: the closes that follow must work
         // on a handle whose file has changed its name, and on one whose file has lost it.
         log.Note("rename", log.disk().Rename("varn.$a", "VARN.ANS"));
         log.Note("close", log.disk().Close(temporary));
         log.Note("close", log.disk().Close(old));
         log.Note("sync directory", log.disk().SyncDirectoryOf("varn.ans"));
         log.Kind("varn.$a");
       }},
      {"a display list written in place",
       [](Log& log) {
         FileHandle old = log.Open("varn.ans", OpenMode::kWriteInPlace);
         log.ReadRest(old);
         // The read left the position at the end, so without this seek "new" would land behind the
         // old text. Written at 0 it covers the first three bytes, and the truncate to 3 drops the
         // rest.
         log.Note("seek", log.disk().Seek(old, 0));
         log.Write(old, "new");
         log.Note("truncate", log.disk().Truncate(old, 3));
         log.Note("sync", log.disk().Sync(old));
         log.Note("seek", log.disk().Seek(old, 0));
         log.ReadRest(old);
         log.Note("close", log.disk().Close(old));
         // The same mode on a name that the board does not have, where there is no file inside to
         // start from.
         FileHandle made = log.Open("new.asc", OpenMode::kWriteInPlace);
         log.Write(made, "made in place");
         log.KindOpen(made);
         log.Note("close", log.disk().Close(made));
       }},
      {"a file made, then made again empty",
       [](Log& log) {
         FileHandle made = log.Open("empty\\Varn.Asc", OpenMode::kCreateWrite);
         log.Write(made, "first");
         log.Note("close", log.disk().Close(made));
         // Made under another case of the same name. Were the first bytes kept, the file would
         // read "2ndst" and not "2nd".
         FileHandle again = log.Open("EMPTY\\VARN.ASC", OpenMode::kCreateWrite);
         log.Write(again, "2nd");
         log.Note("close", log.disk().Close(again));
         FileHandle emptied = log.Open("data\\config.bbs", OpenMode::kCreateWrite);
         log.KindOpen(emptied);
         log.Note("close", log.disk().Close(emptied));
       }},
      {"a list this run made and removed again",
       [](Log& log) {
         FileHandle list = log.Open("empty\\bbslist.bbs", OpenMode::kCreateNewReadWrite);
         log.Append(list, "RECORD");
         log.Note("remove", log.disk().Remove("empty\\bbslist.bbs"));
         // The file has no name any more but is still open. The question goes to the handle, and
         // the log shows "removed" if the disk says so.
         log.KindOpen(list);
         log.Note("close", log.disk().Close(list));
         log.Note("sync directory", log.disk().SyncDirectoryOf("empty\\bbslist.bbs"));
       }},
      {"what the disk refuses",
       [](Log& log) {
         // The handles from these opens are not used: what counts is the error number and the
         // cause. The walk over the tree afterwards would also show a call that was refused but
         // had already changed something.
         log.Open("readonly.asc", OpenMode::kReadWrite);
         log.Open("readonly.asc", OpenMode::kWriteInPlace);
         log.Open("readonly.asc", OpenMode::kCreateWrite);
         log.Open("closed\\new", OpenMode::kCreateNewWrite);
         log.Open("closed\\new", OpenMode::kWriteInPlace);
         log.Open("nodir\\new", OpenMode::kCreateNewReadWrite);
         log.Open("data\\bbslist.bbs", OpenMode::kCreateNewReadWrite);
         log.Open("data", OpenMode::kReadWrite);
         log.Open("pipe", OpenMode::kReadPlain);
         log.Open("pipe", OpenMode::kWriteInPlace);
         log.Open("missing", OpenMode::kReadWrite);
         log.Note("rename across", log.disk().Rename("data\\bbslist.jnl", "bbslist.jnl"));
         log.Note("rename onto read-only", log.disk().Rename("varn.ans", "readonly.asc"));
         log.Note("rename onto a directory", log.disk().Rename("varn.ans", "empty"));
         log.Note("rename missing", log.disk().Rename("gone", "varn.ans"));
         log.Note("rename in a closed directory", log.disk().Rename("closed\\file", "closed\\other"));
         // In a sticky directory names may be made, but another user's file may not be renamed or
         // removed. This differs from "closed", where the directory itself stands in the way.
         log.Note("rename another's", log.disk().Rename("sticky\\theirs", "sticky\\mine"));
         // POSIX would let the name go, as it asks only the directory's permission. The refusal
         // follows DOS, which looks at the file's own read-only mark.
         log.Note("remove read-only", log.disk().Remove("readonly.asc"));
         log.Note("remove missing", log.disk().Remove("gone"));
         log.Note("remove in a missing directory", log.disk().Remove("nodir\\gone"));
         log.Note("remove a directory", log.disk().Remove("empty"));
         log.Note("remove in a closed directory", log.disk().Remove("closed\\file"));
         log.Note("remove another's", log.disk().Remove("sticky\\theirs"));
         log.Note("remove nothing", log.disk().Remove(""));
         log.Note("sync a missing directory", log.disk().SyncDirectoryOf("nodir\\x"));
         log.Note("list a missing directory", log.disk().ListDirectory("nodir").status());
       }},
      {"a FIFO and the standard output written",
       [](Log& log) {
         // The overlay keeps these bytes as a stream in memory. The FIFO below must not be opened
         // for writing, which the list of files written there confirms.
         FileHandle fifo = log.Open("pipe", OpenMode::kCreateWrite);
         log.KindOpen(fifo);
         log.Write(fifo, "to the FIFO");
         log.Note("sync", log.disk().Sync(fifo));
         log.Note("close", log.disk().Close(fifo));
         // The empty path stands for the standard output.
         FileHandle output = log.Open("", OpenMode::kCreateWrite);
         log.Write(output, "to the output");
         log.Note("attributes", log.disk().CopyAttributes(output, output));
         log.Note("close", log.disk().Close(output));
       }},
      {"a file with two names written through one",
       [](Log& log) {
         FileHandle one = log.Open("linked\\one", OpenMode::kWriteInPlace);
         // The log marks the open file with "more names" when the disk says that another name
         // leads to it, as "linked\two" does here.
         log.KindOpen(one);
         log.Note("close", log.disk().Close(one));
         log.Note("same", log.disk().SameFile("linked\\one", "linked\\two").status());
       }},
  };
  return kScripts;
}

// Each script on the board itself and on an overlay over a copy of it: the
// overlay answers every call as the disk does, shows the run the files as
// the disk then holds them, and leaves its own disk as it was, never opened
// for writing.
TEST(OverlayDisk, AnswersAsTheDiskDoesAndLeavesItAsItWas) {
  for (const Script& script : Scripts()) {
    SCOPED_TRACE(script.title);
    // `direct` takes the changes for real and gives the expected text. `below` lies under the
    // overlay and must stay equal to the third board, `untouched`.
    MemoryDisk direct = Board();
    MemoryDisk below = Board();
    Log plain(direct);
    script.calls(plain);
    plain.Tree(kDirectories);
    {
      // The inner scope ends the overlay before the disk below is looked at, because its
      // destructor closes the files it still holds there.
      OverlayDisk overlay(below);
      Log through(overlay);
      script.calls(through);
      through.Tree(kDirectories);
      EXPECT_EQ(through.text(), plain.text());
    }
    MemoryDisk untouched = Board();
    Log before(untouched);
    before.Tree(kDirectories);
    Log after(below);
    after.Tree(kDirectories);
    EXPECT_EQ(after.text(), before.text());
    // Equal trees would not show a file written with its own bytes again; this list does.
    EXPECT_EQ(below.files_written(), std::vector<std::string>());
    EXPECT_EQ(below.open_count(), 0u);
  }
}

// The calls that reach the disk inside are questions and reads only; a
// lock taken there is shared.
TEST(OverlayDisk, OnlyReadsAndAsksTheDiskInside) {
  // The kinds of operation that change nothing on a disk. Writing, renaming, removing and syncing
  // have no word here, so one of them reaching the disk inside fails the test. A kind may be added
  // only if it leaves the disk as it is.
  const std::set<std::string> kQuestions = {
      "open",       "read",     "seek",  "size", "lock",      "close",           "kindof",
      "kindofopen", "samefile", "owner", "list", "checkopen", "checknamechange", "mayreplace"};
  for (const Script& script : Scripts()) {
    SCOPED_TRACE(script.title);
    MemoryDisk below = Board();
    // Sits between the overlay and the board and records each call. The order of the declarations
    // matters: the overlay goes first at the end, and its destructor still closes files through
    // the other two.
    FaultInjectingDisk watched(below);
    OverlayDisk overlay(watched);
    Log through(overlay);
    script.calls(through);
    through.Tree(kDirectories);
    for (const FaultInjectingDisk::Operation& operation : watched.operations()) {
      EXPECT_TRUE(kQuestions.count(operation.kind) != 0) << operation.kind << " " << operation.path;
      // The standard output is opened there for what it is (no call of
      // the host opens it), and never written.
      if (operation.kind == "open" && !operation.path.empty()) {
        EXPECT_TRUE(operation.mode == OpenMode::kRead || operation.mode == OpenMode::kReadPlain)
            << operation.path << " opened in mode " << static_cast<int>(operation.mode);
      }
    }
  }
}

// Asks the overlay for an exclusive lock, then tries locks on the disk inside with handles opened
// there directly, as another program would.
TEST(OverlayDisk, TakesTheLockOfAFileInsideShared) {
  MemoryDisk below = Board();
  OverlayDisk overlay(below);
  auto list = overlay.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(list.ok());
  ASSERT_TRUE(overlay.Lock(*list, LockMode::kExclusive, LockWait::kNoWait).value());
  // Another reader of the disk inside gets a shared lock beside it, and a
  // writer none.
  auto reader = below.Open("data\\bbslist.bbs", OpenMode::kRead);
  auto writer = below.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(reader.ok() && writer.ok());
  // This would fail if the overlay had passed the exclusive lock on as it was asked.
  EXPECT_TRUE(below.Lock(*reader, LockMode::kShared, LockWait::kNoWait).value());
  // kNoWait makes a refused lock come back as false. Waiting would never end, since the holders
  // are in this same thread.
  EXPECT_FALSE(below.Lock(*writer, LockMode::kExclusive, LockWait::kNoWait).value());
  // Let go at the close, as the run closes the list.
  ASSERT_TRUE(overlay.Close(*list).ok());
  // The reader's own shared lock would keep the writer out as well, so it is closed before the
  // writer tries again.
  ASSERT_TRUE(below.Close(*reader).ok());
  EXPECT_TRUE(below.Lock(*writer, LockMode::kExclusive, LockWait::kNoWait).value());
  EXPECT_TRUE(below.Close(*writer).ok());
}

// What the run changed, name by name: the list cut back and appended to,
// the journal moved aside, a temporary left behind removed, a display list
// replaced, one made, a stream written; what it changed and gave back, and
// what it made and removed, are no change.
TEST(OverlayDisk, ChangesTellWhatTheRunWouldHaveDone) {
  MemoryDisk below = Board();
  // Gives the temporary's name a file on the disk inside, so that losing the name at the end is a
  // change to report.
  below.AddFile("VARN.$A", "left behind");
  OverlayDisk overlay(below);
  Log log(overlay);
  FileHandle list = log.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  // Cut to 8 and given 8 bytes again, the list is 16 bytes long as before. The length alone cannot
  // tell that it changed; the bytes have to be compared.
  log.Note("cut", overlay.Truncate(list, 8));
  log.Append(list, "RECORD-9");
  log.Note("close", overlay.Close(list));
  log.Note("aside", overlay.Rename("data\\bbslist.jnl", "data\\badjourn.jnl"));
  FileHandle config = log.Open("data\\config.bbs", OpenMode::kReadWrite);
  log.Write(config, "config");  // its own bytes again
  log.Note("close", overlay.Close(config));
  log.Note("remove", overlay.Remove("varn.$a"));
  FileHandle temporary = log.Open("varn.$a", OpenMode::kCreateNewWrite);
  log.Write(temporary, "this week");
  log.Note("close", overlay.Close(temporary));
  // The new bytes move on to "varn.ans", and "varn.$a" is left without a file. As the disk had one
  // there, that name is reported as removed, while "varn.ans" counts as replaced and not as moved,
  // since its bytes never were a file of the disk.
  log.Note("rename", overlay.Rename("varn.$a", "varn.ans"));
  FileHandle made = log.Open("empty\\new.asc", OpenMode::kCreateNewWrite);
  log.Write(made, "ascii");
  log.Note("close", overlay.Close(made));
  FileHandle gone = log.Open("empty\\gone", OpenMode::kCreateNewWrite);
  log.Note("close", overlay.Close(gone));
  log.Note("remove", overlay.Remove("empty\\gone"));
  FileHandle output = log.Open("", OpenMode::kCreateWrite);
  log.Write(output, "streamed");
  log.Note("close", overlay.Close(output));
  // Looks for an error number that begins with 5 in the lines Note wrote, and stops with the whole
  // log if there is one.
  ASSERT_EQ(log.text().find(": 5"), std::string::npos) << log.text();

  auto changes = overlay.Changes();
  ASSERT_TRUE(changes.ok());
  std::vector<std::string> shown;
  for (const OverlayChange& change : *changes) {
    shown.push_back(std::to_string(static_cast<int>(change.kind)) + " " + change.path + " from [" +
                    change.moved_from + "] size " + std::to_string(change.size) + " kept " +
                    std::to_string(change.kept) + " on disk " + std::to_string(change.size_on_disk));
  }
  using Kind = OverlayChange::Kind;
  // Puts the number of the kind in front as the loop above does, so that the expected lines can
  // name their kinds.
  auto line = [](Kind kind, const std::string& rest) {
    return std::to_string(static_cast<int>(kind)) + " " + rest;
  };
  // The order is that of each name's first change, so "varn.$a", removed early, stands before
  // "varn.ans"; the stream comes last, with an empty path. The moved journal is one line, its old
  // name given in brackets and not reported as removed. "data\config.bbs" and "empty\gone" do not
  // appear.
  EXPECT_EQ(shown,
            (std::vector<std::string>{
                line(Kind::kReplaced, "data\\bbslist.bbs from [] size 16 kept 8 on disk 16"),
                line(Kind::kMoved, "data\\badjourn.jnl from [data\\bbslist.jnl] size 7 kept 7 on disk 7"),
                line(Kind::kRemoved, "varn.$a from [] size 0 kept 0 on disk 0"),
                line(Kind::kReplaced, "varn.ans from [] size 9 kept 0 on disk 0"),
                line(Kind::kCreated, "empty\\new.asc from [] size 5 kept 0 on disk 0"),
                line(Kind::kStreamed, " from [] size 8 kept 0 on disk 0"),
            }));
  // The offset is the change's `kept`, so only the bytes that the run added come back.
  EXPECT_EQ(overlay.ChangedBytes((*changes)[0], 8).value(), "RECORD-9");
  EXPECT_EQ(overlay.ChangedBytes((*changes)[3]).value(), "this week");
  EXPECT_EQ(overlay.ChangedBytes((*changes)[5]).value(), "streamed");
}

}  // namespace
}  // namespace platform
