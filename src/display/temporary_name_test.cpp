/*
 * Checks the temporary name as a pure string mapping, so no disk is needed and each case is just a
 * list name and its expected result.
 */
#include "display/temporary_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace display {
namespace {

TEST(TemporaryNameOf, BesideTheListUnderAnExtensionOfDollarAndItsFirstTwoCharacters) {
  struct Case {
    std::string list;
    std::string temporary;
  };
  // The extension starts at the first dot of the file's own name: "a.b.c" has "b.c", cut to "b.",
  // hence "a.$b.".
  const std::vector<Case> cases = {
      {"varn.ans", "varn.$an"},
      {"varn.asc", "varn.$as"},
      {"VARN.ANS", "VARN.$AN"},
      {"lists\\nodes.ans", "lists\\nodes.$an"},
      {"c:\\bbs\\disp\\varn.asc", "c:\\bbs\\disp\\varn.$as"},
      {"/srv/bbs/varn.ans", "/srv/bbs/varn.$an"},
      {"nodes", "nodes.$$$"},
      {"my.dir\\nodes", "my.dir\\nodes.$$$"},
      {"list.a", "list.$a"},
      {"list.", "list.$"},
      {"a.b.c", "a.$b."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(TemporaryNameOf(c.list), c.temporary);
  }
}

// The two default lists share their name and differ in the extension: their
// temporaries must differ too.
TEST(TemporaryNameOf, TheDefaultListsGetTwoNames) {
  EXPECT_NE(TemporaryNameOf("varn.ans"), TemporaryNameOf("varn.asc"));
  // Were the two names equal, writing the new list would overwrite the old one.
  EXPECT_NE(TemporaryNameOf("varn.ans"), "varn.ans");
}

}  // namespace
}  // namespace display
