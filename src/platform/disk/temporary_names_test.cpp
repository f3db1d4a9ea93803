#include "platform/disk/temporary_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(TemporaryNamesOf, BesideTheFileUnderAnExtensionOfDollarAndItsFirstTwoCharacters) {
  struct Case {
    std::string file;
    std::string first;
    std::string second;  // when the first is taken
  };
  const std::vector<Case> cases = {
      {"varn.ans", "varn.$an", "varn.$a0"},
      {"varn.asc", "varn.$as", "varn.$a0"},
      {"VARN.ANS", "VARN.$AN", "VARN.$A0"},
      {"lists\\nodes.ans", "lists\\nodes.$an", "lists\\nodes.$a0"},
      {"c:\\bbs\\disp\\varn.asc", "c:\\bbs\\disp\\varn.$as", "c:\\bbs\\disp\\varn.$a0"},
      {"/srv/bbs/varn.ans", "/srv/bbs/varn.$an", "/srv/bbs/varn.$a0"},
      {"nodes", "nodes.$$$", "nodes.$$0"},
      {"my.dir\\nodes", "my.dir\\nodes.$$$", "my.dir\\nodes.$$0"},
      {"list.a", "list.$a", "list.$a0"},
      {"list.", "list.$", "list.$0"},
      {"a.b.c", "a.$b.", "a.$b0"},
      // A file named as its own first temporary is passed by the second.
      {"x.$$$", "x.$$$", "x.$$0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> names = TemporaryNamesOf(c.file);
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], c.first);
    EXPECT_EQ(names[1], c.second);
    EXPECT_EQ(names[10], c.second.substr(0, c.second.size() - 1) + "9");
  }
}

// The two default lists share their name and differ in the extension: their
// first temporaries must differ too, and none is the list's own name.
TEST(TemporaryNamesOf, TheDefaultListsGetTwoNames) {
  EXPECT_NE(TemporaryNamesOf("varn.ans")[0], TemporaryNamesOf("varn.asc")[0]);
  for (const std::string& name : TemporaryNamesOf("varn.ans")) {
    EXPECT_NE(name, "varn.ans");
  }
}

}  // namespace
}  // namespace platform
