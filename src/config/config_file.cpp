#include "config/config_file.h"

#include <memory>

#include "config/counted_string.h"
#include "config/upper_case.h"
#include "driver/stops.h"
#include "nodelist/nodelist_location.h"
#include "platform/text_reader.h"
#include "platform/text_writer.h"

namespace config {

namespace {

// The width a header or footer is centred in.
constexpr int kCentringWidth = 70;

// A header stands centred in the list; a configured header is the value
// alone after its centring spaces, which the line under the header relies
// on to find it again.
std::string CentredHeader(std::string_view value) {
  int spaces = (kCentringWidth - static_cast<int>(value.size())) / 2;
  return std::string(static_cast<std::size_t>(spaces), ' ') + std::string(value);
}

// A footer stands one column left of where a header of the same length
// would, but never left of column 1.
std::string CentredFooter(std::string_view value) {
  int spaces = (kCentringWidth - static_cast<int>(value.size())) / 2 - 1;
  if (spaces < 1) {
    return std::string(value);
  }
  return std::string(static_cast<std::size_t>(spaces), ' ') + std::string(value);
}

struct Keyword {
  std::string_view word;
  void (*apply)(Settings& settings, std::string_view value);
};

// Every line is tried against the keywords in this order. No keyword begins
// with another, so at most one of them matches a line.
constexpr Keyword kKeywords[] = {
    {"NODELIST", [](Settings& s, std::string_view v) { s.NodelistName = Counted(v); }},
    {"NODEPATH",
     [](Settings& s, std::string_view v) {
       s.NodePath = Counted(v);
       // The nodelist's name is put right after the directory.
       if (s.NodePath.empty() || s.NodePath.back() != '\\') {
         s.NodePath += '\\';
       }
     }},
    {"NOANSISTUFF", [](Settings& s, std::string_view) { s.ListsEnabled = false; }},
    {"ASCIIPATH", [](Settings& s, std::string_view v) { s.AsciiListName = Counted(v); }},
    {"ANSIPATH", [](Settings& s, std::string_view v) { s.AnsiListName = Counted(v); }},
    {"MYNET", [](Settings& s, std::string_view v) { s.MyNet = Counted(v); }},
    {"MYZIP", [](Settings& s, std::string_view v) { s.MyZip = Counted(v); }},
    {"LISTMO", [](Settings& s, std::string_view) { s.ListMailOnly = true; }},
    {"MOSTRING", [](Settings& s, std::string_view v) { s.MailOnlyText = Counted(v); }},
    {"LISTNONCM", [](Settings& s, std::string_view) { s.ListNonCm = true; }},
    {"FREQSTRING", [](Settings& s, std::string_view v) { s.FreqText = Counted(v); }},
    {"HEADERLINE",
     [](Settings& s, std::string_view v) {
       s.HeaderGiven = true;
       s.HeaderText = Counted(v);
       s.HeaderLine = Counted(CentredHeader(v));
     }},
    {"FOOTERLINE",
     [](Settings& s, std::string_view v) {
       s.FooterGiven = true;
       s.FooterLine = Counted(CentredFooter(v));
     }},
    {"CMSTRING", [](Settings& s, std::string_view v) { s.CmText = Counted(v); }},
    {"NOCMSTRING", [](Settings& s, std::string_view v) { s.NoCmText = Counted(v); }},
    {"MYZONE", [](Settings& s, std::string_view v) { s.MyZone = Counted(v); }},
};

// The two display lists are created together; a list that cannot be created
// turns both off, and the run goes on without them.
void CreateDisplayList(driver::RunContext& run, std::unique_ptr<platform::TextWriter>& list,
                       const std::string& name, std::string_view problem) {
  list = std::make_unique<platform::TextWriter>(run.host.disk);
  if (!list->Create(name).ok()) {
    run.console.SetColour(driver::kLightCyan);
    run.console.WriteLine(problem);
    run.console.SetColour(driver::kCyan);
    run.settings.ListsEnabled = false;
  }
}

void ReportDisplaySettings(driver::RunContext& run) {
  const Settings& settings = run.settings;
  driver::Console& console = run.console;
  if (settings.ListsEnabled) {
    console.WriteLine("ANS/ASC files will be written.");
    console.WriteLine({"Files: ", settings.AnsiListName, ", ", settings.AsciiListName});
    if (settings.HeaderGiven) {
      console.WriteLine("Headerline defined");
    }
    if (settings.FooterGiven) {
      console.WriteLine("Footerline defined");
    }
  }
  if (settings.ListMailOnly) {
    console.WriteLine("Mail only systems will be listed");
  }
  if (settings.ListNonCm) {
    console.WriteLine("NonCm systems will be listed");
  }
}

}  // namespace

void ApplyConfigLine(Settings& settings, std::string_view line) {
  line = line.substr(0, kConfigLineWidth);
  for (const Keyword& keyword : kKeywords) {
    std::size_t length = keyword.word.size();
    if (line.size() < length || UpperCaseString(line.substr(0, length)) != keyword.word) {
      continue;
    }
    // The character right after the keyword separates it from the value and
    // is dropped, whatever it is.
    std::string_view value = line.size() > length + 1 ? line.substr(length + 1) : std::string_view();
    keyword.apply(settings, value);
  }
}

void ReadConfigFile(driver::RunContext& run) {
  driver::Console& console = run.console;
  platform::TextReader file(run.host.disk, kConfigBufferSize);
  if (!file.Open(kConfigFileName).ok()) {
    driver::AbortNoConfigFile(console);
  }
  console.WriteLine("Checking configfile");
  while (!driver::ValueOrStop(console, file.AtEnd())) {
    ApplyConfigLine(run.settings, driver::ValueOrStop(console, file.ReadLine()));
  }

  // The nodelist is located with the configuration file still open; a stop
  // in there leaves its closing to the end of the run.
  nodelist::LocateNodelist(run);
  ReportDisplaySettings(run);
  driver::StopOnError(console, file.Close());

  if (run.settings.ListsEnabled) {
    CreateDisplayList(run, run.state.AnsiList, run.settings.AnsiListName, "Problem creating ANSI files");
    CreateDisplayList(run, run.state.AsciiList, run.settings.AsciiListName, "Problem creating ASCII files");
  }
}

}  // namespace config
