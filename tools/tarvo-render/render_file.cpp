/*
 * Renders one input through a prepared plug-in instance and records what happened. render_file
 * starts a session at the input's rate, builds a timeline over the input plus the session's tail
 * padding, and schedules notes and automation on it. It then writes an optional dry copy and the
 * output into pending files, and runs the session through a level meter in front of the writer.
 * Helpers fill the Summary and append warnings. Any failure returns a Stop, and the files already
 * made stay pending for the caller.
 */
#include "render_file.hpp"

#include <cctype>
#include <chrono>
#include <cmath>
#include <string_view>

#include "level_meter.hpp"
#include "song_events.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

// A parameter that acts between two channels (Width, Stereo spread, Pan, Balance).
bool acts_between_channels(std::string_view display_name) {
    // Lowercases the name, then accepts a word only where it stands whole, with a non-letter or an
    // end of the name on each side: 'Stereo width' and 'Pan' match, 'Expand' and 'Panic' do not.
    std::string name;
    for (const char c : display_name) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"width", "stereo", "spread", "balance", "pan"}) {
        const auto at = name.find(word);
        if (at == std::string::npos) continue;
        const auto after = at + std::string_view(word).size();
        const bool starts_word = at == 0 || !std::isalpha(static_cast<unsigned char>(name[at - 1]));
        const bool ends_word = after == name.size() || !std::isalpha(static_cast<unsigned char>(name[after]));
        if (starts_word && ends_word) return true;
    }
    return false;
}

// A mono file through a mono layout leaves a width or a pan nothing to act on, which the
// user most likely did not mean.
std::optional<std::string> unheard_in_mono(const Options& o, const Input& input, const RenderSession& session,
                                           const PreparedPlugin& prepared) {
    // Only a one-channel file rendered without --stereo through a one-channel output can leave
    // such a parameter nothing to act on; every other render returns nothing at once.
    if (input.file_channels != 1 || o.stereo || session.output_channels() != 1) return std::nullopt;
    std::optional<std::string> unheard;
    for (const auto& s : prepared.settings)
        if (!unheard && acts_between_channels(s.name) && s.value != s.info.default_value) unheard = s.name;
    for (const auto& a : prepared.automation)
        if (!unheard && acts_between_channels(a.info.name)) unheard = a.info.name;
    if (!unheard) return std::nullopt;
    return "'" + *unheard +
           "' acts between two channels and this render is mono; --stereo renders the mono file through the "
           "stereo layout";
}

// Fills the summary from the plug-in's descriptor, the plan, the task and the session. With
// --duration the input label gains the length actually read, e.g. 24000 frames at 48000 Hz adds ',
// the first 0.50 s'.
Summary describe(const Options& o, const Plan& plan, const PreparedPlugin& prepared, const FileTask& task,
                 const RenderSession& session) {
    Summary summary;
    const auto& descriptor = prepared.plugin->descriptor();
    const Input& input = task.input;
    const double rate = input.source->sample_rate();
    summary.plugin_name = descriptor.name;
    summary.plugin_version = descriptor.version;
    summary.plugin_id = descriptor.id;
    summary.plugin_path = plan.plugin_path;
    summary.input = input.label;
    if (o.duration_seconds)
        summary.input += ", the first " + fixed_text(static_cast<double>(input.frames) / rate, 2) + " s";
    summary.rate = rate;
    summary.in_channels = input.source->channels();
    summary.out_channels = session.output_channels();
    summary.layout = session.selected_layout();
    summary.settings = prepared.settings;
    for (const auto& a : prepared.automation) summary.automated.emplace_back(a.info.name, a.points.size());
    summary.notes_given = o.notes.has_value();
    summary.output = task.output;
    summary.format = task.format;
    return summary;
}

