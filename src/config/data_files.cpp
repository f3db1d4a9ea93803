#include "config/data_files.h"

#include <vector>

#include "config/config_file.h"
#include "platform/record_file.h"
#include "platform/text_reader.h"
#include "run/stop.h"

namespace config {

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

}  // namespace config
