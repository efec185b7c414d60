#pragma once
// Parameter automation as written: "BEAT PARAM=TEXT" sets a parameter at a beat (a step),
// "BEAT..BEAT PARAM=TEXT..TEXT" moves it in a straight line between two beats (a ramp).
// Only the shape is read here; which parameter and which value a text names is the
// plug-in's to say (automation.hpp).

#include <string>
#include <string_view>
#include <vector>

#include "parsed.hpp"

namespace tarvo_render {

struct AutomationLine {
    std::string where;  // "line 3" or "item 2", for messages
    double start_beat = 0.0;
    double end_beat = 0.0;  // the start again for a step
    bool ramp = false;
    std::string key;
    std::string text;
    std::string end_text;  // a ramp's target

    friend bool operator==(const AutomationLine&, const AutomationLine&) = default;
};

// Lines of a file, or items separated by ';' on the command line (a ',' can be part of a
// value's text). '#' comments as in note lists. Beats lie within -1000000 .. 1000000 and a
// ramp ends after it starts. The error names the line or item.
Parsed<std::vector<AutomationLine>> parse_automation(std::string_view text);

// The line as it reads back to the same beats, key and texts.
std::string automation_text(const AutomationLine& line);

}  // namespace tarvo_render
