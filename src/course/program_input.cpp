/*
 * Turns a program name and an input text into a loaded machine and a filled tape, with German
 * error texts for failures. A name is first sorted by extension and the configured format: foreign
 * files go through the importer, the others through the program's own loader. Importing can also
 * yield a symbol map, which the caller passes on to the tape functions so that the text is read
 * with the same mapping. The foreign settings are shared by the whole process and must be set
 * before the first load, since they also decide how names are sorted.
 */
#include "course/program_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "console/cp437.h"
#include "console/shown_text.h"
#include "machine/program_file.h"

namespace tmsim::course {
namespace {

// One code point of UTF-8 text; a broken sequence gives U+FFFD and one byte.
char32_t nextCodePoint(std::string_view text, size_t& at) {
  // `at` must lie inside the text. The lead byte gives the number of continuation bytes, and a
  // sequence cut off by the end of the text counts as broken.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(at);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || at + static_cast<size_t>(extra) >= text.size()) {
    ++at;
    return 0xFFFD;
  }
  // The mask strips the length bits from the lead byte. For C3 A4, extra is 1, so C3 & 1F gives 3,
  // and 3 << 6 | 24 gives U+00E4.
  char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read afresh as a
      // possible start.
      ++at;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  at += static_cast<size_t>(extra) + 1;
  return cp;
}

ForeignInput foreignInput;
// Guards `reported` and the writing of reports, so that the lines of one report stay together when
// files load in parallel.
std::mutex reportMutex;
std::set<std::string> reported;

// One limit for every file the command line reads, held in memory or streamed.
bool tooLarge(const std::string& path, const struct stat& st, std::string& error) {
  // A file of exactly MAX_FILE_BYTES still passes.
  if (st.st_size <= formats::MAX_FILE_BYTES) return false;
  error = path + ": Datei ist zu groß";
  return true;
}

// Another simulator's file, imported in memory; its full report once with -v.
bool importProgram(const std::string& name, formats::Format format, MachineStore& store, std::string& error,
                   SymbolMap* symbols) {
  formats::ImportOptions options = foreignInput.options;
  options.format = format;
  formats::ImportResult result = formats::importFile(name, options, store);
  if (!result.ok) {
    error = result.error;
    return false;
  }
  if (foreignInput.report != nullptr) {
    const std::lock_guard<std::mutex> lock(reportMutex);
    // Keyed by the name as given, and reached only after a successful import, so a failed attempt
    // does not use up the one report.
    if (reported.insert(name).second) {
      *foreignInput.report << shownText(name) << ":\n";
      for (const std::string& line : result.report.full()) *foreignInput.report << "  " << shownText(line) << "\n";
    }
  }
  if (symbols != nullptr) *symbols = std::move(result.symbols);
  return true;
}

}  // namespace

void setForeignInput(const ForeignInput& input) {
  // Replaces all settings, including symbols added by addForeignSymbols, so that call has to come
  // after this one. Clearing the set lets each file be reported again.
  foreignInput = input;
  reported.clear();
}

void addForeignSymbols(std::string_view text) { foreignInput.options.symbols += text; }

