#pragma once
// A one-line progress bar redrawn in place, for renders long enough to wait on.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvo_render {

// "[#####.....] 52%" for a fraction 0..1 (clamped) and a bar `width` characters wide.
std::string progress_bar(double fraction, int width = 30);

// Whether a bar is worth drawing on `err`: only the terminal's standard error redraws a
// line in place.
bool stderr_is_terminal(const std::ostream& err);

class ProgressDisplay {
public:
    // A disabled display draws nothing, so logs and pipes stay free of carriage returns.
    ProgressDisplay(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    ~ProgressDisplay() { finish(); }

    // Redraws only when the whole percentage or the text after the bar changes.
    void update(std::uint64_t done, std::uint64_t total, std::string_view after = {});
    // Ends the bar's line, once, if a bar was drawn.
    void finish();
    // The next update draws the bar again, on a fresh line.
    void reset() { shown_percent_ = -1; }

private:
    std::ostream& out_;
    bool enabled_;
    int shown_percent_ = -1;
    std::string shown_after_;
    bool open_line_ = false;
};

}  // namespace tarvo_render
