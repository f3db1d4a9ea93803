/*
 * Takes an indented block out of a Markdown text and compares it with the lines a program showed.
 * BlockAfter gives the block without its indent, and BlockDifference walks both lists side by
 * side, returning a sentence on the first difference or an empty string. A missing marker yields
 * an empty block, which BlockDifference reports.
 */
#include "readme_blocks.h"

#include "program_test_support.h"

namespace testing_support {

namespace {

std::string WithoutTrailingBlanks(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

bool IsElision(std::string_view line) {
  const std::size_t text = line.find_first_not_of(' ');
  return text != std::string_view::npos && line.substr(text) == "...";
}

}  // namespace

std::vector<std::string> BlockAfter(std::string_view markdown, std::string_view marker) {
  const std::vector<std::string> lines = SplitLines(markdown);
  std::vector<std::string> block;
  std::size_t at = 0;
  // The marker must be the whole line; without a match, the loops below find nothing.
  while (at < lines.size() && lines[at] != marker) {
    ++at;
  }
  // The rest of the marker's paragraph comes before the block.
  ++at;
  while (at < lines.size() && !lines[at].empty() && !lines[at].starts_with("    ")) {
    ++at;
  }
  for (; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.empty()) {
      // Blank lines before the block are no part of it.
      if (!block.empty()) {
        block.push_back("");
      }
      continue;
    }
    if (!line.starts_with("    ")) {
      break;
    }
    // Only four blanks go, so deeper indentation stays.
    block.push_back(WithoutTrailingBlanks(line.substr(4)));
  }
  while (!block.empty() && block.back().empty()) {
    block.pop_back();
  }
  return block;
}

std::string BlockDifference(const std::vector<std::string>& block, const std::vector<std::string>& shown) {
  if (block.empty()) {
    return "the README has no such block";
  }
  std::size_t next = 0;
  bool skipping = false;
  for (std::size_t at = 0; at < block.size(); ++at) {
    const std::string& line = block[at];
    if (IsElision(line)) {
      skipping = true;
      continue;
    }
    // After "...", the first shown line equal to the next block line is taken, with no second try:
    // "...", "b", "c" against "a", "b", "x", "b", "c" fails at "x".
    while (skipping && next < shown.size() && WithoutTrailingBlanks(shown[next]) != line) {
      ++next;
    }
    skipping = false;
    if (next == shown.size()) {
      return "line " + std::to_string(at + 1) + " of the block, \"" + line + "\", is not shown";
    }
    if (WithoutTrailingBlanks(shown[next]) != line) {
      return "line " + std::to_string(at + 1) + " of the block is \"" + line + "\", the program shows \"" +
             WithoutTrailingBlanks(shown[next]) + "\"";
    }
    ++next;
  }
  if (next < shown.size()) {
    return "the program shows more after the block: \"" + shown[next] + "\"";
  }
  return "";
}

}  // namespace testing_support
