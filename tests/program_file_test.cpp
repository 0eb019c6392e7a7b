/*
 * Pins down the text format of .tur files and the way they are written and read. Stores built by
 * storeWith and fixture go through formatProgram for comparison with golden files and exact lines,
 * and through saveProgram and loadProgram for the round trip. Hand-written texts go to readProgram
 * directly, to fix how the reader treats short, odd or damaged input. The remaining tests cover
 * the file system side: failed writes, links, permissions, names and unopenable paths. The file
 * hooks are shared by the whole process, so the test that sets them has to put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/program_file.h"
#include "support.h"

namespace tmsim {
namespace {

using namespace test;
namespace fs = std::filesystem;

MachineStore emptyStore() {
  MachineStore s;
  resetMachine(s);
  return s;
}

// The order matters: the alphabet is written directly, so the symbol set has to be rebuilt from
// it, and blank() depends on slot 0, so the tape is filled only afterwards and the text laid over
// it last. The start position is separate from the cell where the text begins, which allows starts
// outside the tape.
MachineStore storeWith(const std::string& alphabet, int16_t start, int from, const std::string& tape) {
  MachineStore s = emptyStore();
  for (size_t i = 0; i < alphabet.size(); ++i) s.Alphabet[i] = static_cast<uint8_t>(alphabet[i]);
  rebuildSymbolSet(s);
  s.Tape.fill(s.blank());
  setTape(s, from, tape);
  s.StartPosition = start;
  return s;
}

// Fixture stores written byte for byte to tests/fixtures/<name>.tur.
MachineStore fixture(const std::string& name) {
  if (name == "gap_slot") {
    // Slot 1 is the gap: slots 0 and 2 are used, so the saved rows have two groups, not three.
    MachineStore s = storeWith("0 1", 3, 3, "11011");
    setEntry(s, 0, 0, '1', 1, 'R');
    setEntry(s, 2, 0, '0', 0, 'L');
    setEntry(s, 2, 99, '1', 42, 'N');
    setEntry(s, 1, 5, '1', 1, 'R');  // a blank slot's column is not saved
    return s;
  }
  if (name == "start_zero") return emptyStore();
  if (name == "next_123") {
    MachineStore s = storeWith("_1", 1, 1, "111");
    setEntry(s, 1, 7, '_', 12, 'R');
    // 123 needs three characters where the writer otherwise pads Next to two.
    setEntry(s, 0, 3, '1', 123, 'L');
    return s;
  }
  if (name == "full_input") {
    MachineStore s = storeWith("01", 1, 1, "");
    // The cells run 1, 1, 0, 1, 1, 0 and so on. '0' is the blank here, so blanks between other
    // symbols have to be saved as well.
    for (int cell = 1; cell <= TAPE_CELLS; ++cell) s.Tape[cell] = static_cast<uint8_t>(cell % 3 ? '1' : '0');
    s.Tape[1000] = '1';
    return s;
  }
  ADD_FAILURE() << "no fixture " << name;
  return emptyStore();
}

TEST(ProgramFile, GoldenFiles) {
  for (const char* name : {"gap_slot", "start_zero", "next_123", "full_input"}) {
    const std::string path = testDataPath(std::string("fixtures/") + name + ".tur");
    const std::string bytes = formatProgram(fixture(name));
    // With the variable set, the golden file is rewritten first and the comparison below then only
    // confirms the write. The temporary stream closes at the end of this statement, before the
    // file is read.
    if (std::getenv("TMSIM_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(readFile(path), bytes) << name;
  }
}

TEST(ProgramFile, LayoutOfTheLines) {
  const std::string text = formatProgram(fixture("gap_slot"));
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    // The last line needs its line end too, or this check fails.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // Four header lines, one line of column headings and 100 rows for the states 0 to 99. State q
  // therefore stands in lines[5 + q].
  ASSERT_EQ(lines.size(), 105u);
  EXPECT_EQ(lines[0], "Alphabet= \"0 1                  \"");
  // Eleven characters up to the opening quote, 21 slots and the closing quote make 33; blank slots
  // are written out, which keeps each symbol in its slot.
  EXPECT_EQ(lines[0].size(), 33u);
  EXPECT_EQ(lines[1], "Stelle= 3");
  EXPECT_EQ(lines[2], "Eingabe= \"11011\"");
  EXPECT_EQ(lines[3], "Tabelle");
  EXPECT_EQ(lines[4], "      \"0\"        \"1\"   ");
  EXPECT_EQ(lines[5], " 0 (\"1\", 1,R) (\"0\", 0,L)  ");
  EXPECT_EQ(lines[6], " 1 (\" \", 0,-) (\" \", 0,-)  ");
  EXPECT_EQ(lines[104], "99 (\" \", 0,-) (\"1\",42,N)  ");
  const std::string empty = formatProgram(emptyStore());
  // Without used slots the heading shrinks to one blank and a row to its number and two blanks.
  // The empty tape is still written as one blank in quotes.
  EXPECT_NE(empty.find("Stelle= 0\r\nEingabe= \" \"\r\nTabelle\r\n \r\n 0  \r\n"), std::string::npos);
  EXPECT_NE(formatProgram(fixture("next_123")).find(" 3 (\"1\",123,L) (\" \", 0,-)  \r\n"), std::string::npos);
}

// Same alphabet, start position, entries of the used slots and tape; the
// columns of blank slots come back empty.
void expectSameProgram(const MachineStore& loaded, const MachineStore& saved, const std::string& name) {
  EXPECT_EQ(loaded.Alphabet, saved.Alphabet) << name;
  EXPECT_EQ(loaded.StartPosition, saved.StartPosition) << name;
  for (int cell = 1; cell <= TAPE_CELLS; ++cell) {
    // The file holds the tape from the start position on, so earlier cells come back blank. With
    // start 3, cells 1 and 2 are lost whatever they held; with start 1200 the whole tape is.
    const uint8_t expected = cell < saved.StartPosition ? saved.blank() : saved.Tape[cell];
    ASSERT_EQ(loaded.Tape[cell], expected) << name << " cell " << cell;
  }
  for (int slot = 0; slot < SYMBOL_COUNT; ++slot) {
    for (int q = 0; q < STATE_COUNT; ++q) {
      const TableEntry expected = saved.Alphabet[slot] == NO_SYMBOL ? TableEntry{} : saved.entry(slot, q);
      ASSERT_EQ(loaded.entry(slot, q), expected) << name << " slot " << slot << " state " << q;
    }
  }
  EXPECT_EQ(loaded.SymbolSet, saved.SymbolSet) << name;
}

TEST(ProgramFile, RoundTrip) {
  // The next_123 fixture is left out on purpose: its three-digit Next does not survive reading.
  // The negative and oversized starts check that the position itself is kept even where it names
  // no cell.
  std::vector<std::pair<std::string, MachineStore>> stores = {
      {"gap_slot", fixture("gap_slot")},
      {"start_zero", fixture("start_zero")},
      {"full_input", fixture("full_input")},
      {"start 0 with input", storeWith("_1", 0, 1, "1_1")},
      {"negative start", storeWith("_1", -5, 1, "11")},
      {"most negative start", storeWith("_1", -32768, 1, "1")},
      {"start beyond the tape", storeWith("_1", 1200, 1, "")},
      {"all 21 slots", storeWith("ABCDEFGHIJKLMNOPQRSTU", 10, 10, "UTSR")},
      {"free slot 0", storeWith(" 1", 4, 4, "1 1")},
  };
  Random random(99);
  MachineStore randomStore = storeWith("_01#", 2, 2, "0110#1");
  // With n = 100 each Next is at most 99 and fits the two characters the reader takes.
  makeRandomProgram(randomStore, random, 100);
  stores.emplace_back("random program", randomStore);
  ScratchDir scratch;
  for (const auto& [name, store] : stores) {
    ASSERT_TRUE(saveProgram(store, scratch.path("prog"))) << name;
    MachineStore loaded = fixture("gap_slot");  // whatever was there before
    ASSERT_EQ(loadProgram(loaded, scratch.path("prog")), LoadResult::Loaded) << name;
    expectSameProgram(loaded, store, name);
    EXPECT_EQ(formatProgram(loaded), formatProgram(store)) << name;
  }
}

// One input text with the check for the store it yields. check is a plain function pointer, so the
// lambdas cannot capture anything and see only the store.
struct ReaderCase {
  const char* name;
  std::string file;
  void (*check)(const MachineStore&);
};

// Start 2 with "11" puts '1' in cells 2 and 3. The first group of a row belongs to slot 0, '_',
// and the second to slot 1, '1'.
const std::string HEAD =
    "Alphabet= \"_1\"\r\nStelle= 2\r\nEingabe= \"11\"\r\nTabelle\r\n      \"_\"        \"1\"   \r\n";

TEST(ProgramFile, ReaderEdgeCases) {
  const ReaderCase cases[] = {
      {"single-digit Next before the comma", HEAD + " 0 (\"1\",5,R) (\"_\", 3,L)  \r\n",
       [](const MachineStore& s) {
         // Next is read from two characters. Here they are "5,", which is no number and gives 0,
         // yet Move is still found.
         EXPECT_EQ(s.entry(0, 0), (TableEntry{'1', 0, 'R'}));
         EXPECT_EQ(s.entry(1, 0), (TableEntry{'_', 3, 'L'}));
       }},
      {"left-aligned state number reads as 0", HEAD + "7  (\"1\", 4,N)\r\n",
       [](const MachineStore& s) {
         // The state number also takes two characters: "7 " converts to 0 because of the trailing
         // blank, so the row lands in state 0.
         EXPECT_EQ(s.entry(0, 0), (TableEntry{'1', 4, 'N'}));
         EXPECT_EQ(s.entry(0, 7).Move, NO_ENTRY);
       }},
      {"state number as the writer puts it", HEAD + " 7 (\"1\", 4,N)\r\n",
       [](const MachineStore& s) {
         EXPECT_EQ(s.entry(0, 7), (TableEntry{'1', 4, 'N'}));
       }},
      {"position with a trailing blank is 0", "Alphabet= \"_1\"\r\nStelle= 5 \r\nEingabe= \"_1\"\r\n",
       [](const MachineStore& s) {
         EXPECT_EQ(s.StartPosition, 0);
         EXPECT_EQ(s.Tape[1], '1');  // character 0 stands for cell 0
       }},
      {"fewer rows keep the rest empty", HEAD + "12 (\"1\", 4,N) (\"1\", 5,L)\r\n",
       [](const MachineStore& s) {
         // The second group goes to slot 1 by its place in the row, whatever symbol it writes.
         EXPECT_EQ(s.entry(1, 12), (TableEntry{'1', 5, 'L'}));
         EXPECT_EQ(s.entry(1, 13).Move, NO_ENTRY);
         EXPECT_EQ(s.Tape[3], '1');
         EXPECT_EQ(s.Tape[4], '_');
       }},
      {"Ctrl-Z ends the file", HEAD + " 1 (\"1\", 4,N)\r\n\x1a 2 (\"1\", 4,N)\r\n",
       [](const MachineStore& s) {
         EXPECT_EQ(s.entry(0, 1).Move, 'N');
         EXPECT_EQ(s.entry(0, 2).Move, NO_ENTRY);
       }},
      {"LF-only and CR-only lines", "Alphabet= \"_1\"\nStelle= 3\rEingabe= \"1\"\n \r 4 (\"1\", 9,L)\n",
       [](const MachineStore& s) {
         // Either character alone ends a line. The rows are recognised without a "Tabelle" line
         // before them.
         EXPECT_EQ(s.StartPosition, 3);
         EXPECT_EQ(s.Tape[3], '1');
         EXPECT_EQ(s.entry(0, 4), (TableEntry{'1', 9, 'L'}));
       }},
      {"later row for the same state wins", HEAD + " 5 (\"1\", 1,R) (\"1\", 2,R)\r\n 5 (\"_\", 3,L)\r\n",
       [](const MachineStore& s) {
         // The later row has only one group, so it replaces slot 0 and leaves slot 1 from the
         // earlier row.
         EXPECT_EQ(s.entry(0, 5), (TableEntry{'_', 3, 'L'}));
         EXPECT_EQ(s.entry(1, 5), (TableEntry{'1', 2, 'R'}));
       }},
      {"hex numbers", "Alphabet= \"_1\"\r\nStelle= $1F\r\nEingabe= \"1\"\r\n$5 (\"1\",$A,R)\r\n",
       [](const MachineStore& s) {
         EXPECT_EQ(s.StartPosition, 31);
         EXPECT_EQ(s.Tape[31], '1');
         EXPECT_EQ(s.entry(0, 5), (TableEntry{'1', 10, 'R'}));
       }},
      {"signs and wrapping",
       "Alphabet= \"_1\"\r\nStelle= -3\r\nEingabe= \"11111\"\r\n-1 (\"1\", 1,R)\r\n 2 (\"1\",-1,R)\r\n",
       [](const MachineStore& s) {
         // The five characters belong to cells -3 to 1, so only the fifth reaches the tape.
         EXPECT_EQ(s.StartPosition, -3);
         EXPECT_EQ(s.Tape[1], '1');  // cells -3..0 skipped
         EXPECT_EQ(s.Tape[2], '_');
         // Next is kept in eight bits, so -1 becomes 255. The row for state -1 is dropped, which
         // the loop below confirms.
         EXPECT_EQ(s.entry(0, 2).Next, 255);
         for (int q = 0; q < STATE_COUNT; ++q) {
           if (q != 2) {
             EXPECT_EQ(s.entry(0, q).Move, NO_ENTRY) << q;
           }
         }
       }},
      {"16-bit position wraps", "Alphabet= \"_\"\r\nStelle= 65537\r\n",
       [](const MachineStore& s) { EXPECT_EQ(s.StartPosition, 1); }},
      {"missing delimiters skip their item",
       "Alphabet= _1\r\nStelle 7\r\nEingabe= \"11\r\n 0 (\"1\", 4,N) (\"1\" 5 R)\r\n 1 (\"1\", 3\r\n",
       [](const MachineStore& s) {
         // The alphabet lacks both quotes, the position its '=' and the tape its closing quote;
         // each item keeps its empty value.
         EXPECT_EQ(s.Alphabet[0], NO_SYMBOL);
         EXPECT_EQ(s.StartPosition, 0);
         EXPECT_EQ(s.Tape[1], NO_SYMBOL);
       }},
      {"a group without its commas ends the line", HEAD + " 0 (\"1\", 4,N) (\"1\" 5 R)\r\n 1 (\"1\", 3\r\n",
       [](const MachineStore& s) {
         // Groups before the broken one stay. The next row is still read, but its group has no
         // second comma and is dropped as well.
         EXPECT_EQ(s.entry(0, 0), (TableEntry{'1', 4, 'N'}));
         EXPECT_EQ(s.entry(1, 0).Move, NO_ENTRY);
         EXPECT_EQ(s.entry(0, 1).Move, NO_ENTRY);
       }},
      {"more than 21 symbols and more groups than slots",
       "Alphabet= \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\r\nStelle= 1\r\nEingabe= \"\"\r\n 0 (\"A\", 1,R) (\"B\", 2,R)\r\n",
       [](const MachineStore& s) {
         // U is the 21st letter and fills the last slot; V and the letters after it are dropped.
         EXPECT_EQ(s.Alphabet[20], 'U');
         EXPECT_FALSE(s.isSymbol('V'));
         EXPECT_EQ(s.entry(1, 0), (TableEntry{'B', 2, 'R'}));
       }},
      {"characters are stored unchecked",
       "Alphabet= \"_1\"\r\nStelle= 1\r\nEingabe= \"x\xB3\"\r\n 0 (\"q\", 1,Z) (\"\x84\",77,r)\r\n",
       [](const MachineStore& s) {
         // Neither tape characters, written symbols nor moves are compared with the alphabet or
         // with L, R and N, so code using a loaded store can meet other values.
         EXPECT_EQ(s.Tape[1], 'x');
         EXPECT_EQ(s.Tape[2], 0xB3);
         EXPECT_EQ(s.entry(0, 0), (TableEntry{'q', 1, 'Z'}));
         EXPECT_EQ(s.entry(1, 0), (TableEntry{0x84, 77, 'r'}));
       }},
      {"an over-long line is cut, losing its closing quote; the next line still counts",
       "Alphabet= \"_1\"\r\nStelle= 1\r\nEingabe= \"" + std::string(100000, '1') + "\"\r\n 3 (\"1\", 4,N)\r\n",
       [](const MachineStore& s) {
         // The cut removes the closing quote, so the tape text is skipped like one with a missing
         // delimiter. The rest of the long line must not be taken for a new line.
         EXPECT_EQ(s.Tape[1], '_');
         EXPECT_EQ(s.entry(0, 3), (TableEntry{'1', 4, 'N'}));
       }},
      {"a file that ends after the alphabet", "Alphabet= \"01\"",
       [](const MachineStore& s) {
         // The tape is filled with the blank from slot 0 even when no tape line follows.
         EXPECT_EQ(s.Tape[500], '0');
         EXPECT_EQ(s.StartPosition, 0);
       }},
      {"an empty file", "",
       [](const MachineStore& s) {
         EXPECT_EQ(s.Alphabet[0], NO_SYMBOL);
         EXPECT_TRUE(s.SymbolSet.none());
       }},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    MachineStore store = emptyStore();
    TextFileReader reader{std::string_view(c.file)};
    readProgram(store, reader);
    c.check(store);
    // After each case the symbol set has to match the alphabet. Comparing counts is enough because
    // no case lists a symbol twice.
    EXPECT_EQ(store.SymbolSet.count(), static_cast<size_t>(std::count_if(store.Alphabet.begin(), store.Alphabet.end(),
                                                                         [](uint8_t a) { return a != ' '; })));
  }
}

// Leading blanks, one sign and $ for hex are accepted; anything left over makes the whole result
// 0, so "1x" is 0 and not 1. A 0 therefore does not tell bad input from a real zero. 99999 comes
// back whole: narrowing to 16 or 8 bits happens only when the reader stores the value.
TEST(ProgramFile, NumberConversion) {
  const struct {
    const char* text;
    long value;
  } cases[] = {{"12", 12},    {"  7", 7},  {"+5", 5}, {"-5", -5}, {"$ff", 255}, {"$1F", 31},
               {"-$10", -16}, {"7 ", 0},   {"", 0},   {" ", 0},   {"-", 0},     {"$", 0},
               {"1x", 0},     {"0x10", 0}, {"$G", 0}, {"--1", 0}, {" 0", 0},    {"99999", 99999}};
  for (const auto& c : cases) EXPECT_EQ(convertNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ProgramFile, FailedSaveLeavesTheOldFileWhole) {
  ScratchDir scratch;
  const MachineStore store = fixture("gap_slot");
  scratch.write("prog.tur", "the old file");
  // A write that fails part-way, as on a full disk.
  int calls = 0;
  // Odd calls write at most 100 bytes and even calls fail. The save has to continue after the
  // short first write and then meets the error with part of the data already written, which would
  // have damaged the old file had it been the target.
  const WriteFunction failing = [&calls](int fd, const void* data, size_t size) -> ssize_t {
    if (++calls % 2 == 0) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size < 100 ? size : 100);
  };
  EXPECT_FALSE(saveProgram(store, scratch.path("prog"), failing));
  EXPECT_EQ(readFile(scratch.path("prog.tur")), "the old file");
  EXPECT_EQ(scratch.entries(), 1u) << "no temporary file left behind";

  EXPECT_FALSE(saveProgram(store, scratch.path("no/such/dir/prog")));
  // /proc does not let new files be created, so this fails although the directory exists.
  EXPECT_FALSE(saveProgram(store, "/proc/tmsim-cannot-write-here"));
  EXPECT_TRUE(saveProgram(store, scratch.path("prog")));
  EXPECT_EQ(readFile(scratch.path("prog.tur")), formatProgram(store));
  EXPECT_EQ(scratch.entries(), 1u);
}

// Renaming a new file over link.tur would replace the link itself and give the result the new
// file's mode. The save has to follow the link to real.tur and carry its 0640 over.
TEST(ProgramFile, SaveKeepsPermissionsAndReplacesALinksTarget) {
  ScratchDir scratch;
  const MachineStore store = fixture("next_123");
  scratch.write("real.tur", "old");
  ASSERT_EQ(chmod(scratch.path("real.tur").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.tur", scratch.path("link.tur").c_str()), 0);
  ASSERT_TRUE(saveProgram(store, scratch.path("link")));
  EXPECT_TRUE(fs::is_symlink(scratch.path("link.tur")));
  EXPECT_EQ(readFile(scratch.path("real.tur")), formatProgram(store));
  struct stat st {};
  ASSERT_EQ(stat(scratch.path("real.tur").c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ProgramFile, NameGetsTheExtensionAndIsConvertedFromCodePage437) {
  ScratchDir scratch;
  const MachineStore store = fixture("next_123");
  ASSERT_TRUE(saveProgram(store, scratch.path("M\x84rz")));
  EXPECT_TRUE(fs::exists(scratch.path("M\xC3\xA4rz.tur")));
  // The extension is appended even to a name that already has it.
  ASSERT_TRUE(saveProgram(store, scratch.path("twice.tur")));
  EXPECT_TRUE(fs::exists(scratch.path("twice.tur.tur")));
  MachineStore loaded = emptyStore();
  EXPECT_EQ(loadProgram(loaded, scratch.path("M\x84rz")), LoadResult::Loaded);
  EXPECT_EQ(loaded.entry(0, 3).Next, 12);  // 123 reads back as its first two digits
}

TEST(ProgramFile, LoadThatCannotOpenKeepsTheStore) {
  ScratchDir scratch;
  fs::create_directory(scratch.path("dir.tur"));
  // Opening a FIFO for reading normally blocks until a writer appears, so a load that simply
  // opened it would hang here instead of returning NotOpened.
  ASSERT_EQ(mkfifo(scratch.path("fifo.tur").c_str(), 0600), 0);
  for (const std::string name : {"missing", "dir", "fifo"}) {
    MachineStore store = fixture("gap_slot");
    EXPECT_EQ(loadProgram(store, scratch.path(name)), LoadResult::NotOpened) << name;
    EXPECT_EQ(formatProgram(store), formatProgram(fixture("gap_slot"))) << name;
  }
}

// A sandboxed entry (the web page) redirects names and hears of every finished
// save; a refused name neither opens nor writes anything.
TEST(ProgramFile, FileHooksRedirectNamesAndHearOfWrites) {
  ScratchDir scratch;
  std::vector<std::string> hookWrites;
  // Keeps only the file name and moves it into the scratch directory; an empty result means
  // refusal. The whole path is searched, so "refused/prog" is refused because of its directory.
  const auto intoScratch = [&](const std::string& path) -> std::string {
    if (path.find("refused") != std::string::npos) return "";
    return scratch.path(fs::path(path).filename().string());
  };
  setFileHooks(FileHooks{intoScratch, [&](const std::string& path) { hookWrites.push_back(path); }});
  const MachineStore store = fixture("gap_slot");
  EXPECT_TRUE(saveProgram(store, "elsewhere/prog"));
  EXPECT_FALSE(saveProgram(store, "refused"));
  // The name is accepted but the write fails, so the save must not be reported to the second hook.
  EXPECT_FALSE(saveProgram(store, "broken", [](int, const void*, size_t) -> ssize_t { return -1; }));
  MachineStore loaded = emptyStore();
  const LoadResult viaHook = loadProgram(loaded, "another/dir/prog");
  const LoadResult refused = loadProgram(loaded, "refused/prog");
  // Reset before the checks, with no ASSERT since the hooks were set, so that no early return can
  // leave them active for later tests.
  setFileHooks(FileHooks{});
  EXPECT_EQ(viaHook, LoadResult::Loaded);
  EXPECT_EQ(refused, LoadResult::NotOpened);
  EXPECT_EQ(formatProgram(loaded), formatProgram(store));
  EXPECT_EQ(scratch.entries(), 1u);  // prog.tur, and nothing of the failed saves
  // The hook hears the redirected path, not "elsewhere/prog", and only for the one save that
  // finished.
  EXPECT_EQ(hookWrites, std::vector<std::string>{scratch.path("prog.tur")});
}
}  // namespace
}  // namespace tmsim
