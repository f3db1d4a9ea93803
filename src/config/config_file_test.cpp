/*
 * Checks which configuration lines change which settings, and what happens when the configuration
 * file is missing. Most tests are tables of LineCase: ExpectEffects applies the lines to default
 * settings through Applied, makes the change the case describes to a second set of defaults, and
 * compares the two with ExpectSameSettings. The last test runs ConfigFile::Read against a
 * MemoryRun and looks at the stop code and the terminal.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memory_run.h"

namespace config {
namespace {

using testing_support::MemoryRun;
using testing_support::StopCodeOf;

// Every field, so that a line that sets more than its own field shows up.
void ExpectSameSettings(const shared::Settings& actual, const shared::Settings& expected) {
  // EXPECT rather than ASSERT lets the comparison go on after a difference, so one run shows each
  // field that a wrong line has touched.
  EXPECT_EQ(actual.ansi_list_name, expected.ansi_list_name);
  EXPECT_EQ(actual.ascii_list_name, expected.ascii_list_name);
  EXPECT_EQ(actual.lists_enabled, expected.lists_enabled);
  EXPECT_EQ(actual.list_non_cm, expected.list_non_cm);
  EXPECT_EQ(actual.list_mail_only, expected.list_mail_only);
  EXPECT_EQ(actual.header_line, expected.header_line);
  EXPECT_EQ(actual.header_text, expected.header_text);
  EXPECT_EQ(actual.header_given, expected.header_given);
  EXPECT_EQ(actual.footer_line, expected.footer_line);
  EXPECT_EQ(actual.footer_given, expected.footer_given);
  EXPECT_EQ(actual.separator_line, expected.separator_line);
  EXPECT_EQ(actual.mail_only_text, expected.mail_only_text);
  EXPECT_EQ(actual.no_cm_text, expected.no_cm_text);
  EXPECT_EQ(actual.cm_text, expected.cm_text);
  EXPECT_EQ(actual.freq_text, expected.freq_text);
  EXPECT_EQ(actual.my_net, expected.my_net);
  EXPECT_EQ(actual.my_zip, expected.my_zip);
  EXPECT_EQ(actual.my_zone, expected.my_zone);
  EXPECT_EQ(actual.nodelist_name, expected.nodelist_name);
  EXPECT_EQ(actual.node_path, expected.node_path);
  EXPECT_EQ(actual.scan_mode, expected.scan_mode);
}

// The lines go into one settings object in the order given, so a later line meets what the earlier
// ones left behind. This is what lets a case test replaced values and repeated switches.
shared::Settings Applied(const std::vector<std::string>& lines) {
  shared::Settings settings = shared::DefaultSettings();
  for (const std::string& line : lines) {
    ApplyConfigLine(settings, line);
  }
  return settings;
}

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// One table row: the lines to apply in order, and the change they must make together. An effect
// that does nothing states that the lines are ignored.
struct LineCase {
  std::vector<std::string> lines;
  std::function<void(shared::Settings&)> effect;  // applied to the start values
};

void ExpectEffects(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    // The brackets make leading and trailing blanks visible in a failure message, where they often
    // are the point of the case.
    std::string trace;
    for (const std::string& line : c.lines) {
      trace += "[" + line + "]";
    }
    SCOPED_TRACE(trace);
    // Starting from fresh defaults means a case names just the fields that change; the others
    // compared must still hold their default.
    shared::Settings expected = shared::DefaultSettings();
    c.effect(expected);
    ExpectSameSettings(Applied(c.lines), expected);
  }
}

TEST(ApplyConfigLine, KeywordSeparatorAndValue) {
  const std::string x80(80, 'x');
  ExpectEffects({
      {{"nodelist NODELIST.???"}, [](shared::Settings& s) { s.nodelist_name = "NODELIST.???"; }},
      {{"NodeList=NODELIST.???"}, [](shared::Settings& s) { s.nodelist_name = "NODELIST.???"; }},
      {{"NODELIST  NODELIST.???"}, [](shared::Settings& s) { s.nodelist_name = " NODELIST.???"; }},
      {{"NODELISTNODELIST.???"}, [](shared::Settings& s) { s.nodelist_name = "ODELIST.???"; }},
      {{"NODELIST nodelist.txt  "}, [](shared::Settings& s) { s.nodelist_name = "nodelist.txt  "; }},
      {{"NODELIST"}, [](shared::Settings& s) { s.nodelist_name = ""; }},
      {{"NODELIST "}, [](shared::Settings& s) { s.nodelist_name = ""; }},
      {{"MYNETWORK 2401"}, [](shared::Settings& s) { s.my_net = "ORK 2401"; }},
      {{"MYNET\t2401"}, [](shared::Settings& s) { s.my_net = "2401"; }},
      {{"MYZONE"}, [](shared::Settings& s) { s.my_zone = ""; }},
      {{"myzone 21:"}, [](shared::Settings& s) { s.my_zone = "21:"; }},
      {{"MYZONE 1"}, [](shared::Settings& s) { s.my_zone = "1"; }},
      {{"MYZIP 49-6151-"}, [](shared::Settings& s) { s.my_zip = "49-6151-"; }},
      {{"ASCIIPATH lists\\Varn.Asc"}, [](shared::Settings& s) { s.ascii_list_name = "lists\\Varn.Asc"; }},
      {{"ANSIPATH "}, [](shared::Settings& s) { s.ansi_list_name = ""; }},
      {{"MOSTRING mail only"}, [](shared::Settings& s) { s.mail_only_text = "mail only"; }},
      {{"MO\xE1TRING mail only"}, [](shared::Settings& s) { s.mail_only_text = "mail only"; }},
      {{"FREQSTRING Freq!"}, [](shared::Settings& s) { s.freq_text = "Freq!"; }},
      {{"CMSTRING always"}, [](shared::Settings& s) { s.cm_text = "always"; }},
      {{"NOCMSTRING=nights"}, [](shared::Settings& s) { s.no_cm_text = "nights"; }},
      // Only 80 columns count: the value of MYNET ends with column 80.
      {{"MYNET " + x80}, [](shared::Settings& s) { s.my_net = std::string(74, 'x'); }},
  });
}

TEST(ApplyConfigLine, SwitchesIgnoreTheRestOfTheLine) {
  // A switch takes effect by its keyword alone, and its handler never looks at the value. "LISTMO
  // no" therefore turns the listing on, and "NOANSISTUFF=off" still disables the lists.
  // "WholeNetwork" counts as WHOLENET, with the rest of the word ignored.
  ExpectEffects({
      {{"LISTMO no"}, [](shared::Settings& s) { s.list_mail_only = true; }},
      {{"LISTMO"}, [](shared::Settings& s) { s.list_mail_only = true; }},
      {{"listnoncm off"}, [](shared::Settings& s) { s.list_non_cm = true; }},
      {{"NOANSISTUFF=off"}, [](shared::Settings& s) { s.lists_enabled = false; }},
      {{"NOANSISTUFF"}, [](shared::Settings& s) { s.lists_enabled = false; }},
      {{"WHOLENET"}, [](shared::Settings& s) { s.scan_mode = shared::ScanMode::kWholeNet; }},
      {{"wholenet=no"}, [](shared::Settings& s) { s.scan_mode = shared::ScanMode::kWholeNet; }},
      {{"WholeNetwork"}, [](shared::Settings& s) { s.scan_mode = shared::ScanMode::kWholeNet; }},
      {{"WHOLENET", "WHOLENET off"}, [](shared::Settings& s) { s.scan_mode = shared::ScanMode::kWholeNet; }},
      {{"UNPACK"}, [](shared::Settings& s) { s.unpack = true; }},
      {{"unpack=no"}, [](shared::Settings& s) { s.unpack = true; }},
      {{"NEWEST"}, [](shared::Settings& s) { s.newest = true; }},
      {{"Newest off", "NEWEST"}, [](shared::Settings& s) { s.newest = true; }},
      {{"UNPACK", "NEWEST"},
       [](shared::Settings& s) {
         s.unpack = true;
         s.newest = true;
       }},
  });
}

// A line is one keyword's line at most: were a keyword the beginning of
// another (or there twice), the longer one's lines would set both.
TEST(KeywordTable, NoKeywordBeginsWithAnother) {
  const std::vector<std::string_view> words = KeywordTable();
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Both orders of each pair are tried, because starts_with holds in one direction only.
    // Skipping i == j leaves out a word against itself, while the same word at two places in the
    // table would still fail.
    for (std::size_t j = 0; j < words.size(); ++j) {
      if (i != j) {
        EXPECT_FALSE(words[j].starts_with(words[i])) << words[j] << " begins with " << words[i];
      }
    }
  }
}

TEST(ApplyConfigLine, LinesThatAreNotKeywordLinesChangeNothing) {
  // A keyword must start in column 1 and be complete. A blank, a tab or a semicolon in front
  // shifts it out of place, and a blank inside it breaks the match. "NODELIS" is shorter than its
  // keyword and is passed over by the length test, while "MYZON 2" is long enough but has a blank
  // where MYZONE has its E.
  ExpectEffects({
      {{" NODELIST NODELIST.???"}, [](shared::Settings&) {}},
      {{"\tMYNET 2401"}, [](shared::Settings&) {}},
      {{"; MYNET 2401"}, [](shared::Settings&) {}},
      {{"MYZON 2"}, [](shared::Settings&) {}},
      {{"NODELIS"}, [](shared::Settings&) {}},
      {{"LISTM"}, [](shared::Settings&) {}},
      {{""}, [](shared::Settings&) {}},
      {{"HEADER LINE x"}, [](shared::Settings&) {}},
      {{"NOANSI"}, [](shared::Settings&) {}},
      {{"WHOLE NET"}, [](shared::Settings&) {}},
      {{"WHOLENE"}, [](shared::Settings&) {}},
      {{" WHOLENET"}, [](shared::Settings&) {}},
      {{"UNPAC"}, [](shared::Settings&) {}},
      {{"UN PACK"}, [](shared::Settings&) {}},
      {{" NEWEST"}, [](shared::Settings&) {}},
  });
}

TEST(ApplyConfigLine, NodePathEndsInOneBackslash) {
  // A backslash is added unless the value already ends in one, because the nodelist's name is put
  // directly behind the path. An empty value thus becomes a lone backslash. A forward slash or a
  // trailing blank does not count as an ending, so the backslash follows it.
  ExpectEffects({
      {{"NODEPATH C:\\NODES"}, [](shared::Settings& s) { s.node_path = "C:\\NODES\\"; }},
      {{"NODEPATH C:\\NODES\\"}, [](shared::Settings& s) { s.node_path = "C:\\NODES\\"; }},
      {{"NODEPATH"}, [](shared::Settings& s) { s.node_path = "\\"; }},
      {{"NODEPATH "}, [](shared::Settings& s) { s.node_path = "\\"; }},
      {{"NODEPATH C:\\NODES "}, [](shared::Settings& s) { s.node_path = "C:\\NODES \\"; }},
      {{"NODEPATH nodes/"}, [](shared::Settings& s) { s.node_path = "nodes/\\"; }},
  });
}

TEST(ApplyConfigLine, LaterLinesReplaceValuesButNeverClearSwitches) {
  // A value keyword overwrites what an earlier line stored, whereas a switch keyword can only set
  // its one state again. "NOANSISTUFF=no" after "NOANSISTUFF" therefore leaves the lists disabled,
  // and the ANSIPATH line between them still takes effect.
  ExpectEffects({
      {{"MYNET 2401", "MYNET 512"}, [](shared::Settings& s) { s.my_net = "512"; }},
      {{"NODEPATH a", "NODEPATH b\\"}, [](shared::Settings& s) { s.node_path = "b\\"; }},
      {{"NOANSISTUFF", "ANSIPATH x.ans", "NOANSISTUFF=no"},
       [](shared::Settings& s) {
         s.lists_enabled = false;
         s.ansi_list_name = "x.ans";
       }},
      {{"LISTMO", "LISTMO", "LISTNONCM", "LISTMO no"},
       [](shared::Settings& s) {
         s.list_mail_only = true;
         s.list_non_cm = true;
       }},
      {{"HEADERLINE Systems in our net", "HEADERLINE Press a key", "FOOTERLINE Systems in our net"},
       [](shared::Settings& s) {
         s.header_given = true;
         s.header_text = "Press a key";
         // "Press a key" has 11 characters: (70 - 11) / 2 gives 29 spaces, the half being dropped.
         // The first header leaves nothing behind in either the text or the line.
         s.header_line = std::string(29, ' ') + "Press a key";
         s.footer_given = true;
         // 18 characters give (70 - 18) / 2 = 26, less the one column a footer stands further
         // left.
         s.footer_line = std::string(25, ' ') + "Systems in our net";
       }},
  });
}

// The spaces in front of a header and of a footer, by the value's length.
TEST(ApplyConfigLine, HeaderAndFooterAreCentred) {
  struct Case {
    std::string value;
    std::size_t header_spaces;
    std::size_t footer_spaces;
  };
  // The header gets (70 - length) / 2 spaces, rounded down, and the footer one fewer but not below
  // 0. At 66 characters that is 2 and 1; at 67 the header's 1 leaves the footer none; at 69 the
  // header has none either, and the footer's count of -1 must be taken as no spaces. Trailing
  // blanks count towards the length, so "Trailing  " is 10 characters wide and gets 30.
  const Case cases[] = {
      {"Systems in our net", 26, 25}, {"Press a key", 29, 28},      {"", 35, 34},
      {"Trailing  ", 30, 29},         {std::string(66, 'h'), 2, 1}, {std::string(67, 'h'), 1, 0},
      {std::string(68, 'h'), 1, 0},   {std::string(69, 'h'), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.size());
    shared::Settings settings = Applied({"HEADERLINE " + c.value, "FOOTERLINE " + c.value});
    EXPECT_TRUE(settings.header_given);
    // The text is kept without the centring spaces, next to the line that has them.
    EXPECT_EQ(settings.header_text, c.value);
    EXPECT_EQ(settings.header_line, Spaces(c.header_spaces) + c.value);
    EXPECT_TRUE(settings.footer_given);
    EXPECT_EQ(settings.footer_line, Spaces(c.footer_spaces) + c.value);
  }
  // Past column 80 nothing counts, so the longest value is 69 characters.
  shared::Settings cut =
      Applied({"HEADERLINE " + std::string(69, 'h') + "tail", "FOOTERLINE " + std::string(75, 'f')});
  // "HEADERLINE " and "FOOTERLINE " take 11 columns each, so 80 - 11 = 69 characters of value
  // remain. The word "tail" and the last six of the 75 f's are cut off before centring.
  EXPECT_EQ(cut.header_line, std::string(69, 'h'));
  EXPECT_EQ(cut.header_text, std::string(69, 'h'));
  EXPECT_EQ(cut.footer_line, std::string(69, 'f'));
}

// Read opens the file before it writes "Checking configfile", so a failed open must leave the
// abort message as the only line on the terminal.
TEST(ConfigFile, AMissingFileEndsTheRunBeforeAnythingElse) {
  MemoryRun memory;
  ConfigFile config_file(memory.host.disk, memory.console);
  // Read does not return here: it ends the run, and StopCodeOf gives the code it ended with, which
  // must be 1.
  EXPECT_EQ(StopCodeOf([&] { config_file.Read(memory.settings); }), 1);
  EXPECT_EQ(memory.terminal.Lines(),
            std::vector<std::string>{"Not found or unable to open: darudazo.cfg aborting"});
}

}  // namespace
}  // namespace config