void note_timeline(const Options& o, const Plan& plan, const Timeline& timeline, std::uint64_t input_frames,
                   Summary& summary, std::vector<std::string>& warnings) {
    summary.start_tempo = plan.tempo_map.tempo_at(o.position_beats);
    summary.end_beat = timeline.beat_at(input_frames);
    summary.jumps = timeline.jumps();
    summary.loop_played = timeline.loop_played();
    // A loop warns only when the timeline never jumped and more than one pass was asked for, an
    // unset count being taken as 2. The text says whether the song started past the loop's end or
    // the render stopped before reaching it.
    if (o.loop && timeline.jumps() == 0 && o.loop->times.value_or(2) > 1) {
        warnings.push_back(o.position_beats >= o.loop->end
                               ? "--loop: the song starts at beat " + plain_number(o.position_beats) +
                                     ", after the loop's end, so it never loops"
                               : "--loop: the render ends before the song reaches the loop's end (beat " +
                                     plain_number(o.loop->end) + "), so it never loops");
    }
}

// The count picks singular or plural: 1 gives '1 note starts ... and was not sent', 3 gives '3
// notes start ... and were not sent'.
std::string notes_not_sent(std::size_t count, const std::string& where) {
    const bool one = count == 1;
    return std::to_string(count) + (one ? " note starts" : " notes start") + " " + where + " and " +
           (one ? "was" : "were") + " not sent";
}

// The user's notes the render could not play, and a plug-in that would ignore them.
void count_unplayed_notes(const Options& o, const Plan& plan, const SongSchedule& schedule,
                          const host::PluginInstance& plugin, Summary& summary, std::vector<std::string>& warnings) {
    const auto ports = plugin.note_ports(true);
    // Notes count as taken only when the plug-in reports at least one note port; a query that
    // gives nothing counts as none.
    summary.notes_taken = ports && !ports->empty();
    for (const std::size_t i : schedule.notes_not_started) {
        // The schedule lists unstarted notes by index into the plan's notes. Each is early when it
        // begins before --position and late otherwise.
        ++((*plan.notes)[i].start_beats < o.position_beats ? summary.notes_early : summary.notes_late);
    }
    if (summary.notes_late > 0) {
        warnings.push_back(
            notes_not_sent(summary.notes_late, "at or after the end of the input (beat " +
                                                   plain_number(std::round(summary.end_beat * 100.0) / 100.0) + ")"));
    }
    if (summary.notes_early > 0) {
        warnings.push_back(notes_not_sent(summary.notes_early, "before the song position the render starts at (beat " +
                                                                   plain_number(o.position_beats) + ")"));
    }
    if (summary.notes_taken) {
        if (auto why = notes_switched_off(plugin)) warnings.push_back(*why);
    }
}

SongSchedule schedule(const Options& o, const Plan& plan, const PreparedPlugin& prepared, const Input& input,
                      const Timeline& timeline, Summary& summary, std::vector<std::string>& warnings) {
    const std::vector<NoteSpan> no_notes;
    const auto& song_notes = plan.notes ? *plan.notes : no_notes;
    SongSchedule schedule = schedule_song(timeline, song_notes, input.frames, prepared.automation);
    if (!plan.notes) {
        // The demo's notes belong to its audio, which plays at one tempo from frame 0.
        add_notes(schedule, schedule_notes(input.demo_notes, start_tempo(o), summary.rate, input.frames));
    }
    if (plan.notes && !plan.notes->empty())
        count_unplayed_notes(o, plan, schedule, *prepared.plugin, summary, warnings);
    return schedule;
}

// Creates the dry copy as a pending file and writes it whole with two channels, at the input's
// rate and in the output's format. Any failure becomes a Stop with exit_failure.
std::expected<PendingFile, Stop> write_dry_copy(const Input& input, const fs::path& path, double rate,
                                                const OutputFormat& format) {
    auto file = PendingFile::create(path);
    if (!file) return stop(exit_failure, file.error());
    auto writer = AudioWriter::create_on(file->descriptor(), path, 2, rate, format);
    if (!writer) return stop(exit_failure, writer.error());
    if (auto ok = write_all(*writer, *input.dry); !ok) return stop(exit_failure, ok.error());
    return std::move(*file);
}

