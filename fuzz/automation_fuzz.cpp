// Fuzz entry for the renderer's automation parser: the input is the text of an
// --automation file or argument. Whatever it accepts must be a line a plug-in can be
// asked about (finite beats in range, ramps that move forward, a key and texts without
// the spaces around them), and each line written back must read as the same line.

#include <tarvo-render/automation_text.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tarvo_render;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "automation_fuzz: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fault(what);
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool trimmed(std::string_view s) { return s.empty() || (!space(s.front()) && !space(s.back())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = parse_automation(text);
    if (!lines) {
        check(lines.error().starts_with("line ") || lines.error().starts_with("item "),
              "a refusal names no line or item");
        return 0;
    }
    for (const AutomationLine& line : *lines) {
        check(std::isfinite(line.start_beat) && std::isfinite(line.end_beat), "a beat is not finite");
        check(std::fabs(line.start_beat) <= 1e6 && std::fabs(line.end_beat) <= 1e6, "a beat out of range");
        check(line.ramp ? line.end_beat > line.start_beat : line.end_beat == line.start_beat,
              "a ramp that does not move");
        check(!line.key.empty() && trimmed(line.key), "an empty or untrimmed key");
        check(line.key.find('=') == std::string::npos, "a key holding '='");
        check(trimmed(line.text) && trimmed(line.end_text), "an untrimmed text");
        check(line.ramp || line.end_text.empty(), "a step with a target");
        check(line.where.starts_with("line ") || line.where.starts_with("item "), "a line that says not where it is");

        const auto again = parse_automation(automation_text(line));
        if (!again || again->size() != 1) fault("a line written back was not read as one line");
        AutomationLine back = again->front();
        back.where = line.where;
        check(back == line, "a line written back reads differently");
    }
    return 0;
}
