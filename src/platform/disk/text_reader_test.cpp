#include "platform/disk/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

// How the lines are taken: copied, or as views into the reader.
enum class Taking { kCopies, kViews };

// Every line of the text, read the way the program reads a text file: lines
// until the reader reports the end.
std::vector<std::string> ReadAllLines(TextReader& reader, Taking taking = Taking::kCopies) {
  std::vector<std::string> lines;
  while (true) {
    auto at_end = reader.AtEnd();
    EXPECT_TRUE(at_end.ok()) << "error " << at_end.error();
    if (!at_end.ok() || *at_end) {
      break;
    }
    if (taking == Taking::kViews) {
      auto view = reader.ReadLineView();
      EXPECT_TRUE(view.ok()) << "error " << view.error();
      if (!view.ok()) {
        break;
      }
      lines.emplace_back(*view);
    } else {
      auto copy = reader.ReadLine();
      EXPECT_TRUE(copy.ok()) << "error " << copy.error();
      if (!copy.ok()) {
        break;
      }
      lines.push_back(*copy);
    }
    if (lines.size() > 10000) {
      ADD_FAILURE() << "the reader never reaches the end";
      break;
    }
  }
  return lines;
}

std::vector<std::string> LinesOf(const std::string& content, std::size_t buffer_size,
                                 Taking taking = Taking::kCopies) {
  MemoryDisk disk;
  disk.AddFile("text.txt", content);
  TextReader reader(disk, buffer_size);
  EXPECT_TRUE(reader.Open("text.txt").ok());
  return ReadAllLines(reader, taking);
}

struct LineCase {
  std::string name;
  std::string content;
  std::vector<std::string> lines;
};

const std::string kLong300(300, 'x');
const std::string k255(255, 'x');

