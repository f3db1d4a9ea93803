#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nodelist {

// The net numbers of a zone next to the one a run looks for, below and
// above it: what a sysop who mistyped MYNET, or whose net has gone from the
// list, is shown beside the net that was not found.
class NearestNets {
 public:
  // `wanted` is MYNET; one that is no decimal number has no neighbours.
  explicit NearestNets(std::string_view wanted);

  // A net number met in the zone: kept when it is nearer to the wanted one
  // than those kept so far. Texts that are no decimal number, numbers of
  // more than 18 digits and the wanted number itself are passed over.
  void Saw(std::string_view number);

  // "498 and 513", "498" or "513" (no leading zeros), or empty when no
  // net number was met on either side.
  std::string Text() const;

 private:
  std::optional<std::uint64_t> wanted_;
  std::optional<std::uint64_t> below_;
  std::optional<std::uint64_t> above_;
};

}  // namespace nodelist
