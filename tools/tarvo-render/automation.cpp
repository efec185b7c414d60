/*
 * Turns --automation lines into one sorted list of points per parameter and then gives the
 * parameter's value at any beat. resolve_automation looks each line's parameter up, refuses
 * read-only or non-automatable ones, reads the value texts and inserts the point in beat order,
 * refusing overlaps. A parallel list of line locations lets an error name the line already
 * covering that spot. value_at walks the points up to the beat, holding steps and interpolating
 * ramps between the parameter's minimum and maximum.
 */
#include "automation.hpp"

#include <algorithm>
#include <cmath>

#include "options.hpp"
#include "plugin_setup.hpp"

namespace tarvo_render {
namespace {

double normalized(const host::ParamInfo& info, double value) {
    const double span = info.max_value - info.min_value;
    // A parameter whose range has zero width maps to 0 instead of dividing by zero.
    return span > 0.0 ? (value - info.min_value) / span : 0.0;
}

double plain(const host::ParamInfo& info, double normal) {
    return info.min_value + normal * (info.max_value - info.min_value);
}

}  // namespace

double ParamAutomation::value_at(double beat) const {
    double value = initial;
    for (const AutomationPoint& p : points) {
        // Points are sorted by start, so the first one not yet started ends the walk.
        if (beat < p.start_beat) break;
        // A step, or a ramp already finished, holds its target value.
        if (!p.ramp || beat >= p.end_beat) {
            value = p.to;
            continue;
        }
        const double a = normalized(info, p.from);
        const double b = normalized(info, p.to);
        value = plain(info, a + (b - a) * (beat - p.start_beat) / (p.end_beat - p.start_beat));
    }
    // Stepped parameters are rounded after interpolation, then the value is clamped to the range.
    if (info.flags & clap_abi::param_is_stepped) value = std::round(value);
    return std::clamp(value, info.min_value, info.max_value);
}

std::expected<std::vector<ParamAutomation>, std::string> resolve_automation(std::span<const AutomationLine> lines,
                                                                            const AutomationTarget& target,
                                                                            std::vector<std::string>* respelled) {
    std::vector<ParamAutomation> automated;
    std::vector<std::pair<std::string, std::string>> told;  // typed, read as
    std::vector<std::vector<std::string>> where;            // per automated parameter, per point
    for (const AutomationLine& line : lines) {
        const auto fail = [&](const std::string& why) {
            return std::unexpected("--automation " + line.where + ": " + why);
        };
        auto info = find_param(target.params, line.key, "--automation");
        if (!info) return fail(info.error());
        if (info->flags & clap_abi::param_is_readonly) return fail("'" + info->name + "' is read-only");
        if (!(info->flags & clap_abi::param_is_automatable)) return fail("'" + info->name + "' cannot be automated");

        const ParamTexts texts = target.texts(*info);
        // Each distinct pair of typed text and its reading is reported once across all lines, and
        // only when a respelled list was passed.
        const auto tell = [&](const std::string& typed, const ReadValue& read) {
            if (!respelled || read.read_as.empty()) return;
            if (std::ranges::find(told, std::pair{typed, read.read_as}) != told.end()) return;
            told.emplace_back(typed, read.read_as);
            respelled->push_back("--automation " + line.where + ": '" + typed + "' read as '" + read.read_as + "'");
        };
        const auto from = value_of_text(*info, line.text, texts);
        if (!from) return fail(from.error());
        tell(line.text, *from);
        // A step has the same from and to value; only a ramp reads an end value.
        AutomationPoint point{line.start_beat, line.end_beat, from->value, from->value, line.ramp};
        if (line.ramp) {
            const auto to = value_of_text(*info, line.end_text, texts);
            if (!to) return fail(to.error());
            tell(line.end_text, *to);
            point.to = to->value;
        }

        // The first line for a parameter starts its entry, with the plug-in's current value as
        // initial, or the default when there is none.
        auto found = std::ranges::find_if(automated, [&](const ParamAutomation& a) { return a.info.id == info->id; });
        if (found == automated.end()) {
            const auto initial = target.current_value(*info);
            automated.push_back({*info, initial.value_or(info->default_value), {}});
            where.emplace_back();
            found = automated.end() - 1;
        }
        auto& points = found->points;
        // `where` runs parallel to `automated` and each inner list parallel to its points, so a
        // conflict can quote the line it clashes with.
        auto& lines_of = where[static_cast<std::size_t>(found - automated.begin())];
        // Kept in beat order; a point may touch its neighbours but not reach into them.
        const auto at = std::ranges::upper_bound(points, point.start_beat, {}, &AutomationPoint::start_beat);
        const auto index = static_cast<std::size_t>(at - points.begin());
        const auto overlaps = [](const AutomationPoint& a, const AutomationPoint& b) {
            // A ramp over beats 4 to 8 may be followed by a point at beat 8, but one at beat 6
            // reaches into it; two steps at the same beat also clash.
            return a.end_beat > b.start_beat || (a.start_beat == b.start_beat && !a.ramp && !b.ramp);
        };
        // The list is ordered and free of overlaps, so checking the two neighbours is enough.
        if (index > 0 && overlaps(points[index - 1], point)) {
            return fail("'" + info->name + "' is already automated there (" + lines_of[index - 1] + ")");
        }
        if (index < points.size() && overlaps(point, points[index])) {
            return fail("'" + info->name + "' is already automated there (" + lines_of[index] + ")");
        }
        // Both inserts use the same index, keeping the points and their line locations aligned.
        points.insert(at, point);
        lines_of.insert(lines_of.begin() + static_cast<std::ptrdiff_t>(index), line.where);
    }
    return automated;
}

}  // namespace tarvo_render
