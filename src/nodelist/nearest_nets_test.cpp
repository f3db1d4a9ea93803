#include "nodelist/nearest_nets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodelist {
namespace {

TEST(NearestNets, TheNextNetBelowAndAboveTheWantedOne) {
  const struct {
    std::string wanted;
    std::vector<std::string> seen;  // in the order of the list
    std::string text;
  } cases[] = {
      {"999", {"512", "1001", "998", "1500", "100"}, "998 and 1001"},
      {"512", {"2448", "24", "5120"}, "24 and 2448"},
      {"999", {"100", "512"}, "512"},
      {"1", {"24", "2"}, "2"},
      {"512", {}, ""},
      // The wanted net itself, met where the search did not take it (a
      // net number of four characters without WHOLENET), is no neighbour.
      {"2448", {"2448", "2447"}, "2447"},
      // Leading zeros count for nothing, on either side.
      {"0512", {"0511", "513"}, "511 and 513"},
      // What is no net number is passed over.
      {"512", {"", "51a", " 511", "-1", "1234567890123456789", "510"}, "510"},
      // A MYNET that is no number has no neighbours.
      {"512 ", {"511", "513"}, ""},
      {"", {"511"}, ""},
      {"ORK 2401", {"2400"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.wanted + "\"");
    NearestNets nearest(c.wanted);
    for (const std::string& net : c.seen) {
      nearest.Saw(net);
    }
    EXPECT_EQ(nearest.Text(), c.text);
  }
}

}  // namespace
}  // namespace nodelist
