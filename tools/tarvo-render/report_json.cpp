/*
 * Builds the --json output as nlohmann ordered_json, so keys come out in the order they are
 * written here. file_json assembles one rendered file's record from the options, plan and Summary,
 * with transport, settings, automation and note sections. summary_json adds the tool and plug-in
 * blocks to that record, while batch_json puts them once at the top and lists each entry as either
 * a file record or a failure. report_stop handles a run that ends early, and every result is
 * dumped as a single line.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "report.hpp"

namespace tarvo_render {
namespace {

using Json = nlohmann::ordered_json;

// TARVO_RENDER_VERSION must be defined when this file is compiled; the same tool block goes into
// single and batch output.
Json tool_json() { return {{"name", "tarvo-render"}, {"version", TARVO_RENDER_VERSION}}; }

Json plugin_json(const Summary& s) {
    return {
        {"name", s.plugin_name}, {"id", s.plugin_id}, {"version", s.plugin_version}, {"path", s.plugin_path.string()}};
}

Json settings_json(const std::vector<AppliedSetting>& settings) {
    Json list = Json::array();
    for (const auto& s : settings) list.push_back({{"name", s.name}, {"text", s.text}, {"value", s.value}});
    return list;
}

// A batch's transport is the one asked for; a file's adds what its render played.
Json transport_json(const Options& o, const Plan& plan, const Summary* s) {
    Json tempo_map = Json::array();
    for (const TempoStep& step : plan.tempo_map.steps()) tempo_map.push_back({{"beat", step.beat}, {"bpm", step.bpm}});
    // With a Summary the tempo is the one the render started at; a batch has no single render, so
    // its tempo is read from the tempo map at the asked position. An empty tempo_from becomes null
    // rather than an empty string.
    Json j = {{"tempo", s ? s->start_tempo : plan.tempo_map.tempo_at(o.position_beats)},
              {"tempo_map", tempo_map},
              {"tempo_from", plan.tempo_from.empty() ? Json(nullptr) : Json(plan.tempo_from)},
              {"playing", o.playing},
              {"position_beats", o.position_beats}};
    if (o.loop) {
        j["loop"] = {{"start_beats", o.loop->start},
                     {"end_beats", o.loop->end},
                     {"times", o.loop->times ? Json(*o.loop->times) : Json(nullptr)}};
        // Jumps and passes played are only known after a render, so a batch's loop block leaves
        // them out.
        if (s) {
            j["loop"]["jumps"] = s->jumps;
            j["loop"]["played"] = s->loop_played.whole;
            j["loop"]["cut_short"] = s->loop_played.cut_short;
        }
    }
    return j;
}

Json notes_json(const Plan& plan, const Summary& s) {
    return {{"given", s.notes_given},        {"taken", s.notes_taken},
            {"sent", s.stats.notes_sent},    {"after_input_end", s.notes_late},
            {"before_start", s.notes_early}, {"other_channels", plan.notes_other_channels}};
}

Json optional_path(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path->string()) : Json(nullptr);
}

// The record of one rendered file, alone or as an entry of a batch.
Json file_json(const Options& o, const Plan& plan, const Summary& s, const std::vector<std::string>& warnings) {
    // For example, 480000 processed frames at 48000 Hz are 10 s of audio, and a render that took
    // 0.5 s gives a realtime_factor of 20. A seconds_taken of zero gives a factor of 0 instead of
    // a division by zero.
    const double audio_seconds = static_cast<double>(s.stats.processed_frames) / s.rate;
    Json automation = Json::array();
    for (const auto& [name, points] : s.automated) automation.push_back({{"parameter", name}, {"points", points}});
    // A peak of 0.5 becomes about -6.02 dBFS; a peak of zero has no finite logarithm and is
    // written as null.
    return {
        {"ok", true},
        {"input", optional_path(s.input_path)},
        {"input_description", s.input},
        {"output", s.output.string()},
        {"format", format_name(s.format)},
        {"dry_copy", optional_path(s.dry_path)},
        {"state", optional_path(s.state_path)},
        {"sample_rate", s.rate},
        {"channels", {{"in", s.in_channels}, {"out", s.out_channels}}},
        {"layout", s.layout.empty() ? Json(nullptr) : Json(s.layout)},
        {"transport", transport_json(o, plan, &s)},
        {"settings", settings_json(s.settings)},
        {"automation", {{"parameters", automation}, {"values_sent", s.stats.param_events_sent}}},
        {"notes", notes_json(plan, s)},
        {"transport_events", s.stats.transport_events_sent},
        {"frames",
         {{"processed", s.stats.processed_frames}, {"written", s.stats.written_frames}, {"block", o.block_frames}}},
        {"latency", {{"frames", s.stats.latency}, {"compensated", o.compensate_latency}}},
        {"level",
         {{"peak_dbfs", s.peak > 0.0f ? Json(20.0 * std::log10(static_cast<double>(s.peak))) : Json(nullptr)},
          {"samples_beyond_full_scale", s.beyond_full_scale}}},
        {"seconds", s.seconds_taken},
        {"realtime_factor", s.seconds_taken > 0.0 ? audio_seconds / s.seconds_taken : 0.0},
        {"warnings", warnings},
    };
}

Json entry_json(const Options& o, const Plan& plan, const BatchEntry& e) {
    // An entry without a summary is reported as a failure carrying its error text.
    if (e.summary) return file_json(o, plan, *e.summary, e.warnings);
    return {{"ok", false}, {"input", e.input}, {"output", e.output.string()}, {"error", *e.error}};
}

}  // namespace

int report_stop(const Options& o, std::ostream& out, std::ostream& err, const Stop& s) {
    err << "tarvo-render: " << s.message << "\n";
    // The error always goes to err; with --json a short failure object also goes to out, so a
    // script reading standard output still gets one object.
    if (o.json) out << Json{{"ok", false}, {"error", s.message}}.dump() << "\n";
    return s.code;
}

std::string summary_json(const Options& o, const Plan& plan, const Summary& s,
                         const std::vector<std::string>& warnings) {
    Json j = file_json(o, plan, s, warnings);
    // A lone render carries the tool and plug-in blocks itself, after the file fields.
    j["tool"] = tool_json();
    j["plugin"] = plugin_json(s);
    return j.dump();
}

std::string batch_json(const Options& o, const Plan& plan, const BatchOutcome& batch) {
    Json files = Json::array();
    for (const auto& e : batch.entries) files.push_back(entry_json(o, plan, e));
    const std::size_t failed = batch.failed();
    // ok below is true only when no entry failed.
    const std::size_t rendered = batch.entries.size() - failed;
    // Any rendered entry supplies the plug-in's name, id and version; when every file failed, only
    // the plan's plug-in path is known.
    const Summary* any = batch.any_summary();
    // files_per_second is 0 when no time was measured; 12 files rendered in 3 s give 4.
    const Json j = {
        {"ok", failed == 0},
        {"tool", tool_json()},
        {"plugin", any ? plugin_json(*any) : Json{{"path", plan.plugin_path.string()}}},
        {"output_dir", batch.dir.string()},
        {"format", format_name(batch.format)},
        {"jobs", batch.jobs},
        {"transport", transport_json(o, plan, nullptr)},
        {"settings", settings_json(batch.settings)},
        {"state", o.save_state ? Json(*o.save_state) : Json(nullptr)},
        {"rendered", rendered},
        {"failed", failed},
        {"seconds", batch.seconds},
        {"files_per_second", batch.seconds > 0.0 ? static_cast<double>(rendered) / batch.seconds : 0.0},
        {"warnings", batch.warnings},
        {"files", files},
    };
    return j.dump();
}

}  // namespace tarvo_render
