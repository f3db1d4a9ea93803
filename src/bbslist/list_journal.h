#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bbslist {

// The rollback journal of "bbslist.bbs": a small file beside the list that
// a run writes, and puts on stable storage, before it appends its first
// record, and removes once its appends are on stable storage. A journal
// found at the start of a run is what a run that did not finish (killed, or
// the machine lost its power) left behind; the list is then cut back to the
// length it had before that run.
//
// The file holds one entry of kJournalSize bytes, integers little-endian:
//   0  8  "DZJRNL1" and a Ctrl-Z
//   8  8  the list's length in bytes before the run's first append
//  16  4  the record size, 345
//  20  4  CRC-32 of the list's last whole record before that length (0 for
//         an empty list), so that a list replaced since is not cut
//  24  4  zero
//  28  4  CRC-32 of bytes 0 to 27, so that a journal cut short or damaged
//         is known as such
inline constexpr std::size_t kJournalSize = 32;

// The journal's name, beside the list, and the name a damaged journal, or
// one that does not match the list, is moved to.
inline constexpr std::string_view kJournalName = "bbslist.jnl";
inline constexpr std::string_view kDamagedJournalName = "badjourn.jnl";

// What a journal says.
struct JournalEntry {
  std::uint64_t list_length = 0;
  std::uint32_t last_record_crc = 0;
};

// The CRC-32 (as zip and Ethernet have it) of `bytes`.
std::uint32_t Crc32(std::span<const unsigned char> bytes);

// The journal's bytes for a list of `list_length` bytes whose last whole
// record is `last_record` (empty for an empty list).
std::array<unsigned char, kJournalSize> EncodeJournal(std::uint64_t list_length,
                                                      std::span<const unsigned char> last_record);

// What the bytes of a journal file say, or nothing when they are not a
// whole, undamaged journal.
std::optional<JournalEntry> DecodeJournal(std::span<const unsigned char> bytes);

// True when the list, `list_length` bytes long and with `record_before` as
// its last whole record before the journal's length, is the list the
// journal was written for: at least as long, with that record unchanged.
bool JournalMatches(const JournalEntry& entry, std::uint64_t list_length,
                    std::span<const unsigned char> record_before);

}  // namespace bbslist
