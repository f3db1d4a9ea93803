// The program's scan against a plain one, on random lists and nodelists.
//
// The plain run takes every rule in its most literal form: the nodelist's
// lines taken byte by byte, the records counted one by one into the record
// buffer, and the duplicate test as a pass over the whole list from its
// first record for every node line. With WHOLENET it walks zones, regions
// and nets by their fields. The program does the same work through
// its buffers, views and phone index. Both runs must leave every byte alike:
// the list, both display lists, the console and the exit code.

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bbslist/bbs_list.h"
#include "bbslist/record_fill.h"
#include "config/config_file.h"
#include "config/data_files.h"
#include "display/display_lists.h"
#include "driver/banner.h"
#include "driver/run.h"
#include "nodelist/friday.h"
#include "nodelist/node_line.h"
#include "nodelist/node_source.h"
#include "nodelist/nodelist_location.h"
#include "platform/clock.h"
#include "platform/disk/record_file.h"
#include "platform/environment.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "program_test_support.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/stop.h"
#include "shared/list_record.h"

namespace {

constexpr char kListPath[] = "bbslist.bbs";
constexpr char kNodelistName[] = "NODELIST.TXT";
constexpr std::string_view kMyNet = "512";
constexpr std::string_view kMyZone = "2";
constexpr char kCtrlZ = 26;

// ---- The plain run ---------------------------------------------------------

// A text file's lines as the program's text-file rule has them, one byte
// at a time: a CR ends a line and takes one LF right after it along, an LF
// alone ends a line too, a Ctrl-Z or the physical end ends the text, a line
// keeps its first 255 characters.
class PlainLines {
 public:
  explicit PlainLines(std::string text) : text_(std::move(text)) {}

  bool AtEnd() const { return at_ >= text_.size() || text_[at_] == kCtrlZ; }

