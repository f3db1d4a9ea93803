#pragma once

// The interface of darudazo-unpack.so, the plugin that reads archives with
// libarchive. The program loads it only when it opens a file as an archive,
// so that a run that reads no archive maps neither the plugin nor libarchive
// and what libarchive brings along.
//
// It is a C interface of plain types: no C++ object, no exception and no
// allocation crosses it, so the plugin may use a C++ run-time library of its
// own beside the program's (which the optimised program carries in itself).
// Texts the plugin hands out stay its own, held by the archive they describe.
//
// The plugin exports one function, named as kDarudazoUnpackEntryName says,
// of type DarudazoUnpackEntry. The program calls it with the version it speaks and
// takes the table only when the table is of that version.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The version of this interface; a change of any declaration below is a
// new version.
enum { kDarudazoUnpackVersion = 1 };

// How many member names an archive keeps for a message about it.
enum { kDarudazoUnpackNamesKept = 5 };

// What an operation came to.
enum DarudazoUnpackOutcome {
  kDarudazoUnpackOk = 0,  // opened; a member chosen; bytes read (or the end)
  // select_member: neither an archive nor compressed. read gives the bytes as
  // they are, also for a stream, which cannot be read again.
  kDarudazoUnpackPlainBytes = 1,
  // A format libarchive does not read (ARC, ARJ), an encrypted member or one
  // packed by a method it does not know; error_text says which.
  kDarudazoUnpackUnreadable = 2,
  // Headers or data broken or cut short; error_text says how.
  kDarudazoUnpackDamaged = 3,
  // select_member: no member has the name wanted, and not just one is there.
  kDarudazoUnpackNoMember = 4,
  // select_member: the one member, named otherwise, was passed by in a file
  // without positions, which cannot be read a second time to take it.
  kDarudazoUnpackOnlyMemberPassed = 5,
  // A call of the source failed: the program knows why.
  kDarudazoUnpackSourceFailed = 6,
  kDarudazoUnpackOutOfMemory = 7,
  // A call out of order: a read before a member was chosen, a second choice.
  kDarudazoUnpackBadCall = 8,
};

// Where a seek of the source counts from.
enum DarudazoUnpackWhence {
  kDarudazoUnpackFromStart = 0,
  kDarudazoUnpackFromHere = 1,
  kDarudazoUnpackFromEnd = 2,
};

// The file an archive is read from, as the program reads it. Each function
// is given context. None of them may throw or unwind.
struct DarudazoUnpackSource {
  void* context;
  // The file's length in bytes; -1 when it has no positions (a stream, read
  // in one pass and never sought in), -2 when the length cannot be had.
  int64_t (*size)(void* context);
  // Reads the file's next bytes into a block of the program's, which stays
  // as it is until the next read; points *block at them and returns how
  // many (0 at the end), or -1 when the file cannot be read.
  int64_t (*read)(void* context, const void** block);
  // Moves on by up to `request` bytes without reading them and returns how
  // many: 0 has the bytes read instead; -1 when the file cannot be moved in.
  int64_t (*skip)(void* context, int64_t request);
  // Moves to `offset` counted from `whence` (a DarudazoUnpackWhence) and
  // returns the new position, or -1.
  int64_t (*seek)(void* context, int64_t offset, int whence);
};

// An archive open in the plugin.
struct DarudazoUnpackArchive;

struct DarudazoUnpackFunctions {
  uint32_t version;  // kDarudazoUnpackVersion
  uint32_t size;     // sizeof(struct DarudazoUnpackFunctions)

  // Starts reading the file of `source` as an archive, from its first byte
  // (its position must be there). *archive is the new archive, also when the
  // outcome is a failure, so that error_text can tell it, except for
  // kDarudazoUnpackOutOfMemory, where it is null. `source` must outlive it.
  int32_t (*open)(const struct DarudazoUnpackSource* source, struct DarudazoUnpackArchive** archive);
  // Chooses the member whose name is `wanted` (`wanted_size` bytes, ASCII
  // letter case ignored), else the archive's only member, and takes its
  // first bytes from the library, so that a member that cannot be read at
  // all fails here. A lone compressed stream is its one member.
  int32_t (*select_member)(struct DarudazoUnpackArchive* archive, const char* wanted, size_t wanted_size);
  // Copies up to `size` next bytes of the member (or of the plain bytes)
  // into `buffer` and sets *read to how many: 0 at the end, once the
  // member's check values are found right (a gzip file's, which follow
  // its stream, are read on to and verified by the plugin itself); a check
  // that fails is kDarudazoUnpackDamaged.
  int32_t (*read)(struct DarudazoUnpackArchive* archive, void* buffer, size_t size, size_t* read);
  // Releases the archive and everything it holds; the source stays.
  void (*close)(struct DarudazoUnpackArchive* archive);

  // Texts of the archive, never null, held until it is closed.
  // The chosen member's name as the archive holds it; empty for plain bytes.
  const char* (*member_name)(const struct DarudazoUnpackArchive* archive);
  // The format in short: "ZIP", "7Z", "GZIP" for a lone gzip stream,
  // "TAR+GZIP"; empty for plain bytes.
  const char* (*format_name)(const struct DarudazoUnpackArchive* archive);
  // The library's words for the last failure; empty when there was none.
  const char* (*error_text)(const struct DarudazoUnpackArchive* archive);

  // After kDarudazoUnpackNoMember or kDarudazoUnpackOnlyMemberPassed: how
  // many files the archive holds, and the name of each of the first
  // kDarudazoUnpackNamesKept (null past them).
  size_t (*member_count)(const struct DarudazoUnpackArchive* archive);
  const char* (*listed_name)(const struct DarudazoUnpackArchive* archive, size_t index);
};

// The plugin's one entry point: its functions for `version`, or null when
// it does not speak that version.
// A typedef, as C has it, so that a plugin may be written in C too.
// NOLINTNEXTLINE(modernize-use-using)
typedef const struct DarudazoUnpackFunctions* (*DarudazoUnpackEntry)(uint32_t version);
static const char kDarudazoUnpackEntryName[] = "DarudazoUnpackGetFunctions";

#ifdef __cplusplus
}  // extern "C"
#endif
