// The manual page of the configuration file, darudazo.cfg(5), has an entry
// for every keyword the program reads and for no other: a keyword added,
// renamed or dropped without its page fails here.

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "config/config_file.h"

namespace {

// The keywords of the entries under the page's KEYWORDS heading: the tag
// line after each .TP, such as `.BI NODELIST " name"` or `.B WHOLENET`.
std::set<std::string> DocumentedKeywords(std::istream& page) {
  static const std::regex kTag(R"(^\.BI? ([A-Z]+)( .*)?$)");
  std::set<std::string> keywords;
  bool in_keywords = false;
  bool after_tp = false;
  std::string line;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH ")) {
      in_keywords = line == ".SH KEYWORDS";
    } else if (in_keywords && after_tp) {
      std::smatch tag;
      if (std::regex_match(line, tag, kTag)) {
        keywords.insert(tag[1]);
      }
    }
    after_tp = line == ".TP";
  }
  return keywords;
}

TEST(ConfigManualPage, HasAnEntryForEveryKeywordAndNoOther) {
  std::ifstream page(DARUDAZO_SOURCE_DIR "/man/darudazo.cfg.5");
  ASSERT_TRUE(page) << "man/darudazo.cfg.5 cannot be read";
  std::set<std::string> read;
  for (std::string_view keyword : config::KeywordTable()) {
    read.emplace(keyword);
  }
  EXPECT_EQ(DocumentedKeywords(page), read);
}

}  // namespace
