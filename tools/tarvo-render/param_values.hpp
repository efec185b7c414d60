#pragma once
// What a typed parameter value means. The plug-in's own text conversion decides, so any
// plug-in's units and names work; on top of it come the two rules a careful tool keeps:
// a switch takes only its own texts and the usual spellings of on and off, and a value the
// plug-in would quietly clamp to an end of its range is refused, with the range.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <host/records.hpp>

namespace tarvo_render {

// One parameter's text conversion in both directions, as the plug-in offers it (no value:
// the plug-in refused).
struct ParamTexts {
    std::function<std::optional<std::string>(double value)> to_text;
    std::function<std::optional<double>(std::string_view text)> to_value;
};

// A stepped parameter of two values the plug-in shows as Off and On (or false and true,
// 0 and 1).
bool is_switch(const host::ParamInfo& info, const ParamTexts& texts);

// The value `text` stands for, or a sentence saying why not, e.g.
// "150 % is outside 0 % .. 100 %" or "'Bypass' refuses 'yes' (it takes: Off, On, ...)".
std::expected<double, std::string> value_of_text(const host::ParamInfo& info, std::string_view text,
                                                 const ParamTexts& texts);

// What a refusal adds so the next try succeeds: " (it takes: 1/1, 1/2, ...)" for a handful
// of steps, " (it takes 0 % .. 100 %)" otherwise, or nothing when the plug-in cannot say.
std::string accepted_texts(const host::ParamInfo& info, const ParamTexts& texts);

}  // namespace tarvo_render
