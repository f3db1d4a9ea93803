#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program_test_support.h"
#include "shared/list_record.h"

namespace viewer::testing_support {

// The temporary directories and file helpers of the program's own tests.
using ::testing_support::ReadFile;
using ::testing_support::TempDir;
using ::testing_support::WriteFile;

// The texts of one list record; `fill` goes into every byte they leave.
struct RecordText {
  std::string_view name;
  std::string_view sysop;
  std::string_view phone;
  std::uint16_t baud = 0;
  std::string_view hours;
  std::string_view address;
  std::string_view comment;
};
shared::BbsListRecord MakeRecord(const RecordText& text, unsigned char fill = 0);
// The records one after the other, as a list file holds them.
std::string ListBytes(const std::vector<shared::BbsListRecord>& records);

// What a run of a program left behind.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Where a program's standard output goes.
enum class StandardOutput {
  kPipe,      // as in "bbslist FILE | less"
  kTerminal,  // a pseudo-terminal that passes the bytes as written
};

// Runs `program` with `arguments` in `directory`, with an empty standard
// input and only `environment` ("NAME=value" entries) in its environment,
// and collects its two output streams.
Outcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory, const std::vector<std::string>& environment = {},
                   StandardOutput output = StandardOutput::kPipe);

}  // namespace viewer::testing_support
