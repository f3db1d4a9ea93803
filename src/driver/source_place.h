#pragma once

namespace driver {

// A place in the program's source, taken where a call is written: the
// default argument SourcePlace::current() stands for the caller's file and
// line. It does the work of std::source_location, which clang 14 cannot
// provide with the GNU standard library.
class SourcePlace {
 public:
  static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return SourcePlace(file, line);
  }

  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr SourcePlace(const char* file, unsigned line) : file_(file), line_(line) {}

  const char* file_;
  unsigned line_;
};

}  // namespace driver