std::vector<LineCase> LineCases() {
  return {
      {"CR LF ends each line", "one\r\ntwo\r\n", {"one", "two"}},
      {"a CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"an LF alone ends a line", "one\ntwo\n", {"one", "two"}},
      {"all three mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"CR CR is two lines", "a\r\rb\r\n", {"a", "", "b"}},
      {"LF LF is an empty line", "a\n\nb\n", {"a", "", "b"}},
      {"CR takes only one LF along", "a\r\n\nb\r\n", {"a", "", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"the last line needs no line end", "a\r\nlast", {"a", "last"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"an empty file has no line", "", {}},
      {"Ctrl-Z ends the text mid-line",
       std::string("a\r\nb\x1a"
                   "c\r\nd\r\n"),
       {"a", "b"}},
      {"Ctrl-Z at the start of a line",
       std::string("a\r\n\x1a"
                   "b\r\n"),
       {"a"}},
      {"Ctrl-Z right after CR stops the LF being read", std::string("a\r\x1a\nb"), {"a"}},
      {"Ctrl-Z first",
       std::string("\x1a"
                   "a\r\n"),
       {}},
      {"other control bytes and the upper half are kept",
       std::string("a\0b\x1b\xc4\xff\r\n", 8),
       {std::string("a\0b\x1b\xc4\xff", 6)}},
      {"255 characters fit", k255 + "\r\nnext", {k255, "next"}},
      {"a longer line keeps its first 255", kLong300 + "\r\nnext\r\n", {k255, "next"}},
      {"256 characters lose the last", k255 + "y\r\nnext", {k255, "next"}},
      {"the line end after a long line takes its LF", kLong300 + "\r\n\r\nnext", {k255, "", "next"}},
      {"a long line ended by the physical end", kLong300, {k255}},
      {"Ctrl-Z in the skipped part of a long line ends the text",
       kLong300 + "\x1a"
                  "more\r\n",
       {k255}},
      {"an LF in the skipped part of a long line ends it", kLong300 + "\n\nnext", {k255, "", "next"}},
      {"a long line ended by an LF", kLong300 + "\nnext\n", {k255, "next"}},
  };
}

TEST(TextReaderLines, LineConventionForEveryBufferSize) {
  testing_support::TempDir temp;
  for (const LineCase& test : LineCases()) {
    for (std::size_t buffer_size : {1u, 2u, 3u, 7u, 256u, 4096u}) {
      SCOPED_TRACE(test.name + ", buffer of " + std::to_string(buffer_size));
      EXPECT_EQ(LinesOf(test.content, buffer_size), test.lines);
      EXPECT_EQ(LinesOf(test.content, buffer_size, Taking::kViews), test.lines);
    }
  }
}

// The lines that a search for lines beginning with one of `firsts` meets:
// each as "NUMBER:LINE", the number counted from 1 over every line of the
// text. `skip` passes over the others with SkipLinesNotBeginningWith; without
// it, every line is read and tested, as the search did before.
enum class Passing { kReadEachLine, kSkip };
std::vector<std::string> LinesBeginningWith(const std::string& content, std::size_t buffer_size,
                                            const LineFirstBytes& firsts, Passing passing,
                                            LineSkip skip = ChosenLineSkip()) {
  MemoryDisk disk;
  disk.AddFile("text.txt", content);
  TextReader reader(disk, buffer_size, skip);
  EXPECT_TRUE(reader.Open("text.txt").ok());
  std::vector<std::string> met;
  std::size_t number = 0;
  while (met.size() < 10000) {
    if (passing == Passing::kSkip) {
      auto passed = reader.SkipLinesNotBeginningWith(firsts);
      EXPECT_TRUE(passed.ok()) << "error " << passed.error();
      if (!passed.ok()) {
        break;
      }
      number += *passed;
    }
    auto at_end = reader.AtEnd();
    EXPECT_TRUE(at_end.ok());
    if (!at_end.ok() || *at_end) {
      break;
    }
    auto line = reader.ReadLineView();
    EXPECT_TRUE(line.ok());
    if (!line.ok()) {
      break;
    }
    ++number;
    if (!line.value().empty() && IsLineFirstByte(line.value().front(), firsts)) {
      met.push_back(std::to_string(number) + ":" + std::string(*line));
    }
  }
  return met;
}

// Passing over lines finds the same lines with the same numbers as reading
// each: for every line rule of the reader (long lines, Ctrl-Z, CR LF split
// by the buffer's end), and for random texts, through buffers from one byte
// on, with each search this processor runs (portable, SSE2, AVX2).
TEST(TextReaderLines, SkippingFindsTheLinesThatReadingEachFinds) {
  testing_support::TempDir temp;
  std::vector<std::string> contents;
  for (const LineCase& test : LineCases()) {
    contents.push_back(test.content);
    contents.push_back("Host,1\r\n" + test.content + "\rHost,2\nZone,3");
  }
  std::mt19937 random(1224);
  const std::string alphabet = "\r\n\r\nHZHz,x \x1A";
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 400, 'x');
    for (char& c : text) {
      c = random() % 9 == 0 ? alphabet[random() % 4] : alphabet[4 + random() % (alphabet.size() - 5)];
    }
    if (round % 10 == 0) {
      text[random() % std::max<std::size_t>(text.size(), 1)] = '\x1A';
    }
    contents.push_back(text);
  }
  contents.push_back(kLong300 + "H\r\nZ" + kLong300 + "\n" + std::string(5000, '\n') + "Hx");
  const LineFirstBytes firsts = {'H', 'Z', 'Z'};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    for (std::size_t buffer_size : {1u, 2u, 3u, 16u, 17u, 31u, 32u, 33u, 64u, 65u, 4096u}) {
      const std::vector<std::string> read_each =
          LinesBeginningWith(contents[i], buffer_size, firsts, Passing::kReadEachLine);
      for (LineSkip skip : AvailableLineSkips()) {
        SCOPED_TRACE("text " + std::to_string(i) + ", buffer of " + std::to_string(buffer_size) +
                     ", search " + std::to_string(static_cast<int>(skip)));
        ASSERT_EQ(LinesBeginningWith(contents[i], buffer_size, firsts, Passing::kSkip, skip), read_each);
      }
    }
  }
}

// A read that fails while lines are passed over comes out of the skip, not
// as an early end; and a closed reader answers as for every other read.
TEST(TextReaderErrors, AFailingReadSurfacesFromTheSkip) {
  testing_support::TempDir temp;
  constexpr ErrorNumber kReadFault = 30;
  std::string content;
  for (int i = 0; i < 40; ++i) {
    content += ",node,line\r\n";
  }
  content += "Host,512\r\n";
  for (std::uint64_t failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE("read operation " + std::to_string(failing));
    MemoryDisk disk;
    disk.AddFile("text.txt", content);
    FaultInjectingDisk faulty(disk);
    faulty.FailAt(failing + 1, kReadFault);  // the open is the first operation
    TextReader reader(faulty, 64);
    ASSERT_TRUE(reader.Open("text.txt").ok());
    auto passed = reader.SkipLinesNotBeginningWith({'H', 'H', 'H'});
    ASSERT_FALSE(passed.ok());
    EXPECT_EQ(passed.error(), kReadFault);
  }
  MemoryDisk disk;
  TextReader closed(disk, 16);
  EXPECT_EQ(closed.SkipLinesNotBeginningWith({'H', 'H', 'H'}).error(), kFileNotOpen);
}

TEST(TextReaderLines, EndOfTextStaysEnded) {
  testing_support::TempDir temp;
  struct EndCase {
    std::string name;
    std::string content;
  };
  const std::vector<EndCase> cases = {
      {"physical end", "a\r\n"},
      {"Ctrl-Z", std::string("a\r\n\x1a"
                             "b\r\n")},
      {"Ctrl-Z after CR", std::string("a\r\x1a\n")},
  };
  for (const EndCase& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryDisk disk;
    disk.AddFile("text.txt", test.content);
    TextReader reader(disk, 2);
    ASSERT_TRUE(reader.Open("text.txt").ok());
    auto first = reader.ReadLine();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, "a");
    for (int again = 0; again < 3; ++again) {
      auto at_end = reader.AtEnd();
      ASSERT_TRUE(at_end.ok());
      EXPECT_TRUE(*at_end);
      // Reading on at the end gives an empty line, nothing behind a Ctrl-Z.
      auto line = reader.ReadLine();
      ASSERT_TRUE(line.ok());
      EXPECT_EQ(*line, "");
    }
    EXPECT_TRUE(reader.Close().ok());
  }
}

