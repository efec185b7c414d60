/*
 * Turns a fraction into bar text and keeps one terminal line current. update redraws the bar in
 * place after a carriage return, but only when the whole percentage or the trailing text has
 * changed, and finish ends the line once. A disabled display or a zero total draws nothing.
 */
#include "progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace tarvo_render {

bool stderr_is_terminal(const std::ostream& err) { return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1; }

std::string progress_bar(double fraction, int width) {
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Clamping keeps filled within 0 .. width; e.g. 0.52 at width 30 fills floor(15.6) = 15 '#'
    // and 15 '.' and shows 52%.
    const auto filled = static_cast<std::size_t>(std::floor(f * width));
    const auto percent = static_cast<int>(std::floor(f * 100.0));
    return "[" + std::string(filled, '#') + std::string(static_cast<std::size_t>(width) - filled, '.') + "] " +
           std::to_string(percent) + "%";
}

void ProgressDisplay::update(std::uint64_t done, std::uint64_t total, std::string_view after) {
    if (!enabled_ || total == 0) return;
    const double fraction = static_cast<double>(done) / static_cast<double>(total);
    const auto percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    if (percent == shown_percent_ && after == shown_after_) return;
    shown_percent_ = percent;
    shown_after_ = after;
    out_ << '\r' << progress_bar(fraction) << after << std::flush;
    open_line_ = true;
}

void ProgressDisplay::finish() {
    if (!open_line_) return;
    out_ << '\n' << std::flush;
    open_line_ = false;
}

}  // namespace tarvo_render
