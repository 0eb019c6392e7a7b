/*
 * Stores trials as parallel columns or small rows and rebuilds a full Trial only when fill asks
 * for one. Texts lie end to end in one buffer and are found by 32-bit offsets. What few trials
 * have (cycles, unwritten tapes, weights other than 1) sits in side lists that name their trial.
 * Those lists are searched by bisection, so trials may only be appended, which keeps the lists in
 * order.
 */
#include "course/trial_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "course/program_input.h"

namespace tmsim::course {
namespace {

// Offsets into one buffer are 32 bits, so that each costs four bytes.
uint32_t offsetOf(size_t at) {
  // Throwing here keeps a too large offset from being cut to 32 bits and pointing at the wrong
  // text.
  if (at > std::numeric_limits<uint32_t>::max()) throw InputError{"zu viele Fälle oder Wörter für einen Lauf"};
  return static_cast<uint32_t>(at);
}

}  // namespace

// Adds up the powers of the letter count: two letters give 0, 1, 3, 7, 15 as the first numbers of
// lengths 0 to 4. The table stops once a length would begin past 32 bits, the width in which word_
// keeps its numbers. With one letter the sum grows by 1 a length, and the bound of 65 ends the
// loop.
WordTable::WordTable(std::vector<std::string> letters, int margin) : letters_(std::move(letters)), margin_(margin) {
  uint64_t first = 0, power = 1;
  for (int length = 0; length <= 65 && first <= std::numeric_limits<uint32_t>::max(); ++length) {
    firstOfLength_.push_back(first);
    first += power;
    power *= letters_.size();
  }
}

// Finds the length whose range holds n, then writes the rest as a number in base letters_.size(),
// last digit first. With letters a and b, n = 5 falls in length 2, which starts at 3; rank 2 has
// the digits 1 and 0, so the word is "ba".
std::string WordTable::word(uint64_t n) const {
  const auto at = std::upper_bound(firstOfLength_.begin(), firstOfLength_.end(), n);
  const auto length = static_cast<size_t>(at - firstOfLength_.begin() - 1);
  uint64_t rank = n - firstOfLength_[length];
  // Every word is made for every run of every file: no allocation but the word's own.
  std::array<size_t, 66> digits{};
  // With a single letter all digits stay 0, so the division is skipped.
  for (size_t k = length; k-- > 0 && letters_.size() > 1;) {
    digits[k] = static_cast<size_t>(rank % letters_.size());
    rank /= letters_.size();
  }
  std::string text;
  for (size_t k = 0; k < length; ++k) text += letters_[digits[k]];
  return text;
}

size_t WordTable::length(size_t i) const {
  const auto at = std::upper_bound(firstOfLength_.begin(), firstOfLength_.end(), uint64_t{word_[i]});
  return static_cast<size_t>(at - firstOfLength_.begin() - 1);
}

// Returns the id of a tape, its index in tapeEnd_. The first INTERNED different texts share one id
// for each repeat; a later text is stored again each time it comes.
uint32_t WordTable::tapeId(const std::string& text) {
  if (const auto found = interned_.find(text); found != interned_.end()) return found->second;
  tapes_ += text;
  const auto id = offsetOf(tapeEnd_.size());
  tapeEnd_.push_back(offsetOf(tapes_.size()));
  if (interned_.size() < INTERNED) interned_.emplace(text, id);
  return id;
}

void WordTable::reserve(size_t trials, size_t tapeBytes) {
  word_.reserve(trials);
  outcome_.reserve(trials);
  tape_.reserve(trials);
  steps_.reserve(trials);
  tapes_.reserve(tapeBytes);
}

void WordTable::add(uint64_t n, const Result& expected) {
  const uint32_t trial = offsetOf(word_.size());
  word_.push_back(offsetOf(n));
  // The ending takes the low seven bits and RAN the top one; outcome() masks RAN off again.
  outcome_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(expected.outcome) | (expected.ran ? RAN : 0)));
  tape_.push_back(tapeId(expected.text));
  steps_.push_back(expected.steps);
  if (expected.cycleStart != 0 || expected.cycleLength != 0)
    cycles_.push_back(Cycle{trial, expected.cycleStart, expected.cycleLength});
  if (expected.unwritten) unwritten_.push_back(Unwritten{trial, expected.unwritten});
}

// Expects no more than size() trials, as resize would otherwise append zeroed ones. The tapes
// stay, because interned_ still hands out their ids.
void WordTable::truncate(size_t trials) {
  word_.resize(trials);
  outcome_.resize(trials);
  tape_.resize(trials);
  steps_.resize(trials);
  // A leftover entry would attach itself to the next trial added under the same number.
  std::erase_if(cycles_, [&](const Cycle& c) { return c.trial >= trials; });
  std::erase_if(unwritten_, [&](const Unwritten& u) { return u.trial >= trials; });
}