// The text ends at the Ctrl-Z, so the reader asks the disk for nothing after
// the block that holds it, however much follows.
TEST(TextReaderLines, NothingIsReadAfterTheBlockWithTheCtrlZ) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("text.txt", std::string("ab\r\ncd\r\n\x1a") + std::string(1000, 'x') + "\r\n");
  FaultInjectingDisk counting(disk);
  TextReader reader(counting, 4);
  ASSERT_TRUE(reader.Open("text.txt").ok());
  EXPECT_EQ(ReadAllLines(reader, Taking::kViews), (std::vector<std::string>{"ab", "cd"}));
  std::size_t reads = 0;
  for (const auto& operation : counting.operations()) {
    reads += operation.kind == "read" ? 1 : 0;
  }
  EXPECT_EQ(reads, 3u);  // "ab\r\n", "cd\r\n", the block that begins with the Ctrl-Z
}

TEST(TextReaderLines, EmptyPathReadsTheStandardInput) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.SetStandardInput("from\r\nstdin");
  TextReader reader(disk, 3);
  ASSERT_TRUE(reader.Open("").ok());
  EXPECT_EQ(ReadAllLines(reader), (std::vector<std::string>{"from", "stdin"}));
  EXPECT_TRUE(reader.Close().ok());
  EXPECT_TRUE(disk.files_read().empty());
}

