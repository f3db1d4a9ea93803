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
  EXPECT_EQ(actual.AnsiListName, expected.AnsiListName);
  EXPECT_EQ(actual.AsciiListName, expected.AsciiListName);
  EXPECT_EQ(actual.ListsEnabled, expected.ListsEnabled);
  EXPECT_EQ(actual.ListNonCm, expected.ListNonCm);
  EXPECT_EQ(actual.ListMailOnly, expected.ListMailOnly);
  EXPECT_EQ(actual.HeaderLine, expected.HeaderLine);
  EXPECT_EQ(actual.HeaderText, expected.HeaderText);
  EXPECT_EQ(actual.HeaderGiven, expected.HeaderGiven);
  EXPECT_EQ(actual.FooterLine, expected.FooterLine);
  EXPECT_EQ(actual.FooterGiven, expected.FooterGiven);
  EXPECT_EQ(actual.SeparatorLine, expected.SeparatorLine);
  EXPECT_EQ(actual.MailOnlyText, expected.MailOnlyText);
  EXPECT_EQ(actual.NoCmText, expected.NoCmText);
  EXPECT_EQ(actual.CmText, expected.CmText);
  EXPECT_EQ(actual.FreqText, expected.FreqText);
  EXPECT_EQ(actual.MyNet, expected.MyNet);
  EXPECT_EQ(actual.MyZip, expected.MyZip);
  EXPECT_EQ(actual.MyZone, expected.MyZone);
  EXPECT_EQ(actual.NodelistName, expected.NodelistName);
  EXPECT_EQ(actual.NodePath, expected.NodePath);
  EXPECT_EQ(actual.WholeNet, expected.WholeNet);
}

shared::Settings Applied(const std::vector<std::string>& lines) {
  shared::Settings settings = shared::DefaultSettings();
  for (const std::string& line : lines) {
    ApplyConfigLine(settings, line);
  }
  return settings;
}

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

struct LineCase {
  std::vector<std::string> lines;
  std::function<void(shared::Settings&)> effect;  // applied to the start values
};

void ExpectEffects(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    std::string trace;
    for (const std::string& line : c.lines) {
      trace += "[" + line + "]";
    }
    SCOPED_TRACE(trace);
    shared::Settings expected = shared::DefaultSettings();
    c.effect(expected);
    ExpectSameSettings(Applied(c.lines), expected);
  }
}

TEST(ApplyConfigLine, KeywordSeparatorAndValue) {
  const std::string x80(80, 'x');
  ExpectEffects({
      {{"nodelist NODELIST.???"}, [](shared::Settings& s) { s.NodelistName = "NODELIST.???"; }},
      {{"NodeList=NODELIST.???"}, [](shared::Settings& s) { s.NodelistName = "NODELIST.???"; }},
      {{"NODELIST  NODELIST.???"}, [](shared::Settings& s) { s.NodelistName = " NODELIST.???"; }},
      {{"NODELISTNODELIST.???"}, [](shared::Settings& s) { s.NodelistName = "ODELIST.???"; }},
      {{"NODELIST nodelist.txt  "}, [](shared::Settings& s) { s.NodelistName = "nodelist.txt  "; }},
      {{"NODELIST"}, [](shared::Settings& s) { s.NodelistName = ""; }},
      {{"NODELIST "}, [](shared::Settings& s) { s.NodelistName = ""; }},
      {{"MYNETWORK 2401"}, [](shared::Settings& s) { s.MyNet = "ORK 2401"; }},
      {{"MYNET\t2401"}, [](shared::Settings& s) { s.MyNet = "2401"; }},
      {{"MYZONE"}, [](shared::Settings& s) { s.MyZone = ""; }},
      {{"myzone 21:"}, [](shared::Settings& s) { s.MyZone = "21:"; }},
      {{"MYZONE 1"}, [](shared::Settings& s) { s.MyZone = "1"; }},
      {{"MYZIP 49-6151-"}, [](shared::Settings& s) { s.MyZip = "49-6151-"; }},
      {{"ASCIIPATH lists\\Varn.Asc"}, [](shared::Settings& s) { s.AsciiListName = "lists\\Varn.Asc"; }},
      {{"ANSIPATH "}, [](shared::Settings& s) { s.AnsiListName = ""; }},
      {{"MOSTRING mail only"}, [](shared::Settings& s) { s.MailOnlyText = "mail only"; }},
      {{"MO\xE1TRING mail only"}, [](shared::Settings& s) { s.MailOnlyText = "mail only"; }},
      {{"FREQSTRING Freq!"}, [](shared::Settings& s) { s.FreqText = "Freq!"; }},
      {{"CMSTRING always"}, [](shared::Settings& s) { s.CmText = "always"; }},
      {{"NOCMSTRING=nights"}, [](shared::Settings& s) { s.NoCmText = "nights"; }},
      // Only 80 columns count: the value of MYNET ends with column 80.
      {{"MYNET " + x80}, [](shared::Settings& s) { s.MyNet = std::string(74, 'x'); }},
  });
}

