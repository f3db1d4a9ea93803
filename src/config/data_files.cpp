/*
 * Checks that the configuration file and config.bbs can be used, and works out the paths of the
 * data files; a failed check ends the run with a message that tells the user how to put it right.
 * FindDataDirectory leaves its results in the shared RunState. ReadBbsConfigThrough takes its path
 * as an argument, so a caller passing state.bbs_config_path must have run FindDataDirectory first.
 */
#include "config/data_files.h"

#include <vector>

#include "config/config_file.h"
#include "platform/disk/record_file.h"
#include "platform/disk/text_reader.h"
#include "run/stop.h"

namespace config {

using run::StopOnError;
using run::ValueOrStop;

void CheckConfigFilePresent(platform::Disk& disk, run::Console& console) {
  platform::TextReader config_file(disk, kConfigBufferSize);
  platform::Status opened = config_file.Open(run::kConfigFileName);
  if (!opened.ok()) {
    run::StopWithMessage(
        console, "No Configfile found -- aborting",
        run::FileProblemLine({disk, run::kConfigFileName, "cannot open for reading"}, opened) +
            "; darudazo reads its configuration from the current directory, " + run::ShownFile(disk, ".") +
            ": start it in the board's directory, the one that holds darudazo.cfg (cd there first, or set "
            "WorkingDirectory= in the service)");
  }
  // Opening was the whole test, so nothing is read; a failing close ends the run too.
  StopOnError(console, config_file.Close(), run::FileAction{disk, run::kConfigFileName, "cannot close"});
}

void FindDataDirectory(platform::Environment& environment, run::Console& console, run::RunState& state) {
  // A path is used whole, however long: a directory cut short would put the
  // files somewhere else.
  state.data_dir = environment.Get("VARN").value_or("");
  // File names are appended directly, so the separator must be there: "C:\VARN" becomes
  // "C:\VARN\", and a value already ending in a backslash stays as it is. The empty test comes
  // first because back() on an empty string is undefined.
  if (!state.data_dir.empty() && state.data_dir.back() != '\\') {
    state.data_dir += '\\';
  }

  if (state.data_dir.empty()) {
    console.WriteLine("Varn environment variable =not= found");
    console.WriteLine("Trying to access file in current directory");
  } else {
    console.WriteLine("Varn environment variable found");
    console.WriteLine({"Datafiles stored in directory: ", state.data_dir, " will be used."});
  }
  // With an empty data_dir these are bare file names, looked up in the current directory.
  state.bbs_config_path = state.data_dir + "config.bbs";
  state.list_path = state.data_dir + "bbslist.bbs";
}

void ReadBbsConfigThrough(platform::Disk& disk, run::Console& console, const std::string& path) {
  platform::RecordFile bbs_config(disk, kBbsConfigRecordSize);
  platform::Status opened = bbs_config.Open(path);
  if (!opened.ok()) {
    // Chooses only the hint in the message; either way the run ends.
    const bool missing =
        opened.error() == platform::kFileNotFound || opened.error() == platform::kPathNotFound;
    run::AbortNotFound(
        console, "config.bbs",
        run::FileProblemLine({disk, path, "cannot open for reading and writing"}, opened) +
            (missing ? "; VARN must name the Varnholt data directory, the one that holds config.bbs and "
                       "bbslist.bbs"
                     : "; the file is there but may not be written: make it writable (chmod u+w " +
                           run::ShownFile(disk, path) + ")"));
  }
  // Only proves the file whole and readable; its content is not used.
  std::vector<std::byte> scratch(kBbsConfigRecordSize);
  const run::FileAction reading{disk, path, "cannot read"};
  // The end is tested before each read, so an empty file passes without one.
  while (!ValueOrStop(console, bbs_config.AtEnd(), reading)) {
    StopOnError(console, bbs_config.ReadNext(scratch), reading);
  }
  StopOnError(console, bbs_config.Close(), run::FileAction{disk, path, "cannot close"});
}

}  // namespace config