TEST(TextReaderLines, OpeningAgainStartsAfreshOnTheNewFile) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("first.txt", std::string("one\r\ntwo\r\n\x1a"));
  disk.AddFile("second.txt", "three\r\nfour");
  TextReader reader(disk, 4);
  ASSERT_TRUE(reader.Open("first.txt").ok());
  ASSERT_TRUE(reader.ReadLine().ok());
  ASSERT_TRUE(reader.Open("second.txt").ok());
  EXPECT_EQ(ReadAllLines(reader), (std::vector<std::string>{"three", "four"}));
  EXPECT_EQ(disk.open_count(), 1u);
}

TEST(TextReaderErrors, ClosedReaderAnswers103) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("text.txt", "a\r\n");
  struct State {
    std::string name;
    void (*prepare)(TextReader&);
  };
  const std::vector<State> states = {
      {"never opened", [](TextReader&) {}},
      {"after a failed open",
       [](TextReader& reader) { EXPECT_EQ(reader.Open("missing.txt").error(), kFileNotFound); }},
      {"after close",
       [](TextReader& reader) {
         ASSERT_TRUE(reader.Open("text.txt").ok());
         ASSERT_TRUE(reader.Close().ok());
       }},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    TextReader reader(disk, 16);
    state.prepare(reader);
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(reader.AtEnd().error(), kFileNotOpen);
    EXPECT_EQ(reader.ReadLine().error(), kFileNotOpen);
    EXPECT_EQ(reader.ReadLineView().error(), kFileNotOpen);
    EXPECT_EQ(reader.Close().error(), kFileNotOpen);
  }
  EXPECT_EQ(disk.open_count(), 0u);
}

// Each read of the disk in turn fails; the error must come out of the reader
// before the text is complete, never pass as an early end.
TEST(TextReaderErrors, EveryFailingReadSurfaces) {
  testing_support::TempDir temp;
  const std::string content = "alpha\r\nbeta\r\ngamma\r\n";
  constexpr std::size_t kBufferSize = 4;
  constexpr ErrorNumber kReadFault = 30;

  MemoryDisk clean_disk;
  clean_disk.AddFile("text.txt", content);
  FaultInjectingDisk counting(clean_disk);
  {
    TextReader reader(counting, kBufferSize);
    ASSERT_TRUE(reader.Open("text.txt").ok());
    ASSERT_EQ(ReadAllLines(reader), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  }
  std::vector<std::uint64_t> read_operations;
  for (std::size_t i = 0; i < counting.operations().size(); ++i) {
    if (counting.operations()[i].kind == "read") {
      read_operations.push_back(i + 1);
    }
  }
  ASSERT_GT(read_operations.size(), 3u);

  for (std::uint64_t failing : read_operations) {
    SCOPED_TRACE("read operation " + std::to_string(failing));
    MemoryDisk disk;
    disk.AddFile("text.txt", content);
    FaultInjectingDisk faulty(disk);
    faulty.FailAt(failing, kReadFault);
    TextReader reader(faulty, kBufferSize);
    ASSERT_TRUE(reader.Open("text.txt").ok());
    ErrorNumber error = kNoError;
    std::vector<std::string> lines;
    while (error == kNoError) {
      auto at_end = reader.AtEnd();
      if (!at_end.ok()) {
        error = at_end.error();
        break;
      }
      if (*at_end) {
        break;
      }
      auto line = reader.ReadLine();
      if (!line.ok()) {
        error = line.error();
        break;
      }
      lines.push_back(*line);
    }
    EXPECT_TRUE(faulty.fault_fired());
    EXPECT_EQ(error, kReadFault);
    const std::vector<std::string> expected = {"alpha", "beta", "gamma"};
    ASSERT_LE(lines.size(), expected.size());
    EXPECT_EQ(lines, std::vector<std::string>(expected.begin(), expected.begin() + lines.size()));
  }
}

// Hands out a text in pieces of at most `piece` bytes, as the member of an
// archive comes; the read numbered `failing_read` (from 1) fails.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string text, std::size_t piece, std::size_t failing_read = 0)
      : text_(std::move(text)), piece_(piece), failing_read_(failing_read) {}

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (++reads_ == failing_read_) {
      return Result<std::size_t>::Error(kFailure);
    }
    std::size_t n = std::min({buffer.size(), piece_, text_.size() - position_});
    std::memcpy(buffer.data(), text_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t reads() const { return reads_; }
  std::size_t position() const { return position_; }

  static constexpr ErrorNumber kFailure = 31;

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t failing_read_;
  std::size_t reads_ = 0;
  std::size_t position_ = 0;
};

// The bytes of a source are lines by the same rules as those of a file,
// however the source hands them out and whatever the buffer's size.
TEST(TextReaderSource, LinesAsFromAFile) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  for (const LineCase& test : LineCases()) {
    for (std::size_t buffer_size : {1u, 3u, 7u, 4096u}) {
      for (std::size_t piece : {1u, 5u, 4096u}) {
        SCOPED_TRACE(test.name + ", buffer of " + std::to_string(buffer_size) + ", pieces of " +
                     std::to_string(piece));
        for (Taking taking : {Taking::kCopies, Taking::kViews}) {
          PieceSource source(test.content, piece);
          TextReader reader(disk, buffer_size);
          reader.Open(source);
          EXPECT_TRUE(reader.is_open());
          EXPECT_EQ(ReadAllLines(reader, taking), test.lines);
        }
      }
    }
  }
}

