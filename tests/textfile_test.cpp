// Line splitting of the text file reader, from memory and from a file, also
// where a line or its end straddles the file buffer or the search window; the
// atomic replacement of files, also when a save is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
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

namespace fs = std::filesystem;
using test::ScratchDir;

std::set<std::string> names(const ScratchDir& scratch) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(scratch.dir())) found.insert(entry.path().filename().string());
  return found;
}

TEST(AtomicWrite, NamesUpToTheSystemsLimitSave) {
  ScratchDir scratch;
  const std::string longest(NAME_MAX, 'n');
  EXPECT_TRUE(writeFileAtomically(scratch.path(longest), "x"));
  EXPECT_EQ(test::readFile(scratch.path(longest)), "x");
  EXPECT_FALSE(writeFileAtomically(scratch.path(longest + "n"), "x"));
  EXPECT_EQ(names(scratch), std::set<std::string>{longest});
}

TEST(AtomicWrite, NewFileTakesTheUmaskAndAnExistingOneKeepsModeAndGroup) {
  ScratchDir scratch;
  const mode_t mask = umask(027);
  const bool saved = writeFileAtomically(scratch.path("new"), "x");
  umask(mask);
  ASSERT_TRUE(saved);
  struct stat st {};
  ASSERT_EQ(stat(scratch.path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(chmod(scratch.path("new").c_str(), 0604), 0);
  // Another group: only a user who may set it (root here) keeps it.
  const gid_t other = getegid() + 4242;
  const bool mayChown = geteuid() == 0 && chown(scratch.path("new").c_str(), static_cast<uid_t>(-1), other) == 0;
  ASSERT_TRUE(writeFileAtomically(scratch.path("new"), "y"));
  ASSERT_EQ(stat(scratch.path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (mayChown) {
    EXPECT_EQ(st.st_gid, other);
  }
  EXPECT_EQ(test::readFile(scratch.path("new")), "y");
}

TEST(AtomicWrite, RefusesWhatIsNoRegularFile) {
  ScratchDir scratch;
  fs::create_directory(scratch.path("dir"));
  ASSERT_EQ(mkfifo(scratch.path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(writeFileAtomically(scratch.path("dir"), "x"));
  EXPECT_FALSE(writeFileAtomically(scratch.path("fifo"), "x"));
  EXPECT_TRUE(fs::is_directory(scratch.path("dir")));
  EXPECT_TRUE(fs::is_fifo(scratch.path("fifo")));
  EXPECT_EQ(scratch.entries(), 2u);
}

// What killed saves left is removed by the next save in that directory, and
// only that: not a temporary file in use (locked), not a link (nor what it
// points to), not a name outside the pattern, not a directory.
TEST(AtomicWrite, SaveRemovesStaleTemporaryFilesOnly) {
  ScratchDir scratch;
  fs::create_directory(scratch.path("elsewhere"));
  scratch.write("elsewhere/kept", "kept");
  for (const char* name : {".tmsimAbc123", ".tmsim000000", ".tmsimzzzzzz"}) scratch.write(name, "stale");
  scratch.write(".tmsimInUse1", "in use");
  scratch.write(".tmsimAbc12", "not the pattern");
  scratch.write(".tmsimAbc1234", "not the pattern");
  scratch.write("x.tmsimAbc123", "not the pattern");
  fs::create_directory(scratch.path(".tmsimDirect"));
  ASSERT_EQ(symlink("elsewhere/kept", scratch.path(".tmsimLinked").c_str()), 0);
  const int inUse = open(scratch.path(".tmsimInUse1").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(inUse, 0);
  ASSERT_EQ(flock(inUse, LOCK_EX), 0);
  const bool saved = writeFileAtomically(scratch.path("prog.tur"), "new");
  close(inUse);
  ASSERT_TRUE(saved);
  EXPECT_EQ(names(scratch), (std::set<std::string>{".tmsimAbc12", ".tmsimAbc1234", ".tmsimDirect", ".tmsimInUse1",
                                                   ".tmsimLinked", "elsewhere", "prog.tur", "x.tmsimAbc123"}));
  EXPECT_EQ(test::readFile(scratch.path("elsewhere/kept")), "kept");
}

// Saves killed at random moments: the file is always one whole version, and
// after one more save no temporary file is left.
TEST(AtomicWriteSoak, KilledSavesLeaveTheFileWholeAndNoTemporaryFile) {
  ScratchDir scratch;
  const std::string a(5000, 'a'), b(7000, 'b');
  ASSERT_TRUE(writeFileAtomically(scratch.path("t.tur"), a));
  const long kills = test::fromEnvironment("TMSIM_SOAK_KILLS", 300);
  std::mt19937 random(7);
  int leftAfterKill = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (long k = 0; k < kills && std::chrono::steady_clock::now() < deadline; ++k) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) {
        if (!writeFileAtomically(scratch.path("t.tur"), i % 2 == 0 ? b : a)) _exit(3);
      }
    }
    usleep(200 + random() % 3000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed in the loop";
    const std::string now = test::readFile(scratch.path("t.tur"));
    ASSERT_TRUE(now == a || now == b) << "kill " << k << " left " << now.size() << " bytes";
    leftAfterKill += static_cast<int>(scratch.entries()) - 1;
  }
  std::printf("temporary files found right after a kill: %d\n", leftAfterKill);
  ASSERT_TRUE(writeFileAtomically(scratch.path("t.tur"), a));
  EXPECT_EQ(names(scratch), std::set<std::string>{"t.tur"});
}

}  // namespace
}  // namespace tmsim
