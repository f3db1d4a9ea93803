#include "config/data_files.h"

#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "platform/record_file.h"
#include "platform/text_reader.h"
#include "run/stop.h"
#include "shared/counted_string.h"
#include "shared/list_record.h"

namespace config {
namespace {

using run::StopOnError;
using run::ValueOrStop;

void CheckConfigFilePresent(platform::Disk& disk, run::Console& console) {
  platform::TextReader config_file(disk, kConfigBufferSize);
  platform::Status opened = config_file.Open(run::kConfigFileName);
  run::StopIfInterrupted(console, opened);
  if (!opened.ok()) {
    run::StopWithMessage(console, "No Configfile found -- aborting");
  }
  StopOnError(console, config_file.Close());
}

void FindDataDirectory(platform::Environment& environment, run::Console& console, run::RunState& state) {
  // A path is used whole, however long: a directory cut short would put the
  // files somewhere else.
  state.DataDir = environment.Get("VARN").value_or("");
  if (!state.DataDir.empty() && state.DataDir.back() != '\\') {
    state.DataDir += '\\';
  }

  if (state.DataDir.empty()) {
    console.WriteLine("Varn environment variable =not= found");
    console.WriteLine("Trying to access file in current directory");
  } else {
    console.WriteLine("Varn environment variable found");
    console.WriteLine({"Datafiles stored in directory: ", state.DataDir, " will be used."});
  }
  state.BbsConfigPath = state.DataDir + "config.bbs";
  state.ListPath = state.DataDir + "bbslist.bbs";
}

// True when an open failed because the file or its directory is not there.
bool IsMissing(platform::Status opened) {
  return opened.error() == platform::kFileNotFound || opened.error() == platform::kPathNotFound;
}

// Takes the list's lock before anything is counted, so that a run that has
// to wait counts the list as the other run left it.
void LockList(platform::Terminal& terminal, run::Console& console, const std::string& path,
              platform::RecordFile& list) {
  if (ValueOrStop(console, list.Lock(platform::LockWait::kNoWait))) {
    return;
  }
  terminal.WriteNote("darudazo: waiting for another run to finish with " + path);
  (void)ValueOrStop(console, list.Lock(platform::LockWait::kWait));
}

void CountListRecords(platform::Host& host, run::Console& console, run::RunState& state) {
  state.RecordCount = 0;
  state.List = std::make_unique<platform::RecordFile>(host.disk, shared::kRecordSize);
  platform::RecordFile& list = *state.List;
  platform::Status opened = list.Open(state.ListPath);
  run::StopIfInterrupted(console, opened);
  // Only a list that is missing is created: one that is there but will not
  // open (too many open files, a failing disk) is the user's only copy and
  // stays as it is.
  if (IsMissing(opened)) {
    platform::Status created = list.Create(state.ListPath);
    run::StopIfInterrupted(console, created);
    if (created.ok()) {
      console.WriteLine({"BBSLIST.BBS not available in directory, ", state.DataDir});
      console.WriteLine("Creating new BBSLIST.BBS");
    } else if (created.error() == platform::kFileExists) {
      // Another run created it in the meantime: it is counted as found.
      run::StopIfInterrupted(console, list.Open(state.ListPath));
    }
  }
  // When the list could be neither opened nor created, the length query
  // reports that the file is not open.
  if (list.is_open()) {
    LockList(host.terminal, console, state.ListPath, list);
  }
  // The records are counted from the file's length, and only the last one
  // is read, into the record buffer, where a pass over all of them would
  // leave it. A length that is no whole number of records counts the piece
  // at its end as a record, whose read then fails as it would in that pass.
  // The records' phone numbers are read when the first duplicate test needs
  // them.
  std::uint64_t length = ValueOrStop(console, list.Length());
  if (length > 0) {
    std::uint64_t records = (length + shared::kRecordSize - 1) / shared::kRecordSize;
    state.RecordCount = static_cast<std::int64_t>(records);
    StopOnError(console, list.Seek(records - 1));
    StopOnError(console, list.ReadNext(shared::AsWritableBytes(state.RecordBuffer)));
  }

  if (state.RecordCount > 0) {
    console.WriteLine({std::to_string(state.RecordCount), " different systems already listed in ",
                       state.DataDir, "bbslist.bbs."});
  } else {
    console.WriteLine("No systems are listed in BBSLIST.BBS");
  }
}

void ReadBbsConfigThrough(platform::Disk& disk, run::Console& console, const std::string& path) {
  platform::RecordFile bbs_config(disk, kBbsConfigRecordSize);
  platform::Status opened = bbs_config.Open(path);
  run::StopIfInterrupted(console, opened);
  if (!opened.ok()) {
    run::AbortNotFound(console, "config.bbs");
  }
  // Only proves the file whole and readable; its content is not used.
  std::vector<std::byte> scratch(kBbsConfigRecordSize);
  while (!ValueOrStop(console, bbs_config.AtEnd())) {
    StopOnError(console, bbs_config.ReadNext(scratch));
  }
  StopOnError(console, bbs_config.Close());
}

}  // namespace

void PrepareDataFiles(run::RunContext& run) {
  run.settings = shared::DefaultSettings();
  CheckConfigFilePresent(run.host.disk, run.console);
  FindDataDirectory(run.host.environment, run.console, run.state);
  CountListRecords(run.host, run.console, run.state);
  ReadBbsConfigThrough(run.host.disk, run.console, run.state.BbsConfigPath);
}

}  // namespace config