// The job holds the timeline by address, so the timeline must outlive the session's run.
// notes_requested records whether the plan gave notes, even an empty list.
RenderJob job_for(const Options& o, const Plan& plan, const Input& input, const Timeline& timeline,
                  const SongSchedule& schedule) {
    RenderJob job;
    job.input_frames = input.frames;
    job.timeline = &timeline;
    job.events = schedule.events;
    job.compensate_latency = o.compensate_latency;
    job.notes_requested = plan.notes.has_value();
    return job;
}

void level_warnings(const OutputFormat& format, const host::PluginInstance& plugin, const LevelMeter& meter,
                    std::vector<std::string>& warnings) {
    // No warning unless some sample went beyond full scale. Then the plug-in's output-level
    // parameter, when its parameter list can be read and holds one, goes to clipping_warning with
    // the format and the meter.
    if (meter.beyond_full_scale() == 0) return;
    const auto params = plugin.params();
    const auto trim = params ? output_level_param(*params) : std::nullopt;
    if (auto clipped = clipping_warning(format, meter, trim)) warnings.push_back(*clipped);
}

}  // namespace

std::expected<Rendered, Stop> render_file(const Options& o, const Plan& plan, PreparedPlugin& prepared, FileTask task,
                                          const ProgressFn& progress, std::vector<std::string>& warnings) {
    host::PluginInstance& plugin = *prepared.plugin;
    Input& input = task.input;
    const double rate = input.source->sample_rate();

    auto session = RenderSession::start(plugin, rate, input.source->channels(), o.block_frames);
    if (!session) return stop(exit_failure, session.error());
    if (auto unheard = unheard_in_mono(o, input, *session, prepared)) warnings.push_back(*unheard);

    Rendered r;
    r.summary = describe(o, plan, prepared, task, *session);
    // The run covers the input plus the padding the session derives from --tail, and the timeline
    // is built over that whole length.
    const std::uint64_t total = input.frames + session->padding(o.tail_seconds);
    const Timeline timeline(plan.tempo_map, o.position_beats, o.playing, o.loop, rate, total);
    note_timeline(o, plan, timeline, input.frames, r.summary, warnings);
    const SongSchedule events = schedule(o, plan, prepared, input, timeline, r.summary, warnings);

    // A dry copy is written only when the input carries dry audio, at the path dry_path_for
    // derives from the output. It is written before the output is opened, so its failure stops the
    // render before anything is rendered.
    if (input.dry) {
        r.summary.dry_path = dry_path_for(task.output);
        auto dry = write_dry_copy(input, *r.summary.dry_path, rate, task.format);
        if (!dry) return std::unexpected(dry.error());
        r.dry.emplace(std::move(*dry));
    }
    auto output_file = PendingFile::create(task.output);
    if (!output_file) return stop(exit_failure, output_file.error());
    auto writer =
        AudioWriter::create_on(output_file->descriptor(), task.output, session->output_channels(), rate, task.format);
    if (!writer) return stop(exit_failure, writer.error());

    const auto started = std::chrono::steady_clock::now();
    // The meter stands between the session and the writer, so the peak and the count beyond full
    // scale come from what is written. The time measured covers the run and the close.
    LevelMeter meter(*writer);
    auto stats = session->run(*input.source, meter, job_for(o, plan, input, timeline, events), progress);
    if (!stats) return stop(exit_failure, stats.error());
    // Closing the writer is checked, so a final write that fails stops the run instead of leaving
    // a short file to commit.
    if (auto closed = writer->close(); !closed) return stop(exit_failure, closed.error());
    r.summary.seconds_taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.summary.stats = std::move(*stats);
    if (auto short_by = cut_short(input, o, rate)) warnings.push_back(*short_by);
    r.summary.peak = meter.peak();
    r.summary.beyond_full_scale = meter.beyond_full_scale();
    level_warnings(task.format, plugin, meter, warnings);
    r.output.emplace(std::move(*output_file));
    return r;
}

}  // namespace tarvo_render
