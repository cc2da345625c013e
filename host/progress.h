// A progress bar on standard error, drawn only when it is a terminal. It
// ends its line when finished or destroyed, so that a message after it
// (an error, an interruption) starts on a clean line.
#pragma once

#include <cstdint>
#include <string>

namespace vehost {

class ProgressBar {
  public:
    // `enabled`: not --quiet; the bar is drawn only on a terminal.
    ProgressBar(std::string label, bool enabled);
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // `detail` follows the percentage ("2.1 / 6.0 s", "3 of 12 files").
    void update(double fraction, const std::string& detail);
    void finish();
    bool drawing() const { return enabled_; }

  private:
    std::string label_;
    bool enabled_;
    int shown_ = -1;
};

} // namespace vehost