// Tape id starts where tape id - 1 ends: after "ab" and "c", tapeEnd_ is 2, 3 and tape 1 is the
// range from 2 to 3. The view points into tapes_, so a later add may invalidate it.
std::string_view WordTable::tape(size_t i) const {
  const uint32_t id = tape_[i];
  const uint32_t from = id == 0 ? 0 : tapeEnd_[id - 1];
  return std::string_view(tapes_).substr(from, tapeEnd_[id] - from);
}

void WordTable::fill(size_t i, Trial& t) const {
  t.line = 0;
  t.input = word(word_[i]);
  t.margin = margin_;
  t.weight = 1;
  t.hidden = false;
  Result& r = t.expected;
  r.ran = (outcome_[i] & RAN) != 0;
  r.outcome = outcome(i);
  r.steps = steps_[i];
  // `t` still holds the previous trial, so fields without a stored value must be reset.
  r.cycleStart = r.cycleLength = 0;
  const auto trial = static_cast<uint32_t>(i);
  const auto cycle =
      std::lower_bound(cycles_.begin(), cycles_.end(), trial, [](const Cycle& c, uint32_t at) { return c.trial < at; });
  if (cycle != cycles_.end() && cycle->trial == trial) {
    r.cycleStart = cycle->start;
    r.cycleLength = cycle->length;
  }
  r.text.assign(tape(i));
  const auto unwritten = std::lower_bound(unwritten_.begin(), unwritten_.end(), trial,
                                          [](const Unwritten& u, uint32_t at) { return u.trial < at; });
  r.unwritten = unwritten != unwritten_.end() && unwritten->trial == trial ? unwritten->text : nullptr;
  const bool neverEnds = r.outcome == RunOutcome::Cycle || r.outcome == RunOutcome::StepLimit;
  t.anyTape = t.cycleOrLimit = semiDecider_ && neverEnds;
}

void CaseTable::reserve(size_t cases, size_t bytes) {
  rows_.reserve(cases);
  text_.reserve(bytes);
}

void CaseTable::add(Case&& c, int margin) {
  Row row;
  if (c.weight != 1) weights_.push_back(Weight{offsetOf(rows_.size()), c.weight});
  row.input = offsetOf(text_.size());
  text_ += c.input;
  row.expected = offsetOf(text_.size());
  text_ += c.expected;
  // Called only for its throw: the end of this text becomes the next row's input offset, so it
  // must fit before the row is added.
  offsetOf(text_.size());
  row.line = c.line;
  row.margin = static_cast<uint16_t>(c.margin.value_or(margin));
  row.outcome = static_cast<uint8_t>(c.outcome);
  row.flags = static_cast<uint8_t>((c.anyTape ? ANY_TAPE : 0) | (c.cycleOrLimit ? CYCLE_OR_LIMIT_PASSES : 0) |
                                   (c.hidden ? HIDDEN : 0));
  rows_.push_back(row);
}

// A row stores no end of its own: its expected tape runs to the next row's input, or to the end of
// the buffer for the last row. With input "ab" and tape "xyz" in the first row, the offsets are 0
// and 2 and the next row starts at 5.
std::string_view CaseTable::expectedOf(size_t i) const {
  const size_t end = i + 1 < rows_.size() ? rows_[i + 1].input : text_.size();
  return std::string_view(text_).substr(rows_[i].expected, end - rows_[i].expected);
}

void CaseTable::fill(size_t i, Trial& t) const {
  const Row& row = rows_[i];
  t.line = row.line;
  t.input.assign(std::string_view(text_).substr(row.input, row.expected - row.input));
  t.margin = row.margin;
  const auto weight = std::lower_bound(weights_.begin(), weights_.end(), static_cast<uint32_t>(i),
                                       [](const Weight& w, uint32_t at) { return w.row < at; });
  // lower_bound gives the first entry at or after row i, so the row must be compared before its
  // weight is used.
  t.weight = weight != weights_.end() && weight->row == i ? weight->weight : 1;
  t.hidden = (row.flags & HIDDEN) != 0;
  t.anyTape = (row.flags & ANY_TAPE) != 0;
  t.cycleOrLimit = (row.flags & CYCLE_OR_LIMIT_PASSES) != 0;
  Result& r = t.expected;
  r.ran = true;
  r.outcome = static_cast<RunOutcome>(row.outcome);
  r.steps = r.cycleStart = r.cycleLength = 0;
  r.text.assign(expectedOf(i));
  r.unwritten = nullptr;
}

size_t CaseTable::length(size_t i) const {
  const Row& row = rows_[i];
  return codePoints(std::string(std::string_view(text_).substr(row.input, row.expected - row.input)));
}

}  // namespace tmsim::course
