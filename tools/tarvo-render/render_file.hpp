#pragma once
// One file through one prepared plug-in instance: the session, the song's events, the
// output written under a temporary name, and the record of what happened for the
// summary. Nothing is put in place here: the caller commits the files together.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input.hpp"
#include "options.hpp"
#include "pending_file.hpp"
#include "plan.hpp"
#include "plugin_setup.hpp"
#include "preparation.hpp"
#include "render_loop.hpp"
#include "stop.hpp"
#include "timeline.hpp"
#include "wav_io.hpp"

namespace tarvo_render {

struct Summary {
    std::string plugin_name;
    std::string plugin_id;
    std::string plugin_version;
    std::filesystem::path plugin_path;
    std::string input;
    std::optional<std::filesystem::path> input_path;
    std::optional<std::filesystem::path> dry_path;
    std::optional<std::filesystem::path> state_path;
    double rate = 0.0;
    std::uint32_t in_channels = 0;
    std::uint32_t out_channels = 0;
    std::string layout;
    std::vector<AppliedSetting> settings;
    std::vector<std::pair<std::string, std::size_t>> automated;  // parameter, points
    bool notes_given = false;
    bool notes_taken = true;  // the plug-in has a note input
    std::size_t notes_late = 0;
    std::size_t notes_early = 0;
    double start_tempo = default_tempo;
    double end_beat = 0.0;  // the song position where the input ends
    std::size_t jumps = 0;
    Timeline::LoopPlayed loop_played;
    RenderStats stats;
    OutputFormat format;
    std::filesystem::path output;
    float peak = 0.0f;  // of the output, before its format's clipping
    std::uint64_t beyond_full_scale = 0;
    double seconds_taken = 0.0;
};

struct FileTask {
    Input input;
    std::filesystem::path output;
    OutputFormat format;
};

struct Rendered {
    Summary summary;
    std::optional<PendingFile> dry;
    std::optional<PendingFile> output;
};

// What the render loses or guesses is added to `warnings`.
std::expected<Rendered, Stop> render_file(const Options& o, const Plan& plan, PreparedPlugin& prepared, FileTask task,
                                          const ProgressFn& progress, std::vector<std::string>& warnings);

}  // namespace tarvo_render
