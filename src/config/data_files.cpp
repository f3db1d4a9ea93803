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
  if (!config_file.Open(kConfigFileName).ok()) {
    run::StopWithMessage(run.console, "No Configfile found -- aborting");
  }
  StopOnError(run.console, config_file.Close());
}

void FindDataDirectory(run::RunContext& run) {
  run::RunState& state = run.state;
  state.DataDir = shared::Counted(run.host.environment.Get("VARN").value_or(""));
  if (!state.DataDir.empty() && state.DataDir.back() != '\\') state.DataDir = shared::Counted(state.DataDir + '\\');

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

void CountListRecords(run::RunContext& run) {
  run::RunState& state = run.state;
  state.RecordCount = 0;
  platform::RecordFile list(run.host.disk, shared::kRecordSize);
  platform::Status opened = list.Open(state.ListPath);
  // Creating empties a file, so only a list that is missing is created: one
  // that is there but will not open (too many open files, a failing disk)
  // is the user's only copy and stays as it is.
  if (IsMissing(opened) && list.Create(state.ListPath).ok()) {
    run.console.WriteLine({"BBSLIST.BBS not available in directory, ", state.DataDir});
    run.console.WriteLine("Creating new BBSLIST.BBS");
  }
  // When the list could be neither opened nor created, the first end test
  // reports that the file is not open.
  while (!ValueOrStop(run.console, list.AtEnd())) {
    ++state.RecordCount;
    StopOnError(run.console, list.ReadNext(shared::AsWritableBytes(state.RecordBuffer)));
    state.ListedPhones.Add(state.RecordBuffer);
  }
  StopOnError(run.console, list.Close());

  if (state.RecordCount > 0) {
    run.console.WriteLine({std::to_string(state.RecordCount), " different systems already listed in ",
                           state.DataDir, "bbslist.bbs."});
  } else {
    run.console.WriteLine("No systems are listed in BBSLIST.BBS");
  }
}

void ReadBbsConfigThrough(run::RunContext& run) {
  platform::RecordFile bbs_config(run.host.disk, kBbsConfigRecordSize);
  if (!bbs_config.Open(run.state.BbsConfigPath).ok()) run::AbortNotFound(run.console, "config.bbs");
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
