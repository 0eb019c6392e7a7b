// The run explorer: one run, forward and back to any step, on a screen of its
// own beside the run screen, whose trace line and outcome messages it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "machine/headless_run.h"
#include "machine/run_history.h"
#include "machine/store.h"

namespace tmsim {

inline constexpr std::string_view EXPLORE_LEGEND =
    "S,\x1A:vor \x1B:zur\x81"
    "ck Bild:100 .,:Wechsel Pos1,Ende G:gehe B,V:Zustand Leer:Lauf Esc";

// The explorer's rows; the tape strip keeps its own below.
inline constexpr int EXPLORE_STEP_ROW = 5;
inline constexpr int EXPLORE_NOTE_ROW = 6;
inline constexpr int EXPLORE_FIRST_PAST_ROW = 7;
inline constexpr int EXPLORE_PAST_ROWS = 13;
inline constexpr int EXPLORE_EXPLAIN_ROW = 20;

// What the block engine's memo may take beside the history's checkpoints.
inline constexpr uint64_t EXPLORE_MEMO_BYTES = uint64_t{16} << 20;

struct ExploreSetup {
  uint64_t maxSteps = DEFAULT_MAX_STEPS;  // 0: no limit
  HistoryLimits limits;
  // A line that explains how the run ended, for the row below the past steps;
  // none when not set or empty.
  std::function<std::string(const RunHistory&)> explainEnding;
};

class Explorer {
 public:
  Explorer(Console& console, const MachineStore& program, const RunPosition& start, const ExploreSetup& setup);

  void draw();
  // One key and what it asks for, a prompt's answer and a search included;
  // false after Esc.
  bool pass();
  const RunHistory& history() const { return history_; }

 private:
  enum class Ending : uint8_t { Done, Cancelled, Stopped };

  void drawStatus();
  void drawPast();
  void drawNote();
  bool extendedKey(uint8_t scan);
  bool plainKey(uint8_t key);
  void goTo(uint64_t target);
  void search(const StepFilter& filter, bool forward);
  void play();
  void askStep();
  void askState(bool forward);
  bool ask(std::string_view question, std::string& answer);
  template <typename Slice>
  Ending slices(std::string_view what, Slice&& slice, bool anyKeyStops);

  Console& console_;
  ExploreSetup setup_;
  RunHistory history_;
  std::string note_;
  uint64_t progress_ = 0;
};

// Shows the explorer until Esc; the last screen stays on the console.
void exploreRun(Console& console, const MachineStore& program, const RunPosition& start, const ExploreSetup& setup);

}  // namespace tmsim
