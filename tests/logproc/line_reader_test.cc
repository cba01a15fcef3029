/*
 * Checks that LineReader splits a byte stream into lines: line ends and zero bytes falling on
 * every block and read boundary, a byte-order mark at the start, over-long lines and a failing
 * read. Lines() drives one reader over an in-memory source and collects each line's text, so most
 * tests are tables of input and expected lines.
 */
#include "statslog/logproc/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logproc/logproc_test_util.h"

namespace tallowmere::logproc {
namespace {

using namespace std::string_literals;

// Reads every line of input through a reader with the given block size, per-read chunk size and
// line limit; when skipped is given, it receives the reader's count of skipped long lines once the
// stream has ended.
std::vector<std::string> Lines(const std::string& input, size_t block, size_t chunk, size_t maxLine = 1 << 20,
                               uint64_t* skipped = nullptr) {
  LineReader reader(testing::StringSource(input, chunk), block, maxLine);
  std::vector<std::string> lines;
  LogLine line;
  while (reader.Next(line)) {
    // raw always ends where text does, plus the line end.
    EXPECT_EQ(line.raw.substr(0, line.text.size()), line.text);
    lines.emplace_back(line.text);
  }
  if (skipped) *skipped = reader.skippedLongLines();
  return lines;
}

TEST(LineReaderTest, LineEndsAndBlockBoundaries) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const std::string longLine(5000, 'x');
  // Zero bytes vanish from the text wherever they fall, so input of nothing but zeros yields no
  // lines. A lone \r inside a line is kept as text, but a \r that ends the input counts as a line
  // end.
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\rb\n", {"a\rb"}},
      {longLine + "\r\nnext\r\n", {longLine, "next"}},
      {"a\0\0b\n\0\0\0\0\0\0\0\0\0\0c"s, {"ab", "c"}},
      {std::string(100, '\0'), {}},
  };
  // Small blocks and small reads put line ends on every boundary.
  for (const size_t block : {16, 64, 1 << 20}) {
    for (const size_t chunk : {1, 7, 1 << 20}) {
      for (const Case& c : cases) {
        EXPECT_EQ(Lines(c.input, block, chunk), c.lines) << "block " << block << " chunk " << chunk;
      }
    }
  }
}

TEST(LineReaderTest, ByteOrderMarkAtTheStartIsNoPartOfTheFirstLine) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {bom + "#Fields: a\r\nx\r\n", {"#Fields: a", "x"}},
      {bom, {}},
      {bom + "\n", {""}},
      {"x\n" + bom + "y\n", {"x", bom + "y"}},  // only at the start of the stream
      {"\xEF\xBBx\n", {"\xEF\xBBx"}},          // not a whole mark
      {"\xEF\xBB", {"\xEF\xBB"}},
      {bom + bom + "x", {bom + "x"}},               // one mark, once
  };
  // Chunks of one and two bytes split the three-byte mark across reads, so the reader must wait
  // for all of its bytes before it drops them.
  for (const size_t chunk : {1, 2, 1 << 20}) {
    for (const Case& c : cases) {
      EXPECT_EQ(Lines(c.input, 16, chunk), c.lines) << "chunk " << chunk << " input " << c.input;
    }
  }
}

TEST(LineReaderTest, LinesOverTheLimitAreSkippedWhole) {
  const std::string input = "short\n" + std::string(300, 'y') + "\r\nafter\n" + std::string(300, 'z');
  uint64_t skipped = 0;
  // With a 256-byte limit, the 300-byte line ending in CRLF and the unterminated 300-byte tail are
  // each dropped whole, with no partial line left behind, so two lines are counted as skipped.
  EXPECT_EQ(Lines(input, 16, 5, 256, &skipped), (std::vector<std::string>{"short", "after"}));
  EXPECT_EQ(skipped, 2u);
}

TEST(LineReaderTest, ReadErrorEndsTheStream) {
  int calls = 0;
  // The source returns three bytes once and then -1. The complete line "a" still comes out, but
  // the unterminated "b" is not returned after the failure, and error() reports it.
  LineReader reader([&calls](char* buffer, size_t) -> long {
    if (calls++ == 0) {
      std::memcpy(buffer, "a\nb", 3);
      return 3;
    }
    return -1;
  });
  LogLine line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.text, "a");
  EXPECT_FALSE(reader.Next(line));
  EXPECT_TRUE(reader.error());
}

}  // namespace
}  // namespace tallowmere::logproc