  std::string Next() {
    std::string line;
    while (!AtEnd()) {
      char c = text_[at_++];
      if (c == '\r') {
        if (at_ < text_.size() && text_[at_] == '\n') {
          ++at_;
        }
        break;
      }
      if (c == '\n') {
        break;
      }
      if (line.size() < 255) {
        line += c;
      }
    }
    return line;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// The whole content of a file on the disk, read through the Disk interface.
std::string ReadWhole(platform::Disk& disk, const std::string& path) {
  auto handle = disk.Open(path, platform::OpenMode::kRead);
  EXPECT_TRUE(handle.ok());
  std::string content;
  std::vector<std::byte> block(4096);
  while (handle.ok()) {
    auto n = disk.Read(*handle, block);
    EXPECT_TRUE(n.ok());
    if (!n.ok() || *n == 0) {
      break;
    }
    content.append(reinterpret_cast<const char*>(block.data()), *n);
  }
  if (handle.ok()) {
    (void)disk.Close(*handle);
  }
  return content;
}

// What the plain run keeps: the run's records, and its own view of the list.
struct PlainRun {
  explicit PlainRun(platform::Host& in) : host(in), console(in.terminal) {}

  platform::Host& host;
  run::Console console;
  shared::Settings settings;
  run::RunState state;
  // The list as the plain run counts it, and the one record buffer.
  std::int64_t count = 0;
  shared::BbsListRecord buffer{};

  run::FileAction ListAction() const {
    return run::FileAction{host.disk, state.list_path, "cannot read or write"};
  }
};

// The count of the list, record after record into the buffer.
void PlainCount(PlainRun& plain) {
  platform::RecordFile list(plain.host.disk, shared::kRecordSize);
  ASSERT_TRUE(list.Open(plain.state.list_path).ok());
  plain.count = 0;
  while (!*list.AtEnd()) {
    ++plain.count;
    ASSERT_TRUE(list.ReadNext(shared::AsWritableBytes(plain.buffer)).ok());
  }
  ASSERT_TRUE(list.Close().ok());
}

// The duplicate test as a pass over the whole list from record 0, each
// record read into the run's buffer; a phone field whose length byte exceeds
// the field equals no number.
bool PlainIsDuplicate(PlainRun& plain, std::string_view phone) {
  std::string_view stored = phone.substr(0, shared::kPhone.capacity);
  platform::RecordFile list(plain.host.disk, shared::kRecordSize);
  run::StopOnError(plain.console, list.Open(plain.state.list_path), plain.ListAction());
  shared::BbsListRecord& record = plain.buffer;
  while (!run::ValueOrStop(plain.console, list.AtEnd(), plain.ListAction())) {
    run::StopOnError(plain.console, list.ReadNext(shared::AsWritableBytes(record)), plain.ListAction());
    std::size_t length = record[shared::kPhone.offset];
    if (length == stored.size() &&
        std::memcmp(record.data() + shared::kPhone.offset + 1, stored.data(), length) == 0) {
      run::StopOnError(plain.console, list.Close(), plain.ListAction());
      return true;
    }
  }
  run::StopOnError(plain.console, list.Close(), plain.ListAction());
  return false;
}

// A new record built in the buffer, appended as the list's last record, and
// handed to the display lists.
void PlainAdd(PlainRun& plain, const shared::NodeEntry& node, display::DisplayLists& display_lists) {
  bbslist::FillRecord(node, plain.settings, plain.buffer);
  platform::RecordFile list(plain.host.disk, shared::kRecordSize);
  run::StopOnError(plain.console, list.Open(plain.state.list_path), plain.ListAction());
  run::StopOnError(plain.console, list.Seek(static_cast<std::uint64_t>(plain.count)), plain.ListAction());
  run::StopOnError(plain.console, list.Write(shared::AsBytes(plain.buffer)), plain.ListAction());
  run::StopOnError(plain.console, list.Close(), plain.ListAction());
  ++plain.count;
  display_lists.WriteEntry(plain.buffer, bbslist::ListingFlagsOf(node.flags_text));
}

// The line for a hub, private, held or down node, taken from its first four
// characters; empty for any other.
std::string PlainSkipLine(const std::string& line) {
  std::string head = line.substr(0, 4);
  if (head == "Hub,") {
    return "Administrative node (Hub), skipping    ";
  }
  if (head == "Pvt,") {
    return "Private node dedected, skipping        ";
  }
  if (head == "Hold") {
    return "Hold node found, skipping              ";
  }
  if (head == "Down") {
    return "Down node found, skipping              ";
  }
  return "";
}

// A node line split as the scan's field rule says, in the plainest way.
shared::NodeEntry PlainNode(const std::string& line, const PlainRun& plain) {
  shared::NodeEntry node;
  std::string rest = line.empty() ? "" : line.substr(1);
  auto next = [&rest] {
    std::size_t comma = rest.find(',');
    if (comma == std::string::npos) {
      return std::string();
    }
    std::string field = rest.substr(0, comma);
    rest.erase(0, comma + 1);
    return field;
  };
  node.node_number = next();
  node.node_address =
      (plain.settings.my_zone + ":" + plain.settings.my_net + "/" + node.node_number).substr(0, 255);
  node.system_name = next();
  next();
  node.sysop_name = next();
  node.phone_number = next();
  node.baud_rate = nodelist::ParseBaudRate(next());
  node.flags_text = rest;
  return node;
}

// True when the net was found.
bool PlainScan(PlainRun& plain, display::DisplayLists& display_lists) {
  PlainLines lines(ReadWhole(plain.host.disk, plain.state.nodelist_path));
  plain.console.WriteLine("Adding systems, this may take a few seconds");
  std::string host_line = "Host," + plain.settings.my_net;
  bool found = false;
  while (!found && !lines.AtEnd()) {
    std::string line = lines.Next();
    if (line.substr(0, 6) == "Zone,1") {
      return false;
    }
    found = line.size() >= 8 && line.substr(0, 8) == host_line;
  }
  while (found && !lines.AtEnd()) {
    std::string line = lines.Next();
    if (line == ";") {
      return true;
    }
    if (line.empty() || line[0] == ';') {
      continue;
    }
    shared::NodeEntry node = PlainNode(line, plain);
    if (PlainIsDuplicate(plain, node.phone_number)) {
      plain.console.WriteLine("Duplicate entry, skipping");
      return true;
    }
    if (std::string skip_line = PlainSkipLine(line); !skip_line.empty()) {
      plain.console.WriteLine(skip_line);
    } else {
      PlainAdd(plain, node, display_lists);
    }
  }
  return found;
}

// The comma-separated field `index` (from 0) of a line; empty past its end.
std::string PlainField(const std::string& line, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    start = line.find(',', start);
    if (start == std::string::npos) {
      return "";
    }
    ++start;
  }
  return line.substr(start, line.find(',', start) - start);
}

// Two texts that are both numbers of digits alone, with the same value.
bool PlainSameNumber(std::string a, std::string b) {
  for (std::string* text : {&a, &b}) {
    if (text->empty() || text->find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    while (text->size() > 1 && text->front() == '0') {
      text->erase(0, 1);
    }
  }
  return a == b;
}

// True when the net was found.
bool PlainWholeNetScan(PlainRun& plain, display::DisplayLists& display_lists) {
  PlainLines lines(ReadWhole(plain.host.disk, plain.state.nodelist_path));
  plain.console.WriteLine("Adding systems, this may take a few seconds");
  bool seen_zone = false;
  bool in_own_zone = false;
  bool found = false;
  while (!found && !lines.AtEnd()) {
    std::string line = lines.Next();
    std::string keyword = line.substr(0, line.find(','));
    if (keyword == "Zone") {
      if (in_own_zone) {
        return false;
      }
      in_own_zone = PlainSameNumber(PlainField(line, 1), plain.settings.my_zone);
      seen_zone = true;
    } else if ((keyword == "Host" || keyword == "Region") && (in_own_zone || !seen_zone)) {
      found = PlainSameNumber(PlainField(line, 1), plain.settings.my_net);
    }
  }
  while (found && !lines.AtEnd()) {
    std::string line = lines.Next();
    std::string keyword = line.substr(0, line.find(','));
    if (keyword == "Zone" || keyword == "Region" || keyword == "Host") {
      return true;
    }
    if (line.starts_with(";") || line.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    shared::NodeEntry node = PlainNode(line, plain);
    if (std::string skip_line = PlainSkipLine(line); !skip_line.empty()) {
      plain.console.WriteLine(skip_line);
    } else if (node.phone_number.find_first_of("123456789") == std::string::npos) {
      plain.console.WriteLine("No phone number, skipping              ");
    } else if (PlainIsDuplicate(plain, node.phone_number)) {
      plain.console.WriteLine("Duplicate entry, skipping");
    } else {
      PlainAdd(plain, node, display_lists);
    }
  }
  return found;
}

// The program's run with the plain count and scan in place of its own.
int RunPlain(platform::Host& host) {
  PlainRun plain(host);
  config::ConfigFile config_file(host.disk, plain.console);
  // The program's own list takes the lock and counts; the plain run counts
  // again and must agree, then does its own appends.
  bbslist::BbsList list(host.disk, plain.console, plain.settings);
  display::DisplayLists display_lists(host.disk, plain.console, plain.settings);
  try {
    plain.console.ClearScreen();
    driver::ShowBanner(plain.console);
    nodelist::LastFridayDay(host.clock, plain.state);
    plain.settings = shared::DefaultSettings();
    config::CheckConfigFilePresent(host.disk, plain.console);
    config::FindDataDirectory(host.environment, plain.console, plain.state);
    list.OpenAndCount(plain.state.list_path, plain.state.data_dir);
    PlainCount(plain);
    EXPECT_EQ(list.RecordCount(), plain.count) << "the count";
    EXPECT_EQ(list.RecordBuffer(), plain.buffer) << "the buffer after the count";
    config::ReadBbsConfigThrough(host.disk, plain.console, plain.state.bbs_config_path);
    config_file.Read(plain.settings);
    nodelist::LocateNodelist(host.disk, plain.console, plain.settings, plain.state);
    display::ReportDisplaySettings(plain.console, plain.settings);
    config_file.Close();
    display_lists.Create({plain.state.list_path, plain.state.bbs_config_path, run::kConfigFileName,
                          plain.state.nodelist_path});
    const bool found = plain.settings.scan_mode == shared::ScanMode::kWholeNet
                           ? PlainWholeNetScan(plain, display_lists)
                           : PlainScan(plain, display_lists);
    if (plain.settings.lists_enabled) {
      display_lists.Finish();
      display_lists.PutInPlace();
    }
    driver::ShowRecordCount(plain.console, plain.count);
    driver::ShowFinished(plain.console);
    // A run that never found its net did not do its job.
    return found ? 0 : testing_support::kNetNotFoundExitCode;
  } catch (const run::Stop& stop) {
    return stop.exit_code();
  }
}

// ---- Random inputs ---------------------------------------------------------

class Inputs {
 public:
  explicit Inputs(std::uint32_t seed) : random_(seed) {}

  std::size_t Below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

  // A phone number of the list or the net: from a small alphabet, so that
  // numbers repeat, and sometimes longer than the 15 a record keeps.
  std::string Phone() {
    std::string phone = "49-";
    std::size_t digits = 1 + Below(Chance(10) ? 15 : 4);
    for (std::size_t i = 0; i < digits; ++i) {
      phone += "0123-"[Below(5)];
    }
    return phone;
  }

  std::string Name(std::size_t longest) {
    std::string name;
    std::size_t length = Below(longest + 1);
    for (std::size_t i = 0; i < length; ++i) {
      name += "Ab_c x\x84\xe1"[Below(8)];
    }
    return name;
  }

  // The list: random records, their every byte set, some with a damaged
  // phone length; some lists fill more than one of the list's read-ahead
  // blocks (189 records), a few end in a piece of a record.
  std::string List() {
    static constexpr std::size_t kSizes[] = {0, 1, 2, 3, 7, 30, 60, 188, 189, 190, 400};
    std::size_t records = kSizes[Below(std::size(kSizes))];
    std::string list;
    phones_.clear();
    for (std::size_t i = 0; i < records; ++i) {
      shared::BbsListRecord record;
      for (auto& byte : record) {
        byte = static_cast<unsigned char>(Below(256));
      }
      shared::SetField(record, shared::kName, Name(40));
      std::string phone = Phone();
      shared::SetField(record, shared::kPhone, phone);
      if (Chance(5)) {
        record[shared::kPhone.offset] = static_cast<unsigned char>(16 + Below(240));
      }
      phones_.push_back(phone.substr(0, shared::kPhone.capacity));
      list.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    if (Chance(3)) {
      list += std::string(1 + Below(shared::kRecordSize - 1), '\x41');
    }
    return list;
  }

  // What ends a line: mostly CR LF, sometimes a CR alone, a CR with an LF
  // that the next line then begins with, or an LF inside the line.
  std::string LineEnd() {
    switch (Below(12)) {
      case 0:
        return "\r";
      case 1:
        return "\r\n\n";
      case 2:
        return "\n\r\n";
      case 3:
        return "\r\r\n";
      default:
        return "\r\n";
    }
  }

  // A line before the net: comments, Zone, Region and Host lines of other
  // nets, long lines, lines with an LF where a Host line would begin.
  std::string SearchLine() {
    switch (Below(10)) {
      case 0:
        return ";S " + Name(30);
      case 1:
        return "Zone,2,Zone_2," + Name(10) + ",Coordinator,49-1,9600,CM";
      case 2:
        return "Region,24,Region_24,Bonn,Someone,49-2,9600,CM";
      case 3:
        return "Host,513,Net_513,Bonn,Someone,49-3,9600,CM";
      case 4:
        return ";" + std::string(250 + Below(300), 'x') + "\nHost,512,Hidden,In,A,Long,Line";
      case 5:
        return "\nHost,512,Not_At_The_Start";
      case 6:
        return "Host,51,Short";
      default:
        return "," + std::to_string(Below(900)) + ",Other_BBS," + Name(8) + ",Sysop," + Phone() + ",9600,CM";
    }
  }

  // A node line of the net, its phone new, listed (first, last, middle or
  // any record), or one added before in the net.
  std::string NodeLine(std::vector<std::string>& net_phones) {
    std::string phone;
    int roll = static_cast<int>(Below(100));
    if (roll < 4 && !phones_.empty()) {
      phone = phones_.front();
    } else if (roll < 8 && !phones_.empty()) {
      phone = phones_.back();
    } else if (roll < 11 && !phones_.empty()) {
      phone = phones_[phones_.size() / 2];
    } else if (roll < 13 && !phones_.empty()) {
      phone = phones_[Below(phones_.size())] + std::string(Chance(50) ? "789" : "");
    } else if (roll < 16 && !net_phones.empty()) {
      phone = net_phones[Below(net_phones.size())];
    } else {
      phone = "49-89-" + std::to_string(serial_++);
    }
    net_phones.push_back(phone);
    static constexpr std::string_view kKeywords[] = {"",    "",    "",     "",     "",   "",
                                                     "Hub", "Pvt", "Hold", "Down", "hub"};
    std::string flags = std::string(Chance(70) ? "CM," : "") + (Chance(20) ? "XA,V32B" : "MO,XR");
    if (Chance(5)) {
      flags += "," + std::string(300 + Below(900), 'F');
    }
    return std::string(kKeywords[Below(std::size(kKeywords))]) + "," + std::to_string(1 + Below(999)) + "," +
           Name(45) + ",Munich," + Name(38) + "," + phone + "," + (Chance(80) ? "9600" : " 2400") + "," +
           flags;
  }

  // A line end of today's lists: LF alone as often as CR LF, now and then a
  // CR alone, or an LF that then ends an empty line.
  std::string TodaysLineEnd() {
    switch (Below(10)) {
      case 0:
        return "\r";
      case 1:
        return "\n\n";
      case 2:
        return "\r\n\n";
      case 3:
      case 4:
      case 5:
        return "\r\n";
      default:
        return "\n";
    }
  }

  // A zone, region or net number: the operator's own now and then, or one
  // that only begins or ends like it.
  std::string Number(std::string_view own) {
    static constexpr std::string_view kOthers[] = {"5120", "51",   "1",    "10",   "2",
                                                   "24",   "2448", "0512", "512 ", ""};
    return Chance(25) ? std::string(own) : std::string(kOthers[Below(std::size(kOthers))]);
  }

  // A node line of today: a dial-up number, a placeholder, a phone from the
  // list, or a keyword line; or a comment, a blank line, a line of blanks.
  std::string TodaysNodeLine(std::vector<std::string>& net_phones) {
    switch (Below(14)) {
      case 0:
        return ";S " + Name(20);
      case 1:
        return Chance(50) ? "" : "  \t";
      case 2:
        return ",7,Internet_Only,Town,Op,-Unpublished-,300,CM,IBN";
      case 3:
        return ",8,Internet_Only,Town,Op,00-00-000000,300,CM,INA:example.net";
      case 4:
        return ";";
      default:
        return NodeLine(net_phones);
    }
  }

  // A list of today: zones, regions and nets in any order, the operator's
  // zone and net (2 and 512) among them, perhaps more than once or not at
  // all; `across_blocks` makes it long enough to cross the scan's buffer.
  std::string TodaysNodelist(bool across_blocks) {
    std::string text =
        ";A FidoNet Nodelist for Friday, December 18, 2026 -- Day number 352 : 04242" + TodaysLineEnd();
    std::vector<std::string> net_phones;
    std::size_t sections = 1 + Below(across_blocks ? 60 : 8);
    for (std::size_t i = 0; i < sections; ++i) {
      switch (Below(6)) {
        case 0:
          text += "Zone," + Number(kMyZone) + ",Zone,Somewhere,Coordinator,1-1,9600,CM" + TodaysLineEnd();
          break;
        case 1:
          text += "Region," + Number(kMyNet) + ",Region,Somewhere,Coordinator,1-2,9600,CM" + TodaysLineEnd();
          break;
        default:
          text += "Host," + Number(kMyNet) + ",Net,Somewhere,Coordinator,1-3,9600,CM" + TodaysLineEnd();
          break;
      }
      std::size_t nodes = Below(across_blocks ? 80 : 10);
      for (std::size_t j = 0; j < nodes; ++j) {
        std::string line = TodaysNodeLine(net_phones);
        if (across_blocks && Chance(30)) {
          line += "," + std::string(200 + Below(1200), 'L');
        }
        text += line + TodaysLineEnd();
      }
    }
    if (Chance(20)) {
      text += ",97,Cut_By_Ctrl_Z,X,Y,49-1" + std::string(1, kCtrlZ) + "9,9600,CM\n";
    }
    return text;
  }

  // Lines of filler that make the text exactly `length` bytes longer.
  void Fill(std::string& text, std::size_t length) {
    while (length > 600) {
      std::string line = ";" + std::string(200 + Below(300), 'f') + "\r\n";
      text += line;
      length -= line.size();
    }
    text += ";" + std::string(length - 3, 'g') + "\r\n";
  }

  // A nodelist: lines before the net, the net's Host line, its node lines,
  // and how it ends. With `across_blocks` the Host line, and later a node
  // line, straddle the edge of the scan's read buffer.
  std::string Nodelist(bool across_blocks) {
    std::string text;
    std::size_t before = Below(8);
    for (std::size_t i = 0; i < before; ++i) {
      text += SearchLine() + LineEnd();
    }
    if (Chance(3)) {
      text += "Zone,1,North_America" + LineEnd();
    }
    if (across_blocks) {
      std::size_t edge = nodelist::kNodelistBufferSize;
      std::size_t start = edge - Below(10);
      if (text.size() + 610 < start) {
        Fill(text, start - text.size());
      }
    }
    text += std::string(Chance(10) ? "Host,5120" : "Host,512") + ",Net_512,Munich,Host,49-89-1,9600,CM" +
            LineEnd();
    std::vector<std::string> net_phones;
    std::size_t nodes = Below(12);
    for (std::size_t i = 0; i < nodes; ++i) {
      text += NodeLine(net_phones) + LineEnd();
      if (Chance(5)) {
        text += ";S a comment in the net" + LineEnd();
      }
    }
    if (across_blocks) {
      // Long node lines up to a little before the second edge, then more
      // node lines, one of which straddles it.
      std::size_t edge = 2 * nodelist::kNodelistBufferSize - Below(300);
      while (text.size() < edge) {
        std::string line = NodeLine(net_phones);
        line += "," + std::string(std::min<std::size_t>(1500, edge - text.size()), 'L');
        text += line + "\r\n";
      }
      for (int i = 0; i < 4; ++i) {
        text += NodeLine(net_phones) + LineEnd();
      }
    }
    switch (Below(5)) {
      case 0:
        text += ";\r\n,99,Never_Read,X,Y,49-0,9600,CM\r\n";
        break;
      case 1:
        // More than a buffer's worth behind the Ctrl-Z, none of it text.
        text += std::string(1, kCtrlZ);
        while (text.size() % nodelist::kNodelistBufferSize < nodelist::kNodelistBufferSize - 200) {
          text += ",98,Behind_Ctrl_Z,X,Y,49-" + std::to_string(serial_++) + ",9600,CM\r\n";
        }
        text += std::string(400, 'z') + "\r\n,98,Behind_Ctrl_Z,X,Y,49-00,9600,CM\r\n";
        break;
      case 2:
        text += ",97,Cut_By_Ctrl_Z,X,Y,49-000" + std::string(1, kCtrlZ) + "9,9600,CM\r\n";
        break;
      case 3:
        text += ";";  // a last ";" without a line end
        break;
      default:
        break;  // the net runs to the physical end
    }
    return text;
  }

 private:
  std::mt19937 random_;
  std::vector<std::string> phones_;
  std::size_t serial_ = 100000;
};

// ---- The comparison --------------------------------------------------------

struct Files {
  std::string config_text;
  std::string list;
  std::string nodelist_text;
};

struct Outcome {
  int exit_code = 0;
  std::string console;
  std::string standard_output;
  std::optional<std::string> list, ansi, ascii;
};

std::optional<std::string> FileOn(const platform::MemoryDisk& disk, const std::string& path) {
  if (!disk.Exists(path)) {
    return std::nullopt;
  }
  return disk.Content(path);
}

Outcome RunOn(const Files& files, int (*program)(platform::Host&)) {
  platform::MemoryDisk disk;
  disk.AddFile("darudazo.cfg", files.config_text);
  disk.AddFile(kListPath, files.list);
  disk.AddFile("config.bbs", std::string(9711, '\0'));
  disk.AddFile(kNodelistName, files.nodelist_text);
  platform::MemoryTerminal terminal;
  platform::FixedClock clock(platform::Date{1993, 4, 14, 3});
  platform::MapEnvironment environment;
  platform::Host host{disk, terminal, clock, environment};
  Outcome outcome;
  outcome.exit_code = program(host);
  outcome.console = terminal.text();
  outcome.standard_output = terminal.standard_output();
  outcome.list = FileOn(disk, kListPath);
  outcome.ansi = FileOn(disk, "varn.ans");
  outcome.ascii = FileOn(disk, "varn.asc");
  return outcome;
}

// Where two byte strings first differ, for the failure message.
std::string FirstDifference(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) {
    return a ? "only the program's run left the file" : "only the plain run left the file";
  }
  auto [ia, ib] = std::mismatch(a->begin(), a->end(), b->begin(), b->end());
  return "sizes " + std::to_string(a->size()) + " and " + std::to_string(b->size()) +
         ", first difference at byte " + std::to_string(ia - a->begin());
}

void ExpectAlike(const Files& files, const std::string& label) {
  SCOPED_TRACE(label);
  Outcome fast = RunOn(files, driver::RunProgram);
  Outcome plain = RunOn(files, RunPlain);
  EXPECT_EQ(fast.exit_code, plain.exit_code);
  EXPECT_EQ(fast.console, plain.console);
  EXPECT_EQ(fast.standard_output, plain.standard_output);
  EXPECT_TRUE(fast.list == plain.list) << "bbslist.bbs: " << FirstDifference(fast.list, plain.list);
  EXPECT_TRUE(fast.ansi == plain.ansi) << "varn.ans: " << FirstDifference(fast.ansi, plain.ansi);
  EXPECT_TRUE(fast.ascii == plain.ascii) << "varn.asc: " << FirstDifference(fast.ascii, plain.ascii);
}

std::string Config(Inputs& inputs) {
  std::string text = "NODELIST " + std::string(kNodelistName) + "\r\nMYNET " + std::string(kMyNet) +
                     "\r\nMYZONE " + std::string(kMyZone) + "\r\n";
  if (inputs.Chance(30)) {
    text += "LISTNONCM\r\n";
  }
  if (inputs.Chance(30)) {
    text += "LISTMO\r\n";
  }
  return text;
}

// Configurations for the whole net, the zone and net as numbers of other
// spellings now and then.
std::string WholeNetConfig(Inputs& inputs) {
  std::string text = "NODELIST " + std::string(kNodelistName) + "\r\nWHOLENET\r\n";
  text += "MYNET " + std::string(inputs.Chance(10) ? "0512" : kMyNet) + "\r\n";
  if (!inputs.Chance(10)) {
    text += "MYZONE " + std::string(inputs.Chance(10) ? "02" : kMyZone) + "\r\n";
  }
  if (inputs.Chance(30)) {
    text += "LISTNONCM\r\n";
  }
  return text;
}

TEST(ScanDifferential, TodaysListsWithWholeNet) {
  Inputs inputs(20261225);
  for (int i = 0; i < 300; ++i) {
    std::string list = inputs.List();
    Files files{WholeNetConfig(inputs), list, inputs.TodaysNodelist(false)};
    ExpectAlike(files, "case " + std::to_string(i));
    if (HasFailure()) {
      break;
    }
  }
}

TEST(ScanDifferential, TodaysListsAcrossTheReadBuffersEdges) {
  Inputs inputs(20261226);
  for (int i = 0; i < 25; ++i) {
    std::string list = inputs.List();
    Files files{WholeNetConfig(inputs), list, inputs.TodaysNodelist(true)};
    ExpectAlike(files, "case " + std::to_string(i));
    if (HasFailure()) {
      break;
    }
  }
}

TEST(ScanDifferential, SmallListsAndNodelists) {
  Inputs inputs(20261223);
  for (int i = 0; i < 300; ++i) {
    Files files{Config(inputs), inputs.List(), inputs.Nodelist(false)};
    ExpectAlike(files, "case " + std::to_string(i));
    if (HasFailure()) {
      break;
    }
  }
}

TEST(ScanDifferential, LinesAcrossTheReadBuffersEdges) {
  Inputs inputs(20261224);
  for (int i = 0; i < 25; ++i) {
    Files files{Config(inputs), inputs.List(), inputs.Nodelist(true)};
    ExpectAlike(files, "case " + std::to_string(i));
    if (HasFailure()) {
      break;
    }
  }
}

}  // namespace
