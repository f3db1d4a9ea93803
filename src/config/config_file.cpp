#include "config/config_file.h"

#include <optional>
#include <string>

#include "config/keyword_slips.h"
#include "config/upper_case.h"
#include "run/run_state.h"
#include "run/stop.h"
#include "shared/counted_string.h"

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
  void (*apply)(shared::Settings& settings, std::string_view value);
};

// Every line is tried against the keywords in this order. No keyword begins
// with another, so at most one of them matches a line.
constexpr Keyword kKeywords[] = {
    {"NODELIST", [](shared::Settings& s, std::string_view v) { s.nodelist_name = shared::Counted(v); }},
    {"NODEPATH",
     [](shared::Settings& s, std::string_view v) {
       s.node_path = shared::Counted(v);
       // The nodelist's name is put right after the directory.
       if (s.node_path.empty() || s.node_path.back() != '\\') {
         s.node_path += '\\';
       }
     }},
    {"NOANSISTUFF", [](shared::Settings& s, std::string_view) { s.lists_enabled = false; }},
    {"ASCIIPATH", [](shared::Settings& s, std::string_view v) { s.ascii_list_name = shared::Counted(v); }},
    {"ANSIPATH", [](shared::Settings& s, std::string_view v) { s.ansi_list_name = shared::Counted(v); }},
    {"MYNET", [](shared::Settings& s, std::string_view v) { s.my_net = shared::Counted(v); }},
    {"MYZIP", [](shared::Settings& s, std::string_view v) { s.my_zip = shared::Counted(v); }},
    {"LISTMO", [](shared::Settings& s, std::string_view) { s.list_mail_only = true; }},
    {"MOSTRING", [](shared::Settings& s, std::string_view v) { s.mail_only_text = shared::Counted(v); }},
    {"LISTNONCM", [](shared::Settings& s, std::string_view) { s.list_non_cm = true; }},
    {"FREQSTRING", [](shared::Settings& s, std::string_view v) { s.freq_text = shared::Counted(v); }},
    {"HEADERLINE",
     [](shared::Settings& s, std::string_view v) {
       s.header_given = true;
       s.header_text = shared::Counted(v);
       s.header_line = shared::Counted(CentredHeader(v));
     }},
    {"FOOTERLINE",
     [](shared::Settings& s, std::string_view v) {
       s.footer_given = true;
       s.footer_line = shared::Counted(CentredFooter(v));
     }},
    {"CMSTRING", [](shared::Settings& s, std::string_view v) { s.cm_text = shared::Counted(v); }},
    {"NOCMSTRING", [](shared::Settings& s, std::string_view v) { s.no_cm_text = shared::Counted(v); }},
    {"MYZONE", [](shared::Settings& s, std::string_view v) { s.my_zone = shared::Counted(v); }},
    {"WHOLENET", [](shared::Settings& s, std::string_view) { s.scan_mode = shared::ScanMode::kWholeNet; }},
    {"UNPACK", [](shared::Settings& s, std::string_view) { s.unpack = true; }},
    {"NEWEST", [](shared::Settings& s, std::string_view) { s.newest = true; }},
};

}  // namespace

std::vector<std::string_view> KeywordTable() {
  std::vector<std::string_view> words;
  for (const Keyword& keyword : kKeywords) {
    words.push_back(keyword.word);
  }
  return words;
}

void ApplyConfigLine(shared::Settings& settings, std::string_view line) {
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

ConfigFile::ConfigFile(platform::Disk& disk, run::Console& console)
    : disk_(disk), console_(console), file_(disk, kConfigBufferSize) {}

void ConfigFile::Read(shared::Settings& settings) {
  platform::Status opened = file_.Open(run::kConfigFileName);
  if (!opened.ok()) {
    run::AbortNoConfigFile(
        console_, run::FileProblemLine({disk_, run::kConfigFileName, "cannot open for reading"}, opened) +
                      "; it opened a moment before: check what else writes or removes it");
  }
  console_.WriteLine("Checking configfile");
  const run::FileAction reading{disk_, run::kConfigFileName, "cannot read"};
  int line_number = 0;
  while (!run::ValueOrStop(console_, file_.AtEnd(), reading)) {
    const std::string line = run::ValueOrStop(console_, file_.ReadLine(), reading);
    ++line_number;
    ApplyConfigLine(settings, line);
    // A line meant for a keyword that is not read as its line is still
    // ignored, as it always was; the standard error says why.
    if (std::optional<KeywordSlip> slip = FindKeywordSlip(line)) {
      console_.Note(KeywordSlipNote(run::ShownFile(disk_, run::kConfigFileName), line_number, *slip));
    }
  }
}

void ConfigFile::Close() {
  run::StopOnError(console_, file_.Close(), run::FileAction{disk_, run::kConfigFileName, "cannot close"});
}

}  // namespace config