namespace {

// ".tur" in any case: a submission folder of a DOS-era class holds "ANBN.TUR".
bool endsInTur(const std::string& name) {
  const std::string_view ext = FILE_EXTENSION;
  if (name.size() < ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[name.size() - ext.size() + i]);
    if (std::tolower(c) != ext[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<formats::Format> foreignFormat(const std::string& name) {
  // A ".tur" FILE is a program file whatever --format says (a model beside rule lines).
  if (endsInTur(name)) return std::nullopt;
  return foreignInput.format ? foreignInput.format : formats::formatFromPath(name, false);
}

std::string programPath(const std::string& name) {
  // With an extension of ".tur", "anbn" becomes "anbn.tur" if no format claims it, while
  // "ANBN.TUR" and foreign names stay as they are.
  if (foreignFormat(name) || endsInTur(name)) return name;
  return name + std::string(FILE_EXTENSION);
}

std::optional<std::string> readStandardInput(std::string& error) {
  return formats::readAllFrom(STDIN_FILENO, "Standardeingabe", error);
}

void reportForeign(const std::string& name, const std::string& line) {
  if (foreignInput.report == nullptr) return;
  const std::lock_guard<std::mutex> lock(reportMutex);
  *foreignInput.report << shownText(name + ": " + line) << "\n";
}

bool loadProgramFile(const std::string& name, MachineStore& store, std::string& error, SymbolMap* symbols) {
  // Cleared before anything else, so one of our own programs leaves the map empty; placeTape
  // relies on that to choose the start position.
  if (symbols != nullptr) symbols->clear();
  if (const auto format = foreignFormat(name)) return importProgram(name, *format, store, error, symbols);
  const std::string path = programPath(name);
  struct stat before {};
  // A path that cannot be examined here is not an error yet: the load is still tried, and the
  // checks after it find the reason.
  if (stat(path.c_str(), &before) == 0 && S_ISREG(before.st_mode) && tooLarge(path, before, error)) return false;
  const LoadResult result = loadProgramAt(store, path);
  // Kept at once, because the stat below can overwrite errno.
  const int openError = errno;
  if (result == LoadResult::Loaded) return true;
  if (result == LoadResult::ReadFailed) {
    error = path + ": Lesefehler";
    return false;
  }
  // Only why it could not be opened is left to find out.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = path + ": " + (errno == ENOENT ? "Datei nicht gefunden" : "Datei kann nicht geöffnet werden");
  } else if (!S_ISREG(st.st_mode)) {
    error = path + ": " + (S_ISDIR(st.st_mode) ? "ist ein Verzeichnis" : "ist keine gewöhnliche Datei");
  } else {
    error = path + ": Datei kann nicht geöffnet werden (" + std::strerror(openError) + ")";
  }
  return false;
}

std::optional<std::string> programFileBytes(const std::string& name, std::string& error) {
  const auto format = foreignFormat(name);
  if (!format) return readRegularFile(programPath(name), error);
  auto store = std::make_unique<MachineStore>();
  if (!importProgram(name, *format, *store, error, nullptr)) return std::nullopt;
  // An imported program is written out in our own format, so the caller gets the same kind of
  // bytes either way; a native file's bytes are returned unparsed.
  return formatProgram(*store);
}

std::optional<std::string> toCells(const MachineStore& store, std::string_view text, std::string& error,
                                   const SymbolMap* symbols) {
  // One byte per cell, in the machine's character set. Empty text gives an empty string, not a
  // failure.
  std::string cells;
  int cell = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t from = at;
    const char32_t cp = nextCodePoint(text, at);
    // Counts characters, not bytes, so the position in the error message matches what the user
    // typed.
    ++cell;
    std::optional<uint8_t> ch;
    if (symbols != nullptr) {
      // The imported mapping is looked up by the raw UTF-8 bytes and wins over the CP437
      // conversion, which serves only characters it lacks.
      const auto own = symbols->find(std::string(text.substr(from, at - from)));
      if (own != symbols->end()) ch = own->second;
    }
    if (!ch) ch = unicodeToCp437(cp);
    if (!ch || (!store.isSymbol(*ch) && *ch != store.blank())) {
      const std::string shownChar = shownText(text.substr(from, at - from));
      error = "Das Zeichen \"" + shownChar + "\" an Stelle " + std::to_string(cell) + " steht nicht im Alphabet";
      return std::nullopt;
    }
    if (cell > TAPE_CELLS) {
      error = "Das Band hat nur " + std::to_string(TAPE_CELLS) + " Zellen";
      return std::nullopt;
    }
    cells += static_cast<char>(*ch);
  }
  return cells;
}

bool placeTape(MachineStore& store, std::string_view text, int margin, std::string& error, const SymbolMap* symbols) {
  const std::optional<std::string> cells = toCells(store, text, error, symbols);
  if (!cells) return false;
  // Both checks come before the first write, so a failure leaves the tape and start position
  // untouched.
  if (margin + static_cast<int>(cells->size()) > TAPE_CELLS) {
    error = "Rand " + std::to_string(margin) + " und Eingabe passen nicht auf die " + std::to_string(TAPE_CELLS) +
            " Zellen des Bandes";
    return false;
  }
  store.Tape.fill(store.blank());
  // This start stays only if the input is empty or all blanks; otherwise the loop replaces it.
  store.StartPosition = static_cast<int16_t>(margin + BLANK_TAPE_START);
  // Runs from right to left, so the last start position set is the leftmost non-blank cell. With
  // margin 0 and the input blank, 1, 1, it is set to 3, then 2, and the blank in cell 1 leaves it
  // at 2.
  for (size_t i = cells->size(); i-- > 0;) {
    const int cell = margin + static_cast<int>(i) + 1;
    store.Tape[cell] = static_cast<uint8_t>((*cells)[i]);
    if (store.Tape[cell] != store.blank()) store.StartPosition = static_cast<int16_t>(cell);
  }
  // The other simulators start on the input's first cell, blank or not.
  if (symbols != nullptr && !symbols->empty()) store.StartPosition = static_cast<int16_t>(margin + 1);
  return true;
}

void checkWritten(std::ostream& out) {
  // Flushing brings out errors that buffering would hide, and an earlier failure of the stream is
  // caught here too.
  if (!out.flush()) throw WriteFailed{};
}

}  // namespace tmsim::course
