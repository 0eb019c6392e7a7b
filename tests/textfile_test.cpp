// Line splitting of the text file reader, from memory and from a file, also
// where a line or its end straddles the file buffer or the search window.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/textfile.h"
#include "support.h"

namespace tmsim {
namespace {

using Lines = std::vector<std::string>;

Lines readAll(TextFileReader& reader) {
  Lines lines;
  std::string line;
  while (reader.readLine(line)) lines.push_back(line);
  return lines;
}

// The file reader's buffer and the reader's search window.
constexpr size_t BUFFER = 16 * 1024;
constexpr size_t WINDOW = 4096;

std::string a(size_t n) { return std::string(n, 'a'); }

using test::InScratchDir;

TEST_F(InScratchDir, ReaderSplitsLinesAlikeFromMemoryAndFromAFile) {
  const struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF, CR and LF ends", "x\r\ny\rz\nw", {"x", "y", "z", "w"}},
      {"empty lines count", "\r\n\r\n\n", {"", "", ""}},
      {"Ctrl-Z ends the file, the line before it counts", "x\r\nab\x1azz\r\n", {"x", "ab"}},
      {"Ctrl-Z right after a CR", "ab\r\x1azz", {"ab"}},
      {"Ctrl-Z at the start of a line", "ab\r\n\032cd", {"ab"}},
      {"a CR LF across the file buffer", a(BUFFER - 1) + "\r\nb", {a(BUFFER - 1), "b"}},
      {"a CR then another byte across the buffer", a(BUFFER - 1) + "\rb", {a(BUFFER - 1), "b"}},
      {"a line across the buffer", a(BUFFER + 10) + "\nb", {a(BUFFER + 10), "b"}},
      {"a line as long as the window", a(WINDOW) + "\n" + a(WINDOW + 1) + "\r\n", {a(WINDOW), a(WINDOW + 1)}},
      {"LF-only lines after a long one", a(3 * WINDOW) + "\nb\nc", {a(3 * WINDOW), "b", "c"}},
      {"an over-long line is cut", a(TextFileReader::MAX_LINE + 5000) + "\r\nb", {a(TextFileReader::MAX_LINE), "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextFileReader memory{std::string_view(c.bytes)};
    EXPECT_EQ(readAll(memory), c.lines);
    std::ofstream("case.txt", std::ios::binary) << c.bytes;
    TextFileReader file;
    ASSERT_TRUE(file.open("case.txt"));
    EXPECT_EQ(readAll(file), c.lines);
    EXPECT_FALSE(file.failed());
  }
}

}  // namespace
}  // namespace tmsim
