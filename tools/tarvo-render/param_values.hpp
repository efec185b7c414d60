#pragma once
// What a typed parameter value means. The plug-in's own text conversion decides, so any
// plug-in's units and names work; on top of it come the rules a careful tool keeps: a
// switch takes only its own texts and the usual spellings of on and off, a text the
// plug-in refuses is tried again as its display spells it (and the user told), and a value
// the plug-in would quietly clamp to an end of its range is refused, with the range.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a typed text was read as.
struct ReadValue {
    double value = 0.0;
    // The spelling the plug-in took, when it refused the text as typed and took another
    // spelling of it (see respellings); empty when it took the text as typed.
    std::string read_as;
};

// The value `text` stands for, or a sentence saying why not, e.g.
// "150 % is outside 0 % .. 100 %" or "'Bypass' refuses 'yes' (it takes: Off, On, ...)".
// The plug-in reads the text as typed first; only a text it refuses is tried again in
// the spellings it shows.
std::expected<ReadValue, std::string> value_of_text(const host::ParamInfo& info, std::string_view text,
                                                    const ParamTexts& texts);

// A refused text as the plug-in's own display spells it, as people write what they read:
// a choice's label in another case ("NOTE", "minor" for Note, Minor), a unit with or
// without the space before it ("70%" for 70 %, "90 °" for 90°, "80hz" for 80 Hz), a
// minus sign typed as U+2212 ("−12 dB"). The display is asked for its labels and units,
// so any plug-in's work; the texts that differ from the typed one, best first.
std::vector<std::string> respellings(const host::ParamInfo& info, std::string_view typed, const ParamTexts& texts);

// What a refusal adds so the next try succeeds: " (it takes: 1/1, 1/2, ...)" for a handful
// of steps, " (it takes 0 % .. 100 %)" otherwise, or nothing when the plug-in cannot say.
std::string accepted_texts(const host::ParamInfo& info, const ParamTexts& texts);

}  // namespace tarvo_render
