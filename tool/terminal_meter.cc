/*
 * Draws the --progress line on standard error from the counters that fileDone and archiveAt feed,
 * redrawing at most once per kRedrawEvery and once more, with a newline, when the meter is
 * destroyed. A file-wide flag records whether a meter line stands, so that clearMeterLine can wipe
 * it before another message; each draw sets the flag, and clearing or destruction resets it. The
 * text itself comes from the static line, which gives sizes in binary units and the time left as
 * minutes and seconds, or hours when there are that many.
 */
#include "terminal_meter.h"

#include <cstdio>

namespace vesk_tool {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// Whether a meter's line stands, for clearMeterLine.
bool lineStands = false;

// Divides by 1024 until the value is below 1024 or the unit is TiB; 1536 gives "1.5 KiB", while
// 1000 stays "1000 B" with no fraction.
std::string amount(int64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

std::string duration(double seconds) {
  // Rounded to whole seconds: 125.4 shows "2:05", 3725 shows "1:02:05".
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

// The first entry draws at once: something shows from the start.
TerminalMeter::TerminalMeter(int64_t total) : total_(total), start_(Clock::now()), drawn_(start_ - kRedrawEvery) {}

TerminalMeter::~TerminalMeter() {
  // With a known total, the last line shows the total as done, however far the reading got.
  if (total_ >= 0) done_ = total_;  // the reading has ended, at the end or before
  draw();
  std::fputs("\n", stderr);
  lineStands = false;
}

void TerminalMeter::fileDone(int64_t bytes) {
  ++files_;
  if (total_ < 0) done_ += bytes;
  drawIfDue();
}

void TerminalMeter::archiveAt(int64_t bytes) {
  // The count never moves back and never passes the total.
  if (total_ >= 0 && bytes > done_) done_ = bytes < total_ ? bytes : total_;
  drawIfDue();
}

std::string TerminalMeter::line(int64_t total, int64_t done, int64_t files, double elapsed) {
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  const std::string speed = amount(static_cast<int64_t>(rate)) + "/s";
  if (total < 0) {
    return amount(done) + ", " + std::to_string(files) + (files == 1 ? " file, " : " files, ") + speed;
  }
  // An empty archive counts as done. E.g. 250 of 1000 bytes after one second gives 25%, 250 B/s
  // and "0:03 left".
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  std::string shown = amount(done) + " of " + amount(total) + " (" + std::to_string(percent) + "%), " + speed;
  if (done < total && rate > 0) shown += ", " + duration(static_cast<double>(total - done) / rate) + " left";
  return shown;
}

void TerminalMeter::drawIfDue() {
  const Clock::time_point now = Clock::now();
  // Calls within kRedrawEvery of the last draw only update counters.
  if (now - drawn_ < kRedrawEvery) return;
  drawn_ = now;
  draw();
}

void TerminalMeter::draw() {
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  // Back to the line's start, and the old line's tail wiped.
  std::fprintf(stderr, "\r%s\033[K", line(total_, done_, files_, elapsed).c_str());
  std::fflush(stderr);
  lineStands = true;
}

void clearMeterLine() {
  if (!lineStands) return;
  std::fputs("\r\033[K", stderr);
  lineStands = false;
}

}  // namespace vesk_tool
