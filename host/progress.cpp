/*
 * Redraws one status line in place on standard error; shown_ holds the last whole percent drawn,
 * or -1 for none, so repeated values cost no output.
 */
#include "host/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vehost {

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(std::move(label)), enabled_(enabled && ::isatty(2)) {}

void ProgressBar::update(double fraction, const std::string& detail) {
    if (!enabled_)
        return;
    const int percent = int(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shown_)
        return;
    shown_ = percent;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    // 50 percent fills 50 * 30 / 100 = 15 cells.
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < percent * kWidth / 100 ? '#' : '-';
    bar[kWidth] = 0;
    std::fprintf(stderr, "\r%s [%s] %3d%%  %s", label_.c_str(), bar, percent, detail.c_str());
    std::fflush(stderr);
}

// The reset makes a second call, such as the destructor's, erase nothing.
void ProgressBar::finish() {
    if (enabled_ && shown_ >= 0)
        std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = -1;
}

} // namespace vehost
