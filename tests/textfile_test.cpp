// Line splitting of the text file reader, from memory and from a file, also
// where a line or its end straddles the file buffer or the search window; the
// atomic replacement of files, also when a save is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

std::string hostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

// A process id that no process has any more.
pid_t deadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

void mark(const std::string& path, const std::string& value) {
  ASSERT_EQ(setxattr(path.c_str(), "user.tmsim.save", value.data(), value.size(), 0), 0) << path;
}

// What killed saves left is removed by the next save in that directory, and
// only that: a file of the temporaries' name that a save marked and whose
// process is gone. Not a file without the mark (however it is named), not one
// in use (locked) or of a living save, not one from another host until a day
// has passed, not a link (nor what it points to), not a directory.
TEST(AtomicWrite, SaveRemovesItsOwnStaleTemporaryFilesOnly) {
  ScratchDir scratch;
  fs::create_directory(scratch.path("elsewhere"));
  scratch.write("elsewhere/kept", "kept");
  const std::string dead = "tmsim " + hostName() + " " + std::to_string(deadPid());
  const struct {
    const char* name;
    std::string markedWith;  // "": no mark
    bool removed;
  } cases[] = {
      {".tmsim-save-Abc123Abc123.tmp", dead, true},
      {".tmsim-save-zzzzzzzzzzzz.tmp", dead, true},
      {".tmsim-save-000000000000.tmp", "", false},
      {".tmsimABCDEF", "", false},
      {".tmsimABCDEF.tmp", dead, false},
      {".tmsim-save-Abc123Abc12.tmp", dead, false},
      {"x.tmsim-save-Abc123Abc123.tmp", dead, false},
      {".tmsim-save-LivingLiving.tmp", "tmsim " + hostName() + " " + std::to_string(getpid()), false},
      {".tmsim-save-ElsewhereNow.tmp", "tmsim another-host 1", false},
      {".tmsim-save-InUseInUse12.tmp", dead, false},
  };
  std::set<std::string> kept{"elsewhere", "prog.tur", ".tmsim-save-Directory12.tmp", ".tmsim-save-LinkLinkLink.tmp"};
  for (const auto& c : cases) {
    scratch.write(c.name, "precious\n");
    if (!c.markedWith.empty()) mark(scratch.path(c.name), c.markedWith);
    if (!c.removed) kept.insert(c.name);
  }
  fs::create_directory(scratch.path(".tmsim-save-Directory12.tmp"));
  ASSERT_EQ(symlink("elsewhere/kept", scratch.path(".tmsim-save-LinkLinkLink.tmp").c_str()), 0);
  const int inUse = open(scratch.path(".tmsim-save-InUseInUse12.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(inUse, 0);
  ASSERT_EQ(flock(inUse, LOCK_EX), 0);
  const bool saved = writeFileAtomically(scratch.path("prog.tur"), "new");
  close(inUse);
  ASSERT_TRUE(saved);
  EXPECT_EQ(names(scratch), kept);
  EXPECT_EQ(test::readFile(scratch.path(".tmsimABCDEF")), "precious\n");
  EXPECT_EQ(test::readFile(scratch.path("elsewhere/kept")), "kept");
  // The mark stays with the temporary file: the saved one carries nothing of it.
  EXPECT_EQ(getxattr(scratch.path("prog.tur").c_str(), "user.tmsim.save", nullptr, 0), -1);
  EXPECT_EQ(test::readFile(scratch.path("prog.tur")), "new");
}

std::string attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

// What a file carries besides its bytes stays with it: its attributes, all
// its names, and a loop of links is no file to write.
TEST(AtomicWrite, SaveKeepsAttributesAndLinksAndRefusesALoop) {
  ScratchDir scratch;
  scratch.write("a.tur", "old");
  ASSERT_EQ(setxattr(scratch.path("a.tur").c_str(), "user.note", "kept", 4, 0), 0);
  ASSERT_TRUE(writeFileAtomically(scratch.path("a.tur"), "new"));
  EXPECT_EQ(attribute(scratch.path("a.tur"), "user.note"), "kept");
  EXPECT_EQ(test::readFile(scratch.path("a.tur")), "new");

  ASSERT_EQ(link(scratch.path("a.tur").c_str(), scratch.path("b.tur").c_str()), 0);
  ASSERT_TRUE(writeFileAtomically(scratch.path("a.tur"), "newer"));
  EXPECT_EQ(test::readFile(scratch.path("b.tur")), "newer") << "the other name of the file";
  ASSERT_TRUE(writeFileAtomically(scratch.path("b.tur"), "n"));
  EXPECT_EQ(test::readFile(scratch.path("a.tur")), "n") << "a shorter text leaves nothing of the longer";
  EXPECT_EQ(attribute(scratch.path("b.tur"), "user.note"), "kept");

  ASSERT_EQ(symlink("y.tur", scratch.path("x.tur").c_str()), 0);
  ASSERT_EQ(symlink("x.tur", scratch.path("y.tur").c_str()), 0);
  EXPECT_FALSE(writeFileAtomically(scratch.path("x.tur"), "new"));
  EXPECT_TRUE(fs::is_symlink(scratch.path("x.tur")));
  EXPECT_TRUE(fs::is_symlink(scratch.path("y.tur")));
  EXPECT_EQ(names(scratch), (std::set<std::string>{"a.tur", "b.tur", "x.tur", "y.tur"}));
}

// A file written in place whose write fails gets its old bytes back.
TEST(AtomicWrite, FailedWriteInPlaceRestoresTheOldBytes) {
  ScratchDir scratch;
  scratch.write("a.tur", "the old program");
  ASSERT_EQ(link(scratch.path("a.tur").c_str(), scratch.path("b.tur").c_str()), 0);
  for (const size_t cut : {size_t{0}, size_t{4}}) {
    SCOPED_TRACE(cut);
    size_t written = 0;
    const WriteFunction failing = [&](int fd, const void* data, size_t size) -> ssize_t {
      if (written >= cut) {
        errno = ENOSPC;
        return -1;
      }
      const size_t n = std::min(size, cut - written);
      written += n;
      return ::write(fd, data, n);
    };
    EXPECT_FALSE(writeFileAtomically(scratch.path("a.tur"), "a new and longer program", failing));
    EXPECT_EQ(test::readFile(scratch.path("a.tur")), "the old program");
    EXPECT_EQ(test::readFile(scratch.path("b.tur")), "the old program");
  }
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