// The source is its owner's: closing the reader, or opening it on a file,
// leaves it where it stands; opening a source closes the file opened before.
TEST(TextReaderSource, TheSourceStaysItsOwners) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("text.txt", "file\r\n");
  PieceSource source("one\r\ntwo\r\nthree\r\n", 5);
  TextReader reader(disk, 64);
  ASSERT_TRUE(reader.Open("text.txt").ok());
  ASSERT_EQ(disk.open_count(), 1u);
  reader.Open(source);
  EXPECT_EQ(disk.open_count(), 0u);
  auto line = reader.ReadLine();
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, "one");
  EXPECT_TRUE(reader.Close().ok());
  EXPECT_FALSE(reader.is_open());
  EXPECT_EQ(reader.ReadLine().error(), kFileNotOpen);
  EXPECT_EQ(reader.Close().error(), kFileNotOpen);
  // The source read on from where the reader left it.
  std::size_t taken = source.position();
  ASSERT_TRUE(reader.Open("text.txt").ok());
  EXPECT_EQ(ReadAllLines(reader), std::vector<std::string>{"file"});
  EXPECT_EQ(source.position(), taken);
}

// Each read of the source in turn fails: the error comes out of the reader
// after the lines before it, never as an early end of the text.
TEST(TextReaderSource, EveryFailingReadSurfaces) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  const std::string content = "alpha\r\nbeta\r\ngamma\r\n";
  const std::vector<std::string> expected = {"alpha", "beta", "gamma"};
  std::size_t clean_reads = 0;
  {
    PieceSource clean(content, 4);
    TextReader reader(disk, 4);
    reader.Open(clean);
    ASSERT_EQ(ReadAllLines(reader), expected);
    clean_reads = clean.reads();
  }
  ASSERT_GT(clean_reads, 3u);
  for (std::size_t failing = 1; failing <= clean_reads; ++failing) {
    SCOPED_TRACE("read " + std::to_string(failing));
    PieceSource source(content, 4, failing);
    TextReader reader(disk, 4);
    reader.Open(source);
    std::vector<std::string> lines;
    ErrorNumber error = kNoError;
    while (true) {
      auto at_end = reader.AtEnd();
      if (!at_end.ok() || *at_end) {
        error = at_end.error();
        break;
      }
      auto line = reader.ReadLine();
      if (!line.ok()) {
        error = line.error();
        break;
      }
      lines.push_back(*line);
    }
    EXPECT_EQ(error, PieceSource::kFailure);
    ASSERT_LE(lines.size(), expected.size());
    EXPECT_EQ(lines, std::vector<std::string>(expected.begin(), expected.begin() + lines.size()));
  }
}

}  // namespace
}  // namespace platform
