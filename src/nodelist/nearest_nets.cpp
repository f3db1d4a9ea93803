#include "nodelist/nearest_nets.h"

namespace nodelist {

namespace {

// A net number as a number: every digit counts, leading zeros too, so
// "0512" is 512. Nothing for a text that is no decimal number, or for one
// too long for 64 bits.
std::optional<std::uint64_t> NumberOf(std::string_view text) {
  constexpr std::size_t kMostDigits = 18;
  std::size_t first = text.find_first_not_of('0');
  std::string_view significant = first == std::string_view::npos ? std::string_view() : text.substr(first);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
      significant.size() > kMostDigits) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char digit : significant) {
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  return value;
}

}  // namespace

NearestNets::NearestNets(std::string_view wanted) : wanted_(NumberOf(wanted)) {}

void NearestNets::Saw(std::string_view number) {
  if (!wanted_) {
    return;
  }
  std::optional<std::uint64_t> net = NumberOf(number);
  if (!net || *net == *wanted_) {
    return;
  }
  if (*net < *wanted_) {
    if (!below_ || *net > *below_) {
      below_ = net;
    }
  } else if (!above_ || *net < *above_) {
    above_ = net;
  }
}

std::string NearestNets::Text() const {
  if (below_ && above_) {
    return std::to_string(*below_) + " and " + std::to_string(*above_);
  }
  if (below_) {
    return std::to_string(*below_);
  }
  if (above_) {
    return std::to_string(*above_);
  }
  return {};
}

}  // namespace nodelist
