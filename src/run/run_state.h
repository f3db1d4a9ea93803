#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/record_file.h"
#include "platform/text_reader.h"
#include "platform/text_writer.h"
#include "shared/list_record.h"
#include "shared/phone_index.h"

namespace run {

// The name of the configuration file in the current directory.
inline constexpr const char* kConfigFileName = "darudazo.cfg";

// The two display lists, open from their creation to the end of the run.
// A list that was never created is empty.
struct DisplayListFiles {
  std::unique_ptr<platform::TextWriter> AnsiList;
  std::unique_ptr<platform::TextWriter> AsciiList;
  // True once the header block of the lists has been written.
  bool HeaderWritten = false;
};

// The state of one run, shared by its steps.
struct RunState {
  // The data directory from VARN, ending in a backslash; empty when unset.
  std::string DataDir;
  std::string BbsConfigPath;
  std::string ListPath;
  // The list, open and locked from its first opening to the end of the run,
  // so that no other run appends in between; every record goes to its end.
  std::unique_ptr<platform::RecordFile> List;
  // The number of records in the list, and the number the next append
  // writes. Counted exactly, also beyond 32767.
  std::int64_t RecordCount = 0;
  // True once a record was appended in this run.
  bool RecordsAppended = false;
  // The one record buffer of the run: every record read lands here, and a
  // new record is built here, so it keeps the bytes it does not set from the
  // record read last. Zero bytes until a record has been read.
  shared::BbsListRecord RecordBuffer{};
  // The phone numbers of every record in the list: read from the list when
  // the first duplicate test needs them, and every record appended since
  // added. Empty until then, so a run that tests no node never reads them.
  std::optional<shared::PhoneIndex> ListedPhones;
  // Day of the year of the most recent Friday; zero or less when that Friday
  // lies in the previous year.
  int FridayDay = 0;
  // The year of the system date, which such a Friday's day number needs.
  int DateYear = 0;
  // The configuration file, open from its reading until the display
  // settings have been reported; a stop in between leaves its closing to
  // the end of the run.
  std::unique_ptr<platform::TextReader> ConfigFile;
  std::string NodelistPath;
  DisplayListFiles DisplayLists;
};

}  // namespace run
