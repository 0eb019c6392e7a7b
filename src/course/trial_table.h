// The trials of a check held compactly, so that a million of them take a few
// bytes each beyond their text: words are made from their number, and a case
// file's inputs and tapes share one buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "course/case_file.h"
#include "course/grading.h"

namespace tmsim::course {

class TrialTable {
 public:
  virtual ~TrialTable() = default;
  virtual size_t size() const = 0;
  // Trial i into `t`, whose strings keep their room for the next one.
  virtual void fill(size_t i, Trial& t) const = 0;
  // The characters of trial i's input.
  virtual size_t length(size_t i) const = 0;
};

// Every word over some letters up to a length, by length and then in the
// order of the letters, with what the model did on each.
class WordTable : public TrialTable {
 public:
  // `letters` as UTF-8, one text per letter.
  WordTable(std::vector<std::string> letters, int margin);

  // The n-th word of all, counted from the empty word.
  std::string word(uint64_t n) const;
  // Room for this many trials; pages the runs never fill cost nothing.
  void reserve(size_t trials, size_t tapeBytes);
  // Word n and the model's result on it as the next trial.
  void add(uint64_t n, const Result& expected);
  void truncate(size_t trials);
  // Where the model does not end, any run that does not end passes.
  void setSemiDecider(bool semi) { semiDecider_ = semi; }

  RunOutcome outcome(size_t i) const { return static_cast<RunOutcome>(outcome_[i] & OUTCOME_BITS); }
  std::string_view tape(size_t i) const;

  size_t size() const override { return word_.size(); }
  void fill(size_t i, Trial& t) const override;
  size_t length(size_t i) const override;

 private:
  static constexpr uint8_t RAN = 0x80, OUTCOME_BITS = 0x7F;
  // Past this many different tapes the model is no decider, and looking its tapes up saves nothing.
  static constexpr size_t INTERNED = 64;
  struct Cycle {
    uint32_t trial = 0;
    uint64_t start = 0, length = 0;
  };
  struct Unwritten {
    uint32_t trial = 0;
    std::shared_ptr<const std::string> text;
  };
  uint32_t tapeId(const std::string& text);

  std::vector<std::string> letters_;
  int margin_ = 0;
  bool semiDecider_ = false;
  std::vector<uint64_t> firstOfLength_;  // the number of the first word of each length
  std::vector<uint32_t> word_;           // per trial: its word's number
  std::vector<uint8_t> outcome_;         // per trial: the model's ending, with RAN
  std::vector<uint32_t> tape_;           // per trial: its tape among tapeEnd_
  std::vector<uint64_t> steps_;
  std::vector<Cycle> cycles_;         // of the trials that end in a cycle, in order
  std::vector<Unwritten> unwritten_;  // of the trials with both tapes of a missing entry, in order
  std::string tapes_;                 // every different tape, one after the other
  std::vector<uint32_t> tapeEnd_;     // where each ends in tapes_
  std::unordered_map<std::string, uint32_t> interned_;
};

// The lines of a case file.
class CaseTable : public TrialTable {
 public:
  void reserve(size_t cases, size_t bytes);
  // `margin` where the case names none.
  void add(Case&& c, int margin);

  size_t size() const override { return rows_.size(); }
  void fill(size_t i, Trial& t) const override;
  size_t length(size_t i) const override;

 private:
  static constexpr uint8_t ANY_TAPE = 1, CYCLE_OR_LIMIT_PASSES = 2, HIDDEN = 4;
  struct Row {
    uint32_t input = 0, expected = 0;  // where each starts in text_
    int32_t line = 0;
    uint16_t margin = 0;
    uint8_t outcome = 0, flags = 0;
  };
  struct Weight {
    uint32_t row = 0;
    double weight = 1;
  };
  std::string_view expectedOf(size_t i) const;

  std::string text_;
  std::vector<Row> rows_;
  std::vector<Weight> weights_;  // of the rows that weigh other than 1, in order
};

}  // namespace tmsim::course