TEST(ApplyConfigLine, SwitchesIgnoreTheRestOfTheLine) {
  ExpectEffects({
      {{"LISTMO no"}, [](shared::Settings& s) { s.ListMailOnly = true; }},
      {{"LISTMO"}, [](shared::Settings& s) { s.ListMailOnly = true; }},
      {{"listnoncm off"}, [](shared::Settings& s) { s.ListNonCm = true; }},
      {{"NOANSISTUFF=off"}, [](shared::Settings& s) { s.ListsEnabled = false; }},
      {{"NOANSISTUFF"}, [](shared::Settings& s) { s.ListsEnabled = false; }},
      {{"WHOLENET"}, [](shared::Settings& s) { s.WholeNet = true; }},
      {{"wholenet=no"}, [](shared::Settings& s) { s.WholeNet = true; }},
      {{"WholeNetwork"}, [](shared::Settings& s) { s.WholeNet = true; }},
      {{"WHOLENET", "WHOLENET off"}, [](shared::Settings& s) { s.WholeNet = true; }},
  });
}

// A line is one keyword's line at most: were a keyword the beginning of
// another (or there twice), the longer one's lines would set both.
TEST(KeywordTable, NoKeywordBeginsWithAnother) {
  const std::vector<std::string_view> words = KeywordTable();
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t j = 0; j < words.size(); ++j) {
      if (i != j) {
        EXPECT_FALSE(words[j].starts_with(words[i])) << words[j] << " begins with " << words[i];
      }
    }
  }
}

TEST(ApplyConfigLine, LinesThatAreNotKeywordLinesChangeNothing) {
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
  });
}

TEST(ApplyConfigLine, NodePathEndsInOneBackslash) {
  ExpectEffects({
      {{"NODEPATH C:\\NODES"}, [](shared::Settings& s) { s.NodePath = "C:\\NODES\\"; }},
      {{"NODEPATH C:\\NODES\\"}, [](shared::Settings& s) { s.NodePath = "C:\\NODES\\"; }},
      {{"NODEPATH"}, [](shared::Settings& s) { s.NodePath = "\\"; }},
      {{"NODEPATH "}, [](shared::Settings& s) { s.NodePath = "\\"; }},
      {{"NODEPATH C:\\NODES "}, [](shared::Settings& s) { s.NodePath = "C:\\NODES \\"; }},
      {{"NODEPATH nodes/"}, [](shared::Settings& s) { s.NodePath = "nodes/\\"; }},
  });
}

TEST(ApplyConfigLine, LaterLinesReplaceValuesButNeverClearSwitches) {
  ExpectEffects({
      {{"MYNET 2401", "MYNET 512"}, [](shared::Settings& s) { s.MyNet = "512"; }},
      {{"NODEPATH a", "NODEPATH b\\"}, [](shared::Settings& s) { s.NodePath = "b\\"; }},
      {{"NOANSISTUFF", "ANSIPATH x.ans", "NOANSISTUFF=no"},
       [](shared::Settings& s) {
         s.ListsEnabled = false;
         s.AnsiListName = "x.ans";
       }},
      {{"LISTMO", "LISTMO", "LISTNONCM", "LISTMO no"},
       [](shared::Settings& s) {
         s.ListMailOnly = true;
         s.ListNonCm = true;
       }},
      {{"HEADERLINE Systems in our net", "HEADERLINE Press a key", "FOOTERLINE Systems in our net"},
       [](shared::Settings& s) {
         s.HeaderGiven = true;
         s.HeaderText = "Press a key";
         s.HeaderLine = std::string(29, ' ') + "Press a key";
         s.FooterGiven = true;
         s.FooterLine = std::string(25, ' ') + "Systems in our net";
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
  const Case cases[] = {
      {"Systems in our net", 26, 25}, {"Press a key", 29, 28},      {"", 35, 34},
      {"Trailing  ", 30, 29},         {std::string(66, 'h'), 2, 1}, {std::string(67, 'h'), 1, 0},
      {std::string(68, 'h'), 1, 0},   {std::string(69, 'h'), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.size());
    shared::Settings settings = Applied({"HEADERLINE " + c.value, "FOOTERLINE " + c.value});
    EXPECT_TRUE(settings.HeaderGiven);
    EXPECT_EQ(settings.HeaderText, c.value);
    EXPECT_EQ(settings.HeaderLine, Spaces(c.header_spaces) + c.value);
    EXPECT_TRUE(settings.FooterGiven);
    EXPECT_EQ(settings.FooterLine, Spaces(c.footer_spaces) + c.value);
  }
  // Past column 80 nothing counts, so the longest value is 69 characters.
  shared::Settings cut =
      Applied({"HEADERLINE " + std::string(69, 'h') + "tail", "FOOTERLINE " + std::string(75, 'f')});
  EXPECT_EQ(cut.HeaderLine, std::string(69, 'h'));
  EXPECT_EQ(cut.HeaderText, std::string(69, 'h'));
  EXPECT_EQ(cut.FooterLine, std::string(69, 'f'));
}

TEST(ConfigFile, AMissingFileEndsTheRunBeforeAnythingElse) {
  MemoryRun memory;
  ConfigFile config_file(memory.host.disk, memory.console);
  EXPECT_EQ(StopCodeOf([&] { config_file.Read(memory.settings); }), 1);
  EXPECT_EQ(memory.terminal.Lines(),
            std::vector<std::string>{"Not found or unable to open: darudazo.cfg aborting"});
}

}  // namespace
}  // namespace config
