// --progress: one line on standard error that redraws itself.
#ifndef VESK_TOOL_TERMINAL_METER_H_
#define VESK_TOOL_TERMINAL_METER_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "meter.h"

namespace vesk_tool {

// Shows bytes done of the total (or, where the total is unknown, bytes and
// files so far), the rate and the time left, redrawn at most a few times a
// second from its counters. Its line ends when it is destroyed.
class TerminalMeter : public vesk::Meter {
 public:
  // total: the archive's bytes to read; -1 where unknown (pack, a pipe).
  explicit TerminalMeter(int64_t total);
  ~TerminalMeter() override;
  TerminalMeter(const TerminalMeter&) = delete;
  TerminalMeter& operator=(const TerminalMeter&) = delete;

  void fileDone(int64_t bytes) override;
  void archiveAt(int64_t bytes) override;

  // The line as it reads after elapsed seconds; its own for a test.
  static std::string line(int64_t total, int64_t done, int64_t files, double elapsed);

 private:
  void drawIfDue();
  void draw();

  using Clock = std::chrono::steady_clock;
  int64_t total_;
  int64_t done_ = 0;  // archive bytes read, or with no total, file bytes
  int64_t files_ = 0;
  Clock::time_point start_;
  Clock::time_point drawn_;
};

// Wipes the meter's line, if one stands, so that a message starts at the
// line's beginning; the next redraw brings it back.
void clearMeterLine();

}  // namespace vesk_tool

#endif  // VESK_TOOL_TERMINAL_METER_H_
