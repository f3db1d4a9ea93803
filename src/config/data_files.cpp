#include "config/data_files.h"

#include <string>
#include <vector>

#include "shared/list_record.h"
#include "config/config_file.h"
#include "shared/counted_string.h"
#include "run/stop.h"
#include "platform/record_file.h"
#include "platform/text_reader.h"

namespace config {
namespace {

using run::StopOnError;
using run::ValueOrStop;

void CheckConfigFilePresent(run::RunContext& run) {
  platform::TextReader config_file(run.host.disk, 1024);
  platform::Status opened = config_file.Open(kConfigFileName);
  run::StopIfInterrupted(run.console, opened);
  if (!opened.ok()) {
    run::StopWithMessage(run.console, "No Configfile found -- aborting");
  }
  StopOnError(run.console, config_file.Close());
}

void FindDataDirectory(run::RunContext& run) {
  run::RunState& state = run.state;
  // A path is used whole, however long: a directory cut short would put the
  // files somewhere else.
  state.DataDir = run.host.environment.Get("VARN").value_or("");
  if (!state.DataDir.empty() && state.DataDir.back() != '\\') state.DataDir += '\\';

  if (state.DataDir.empty()) {
    run.console.WriteLine("Varn environment variable =not= found");
    run.console.WriteLine("Trying to access file in current directory");
  } else {
    run.console.WriteLine("Varn environment variable found");
    run.console.WriteLine({"Datafiles stored in directory: ", state.DataDir, " will be used."});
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
void LockList(run::RunContext& run, platform::RecordFile& list) {
  if (ValueOrStop(run.console, list.Lock(platform::LockWait::kNoWait))) return;
  run.host.terminal.WriteNote("darudazo: waiting for another run to finish with " + run.state.ListPath);
  (void)ValueOrStop(run.console, list.Lock(platform::LockWait::kWait));
}

void CountListRecords(run::RunContext& run) {
  run::RunState& state = run.state;
  state.RecordCount = 0;
  state.List = std::make_unique<platform::RecordFile>(run.host.disk, shared::kRecordSize);
  platform::RecordFile& list = *state.List;
  platform::Status opened = list.Open(state.ListPath);
  run::StopIfInterrupted(run.console, opened);
  // Only a list that is missing is created: one that is there but will not
  // open (too many open files, a failing disk) is the user's only copy and
  // stays as it is.
  if (IsMissing(opened)) {
    platform::Status created = list.Create(state.ListPath);
    run::StopIfInterrupted(run.console, created);
    if (created.ok()) {
      run.console.WriteLine({"BBSLIST.BBS not available in directory, ", state.DataDir});
      run.console.WriteLine("Creating new BBSLIST.BBS");
    } else if (created.error() == platform::kFileExists) {
      // Another run created it in the meantime: it is counted as found.
      run::StopIfInterrupted(run.console, list.Open(state.ListPath));
    }
  }
  // When the list could be neither opened nor created, the first end test
  // reports that the file is not open.
  if (list.is_open()) LockList(run, list);
  while (!ValueOrStop(run.console, list.AtEnd())) {
    ++state.RecordCount;
    StopOnError(run.console, list.ReadNext(shared::AsWritableBytes(state.RecordBuffer)));
    state.ListedPhones.Add(state.RecordBuffer);
  }

  if (state.RecordCount > 0) {
    run.console.WriteLine({std::to_string(state.RecordCount), " different systems already listed in ",
                           state.DataDir, "bbslist.bbs."});
  } else {
    run.console.WriteLine("No systems are listed in BBSLIST.BBS");
  }
}

void ReadBbsConfigThrough(run::RunContext& run) {
  platform::RecordFile bbs_config(run.host.disk, kBbsConfigRecordSize);
  platform::Status opened = bbs_config.Open(run.state.BbsConfigPath);
  run::StopIfInterrupted(run.console, opened);
  if (!opened.ok()) run::AbortNotFound(run.console, "config.bbs");
  // Only proves the file whole and readable; its content is not used.
  std::vector<std::byte> scratch(kBbsConfigRecordSize);
  while (!ValueOrStop(run.console, bbs_config.AtEnd())) {
    StopOnError(run.console, bbs_config.ReadNext(scratch));
  }
  StopOnError(run.console, bbs_config.Close());
}

}  // namespace

void PrepareDataFiles(run::RunContext& run) {
  run.settings = shared::DefaultSettings();
  CheckConfigFilePresent(run);
  FindDataDirectory(run);
  CountListRecords(run);
  ReadBbsConfigThrough(run);
}

}  // namespace config
