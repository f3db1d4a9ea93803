#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shared/list_record.h"

namespace bbslist {

// The rollback journal of "bbslist.bbs": a small file beside the list that
// a run writes, and puts on stable storage, before it appends its first
// record, and removes once the run is done. A journal found at the start of
// a run is what a run that did not finish (killed, or the machine lost its
// power) left behind; the list is then cut back to the length it had before
// that run.
//
// The journal knows its run: besides the list's length and its last record
// before the run, it holds the first record the run appends, so that a list
// put back from a backup, or changed by hand since, is never cut for a
// journal that was not written for it.
//
// The file holds one entry of kJournalSize bytes, integers little-endian:
//   0    8  "DZJRNL2" and a Ctrl-Z
//   8    8  the list's length in bytes before the run's first append
//  16    4  the record size, 345
//  20    4  CRC-32 of the list's last whole record before that length (0 for
//           an empty list)
//  24  345  the first record the run appends, as it is written
//  369   4  CRC-32 of bytes 0 to 368, so that a journal cut short or damaged
//           is known as such
inline constexpr std::size_t kJournalSize = 24 + shared::kRecordSize + 4;

// The journal's name, beside the list, and the name a damaged journal, or
// one that does not match the list, is moved to (when it is taken, the next
// free one of NumberedDamagedJournalName).
inline constexpr std::string_view kJournalName = "bbslist.jnl";
inline constexpr std::string_view kDamagedJournalName = "badjourn.jnl";
// How many journals may be kept aside, badjourn.jnl included.
inline constexpr int kDamagedJournalNames = 100;

// The name of the `number`th journal kept aside, from 0: "badjourn.jnl",
// then "badjou01.jnl" to "badjou99.jnl", each a DOS 8.3 name.
std::string NumberedDamagedJournalName(int number);

// What a journal says.
struct JournalEntry {
  std::uint64_t list_length = 0;
  std::uint32_t last_record_crc = 0;
  shared::BbsListRecord first_record{};
};

// What the bytes of a file at the journal's name are.
enum class JournalKind {
  kWhole,       // a whole, undamaged journal
  kUnfinished,  // shorter than a journal, or zeros only: a run was stopped
                // while it made its journal, before anything was appended
  kOlder,       // the journal of an earlier version, which did not record
                // its run's first record
  kDamaged,     // anything else
};

// The CRC-32 (as zip and Ethernet have it) of `bytes`.
std::uint32_t Crc32(std::span<const unsigned char> bytes);

// The journal's bytes for a list of `list_length` bytes whose last whole
// record is `last_record` (empty for an empty list), written before
// `first_record` is appended.
std::array<unsigned char, kJournalSize> EncodeJournal(std::uint64_t list_length,
                                                      std::span<const unsigned char> last_record,
                                                      const shared::BbsListRecord& first_record);

// What kind of file the bytes at the journal's name are.
JournalKind KindOfJournal(std::span<const unsigned char> bytes);
// What the bytes of a journal file say, or nothing when they are not a
// whole, undamaged journal.
std::optional<JournalEntry> DecodeJournal(std::span<const unsigned char> bytes);

// True when the list, `list_length` bytes long, is the list the journal was
// written for, in the state a run that did not finish leaves it: at least
// as long, `record_before` (its last whole record before the journal's
// length) unchanged, and `at_length` (its bytes from the journal's length
// on, up to a record of them) the run's first record, a cut of it, or
// nothing, with zeros wherever a crash left none of its bytes.
bool JournalMatches(const JournalEntry& entry, std::uint64_t list_length,
                    std::span<const unsigned char> record_before, std::span<const unsigned char> at_length);

}  // namespace bbslist
