#pragma once
// Automation as a plug-in reads it: the parameters found and the texts turned into values
// by the plug-in's own text conversion, as --set reads them, so any plug-in's units and
// names work.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <host/records.hpp>
#include "automation_text.hpp"
#include "param_values.hpp"

namespace tarvo_render {

// A step or ramp in the parameter's own values.
struct AutomationPoint {
    double start_beat = 0.0;
    double end_beat = 0.0;
    double from = 0.0;
    double to = 0.0;
    bool ramp = false;
};

struct ParamAutomation {
    host::ParamInfo info;
    double initial = 0.0;                 // the value before the first point
    std::vector<AutomationPoint> points;  // by beat, none overlapping

    // The value the automation gives at a song position. A ramp moves in a straight line in
    // normalized units (0 at the parameter's minimum, 1 at its maximum); a stepped
    // parameter takes the nearest of its steps.
    double value_at(double beat) const;
};

// What a resolution needs of the plug-in.
struct AutomationTarget {
    std::span<const host::ParamInfo> params;
    std::function<ParamTexts(const host::ParamInfo&)> texts;
    std::function<std::optional<double>(const host::ParamInfo&)> current_value;
};

// Parameters are found as --set finds them and texts read as --set reads them; an unknown
// parameter, a read-only or non-automatable one, a text the plug-in refuses or a value out
// of range, and points of one parameter that overlap, are refused with the line or item.
// A text the plug-in took in another spelling is told in `respelled`, once per spelling
// ("--automation item 2: 'NOTE' read as 'Note'").
std::expected<std::vector<ParamAutomation>, std::string> resolve_automation(
    std::span<const AutomationLine> lines, const AutomationTarget& target,
    std::vector<std::string>* respelled = nullptr);

}  // namespace tarvo_render
