/*
 * Runs the command-line tool: it parses the options, answers --help or --version, and otherwise
 * renders one file or a batch. A single render checks the files, plan and output format, opens or
 * synthesizes the input, prepares the plug-in, renders with a progress bar and then commits the
 * state file, dry copy and output together. A batch makes the same checks and the plug-in
 * preparation for every file first, creates the output directory only after they pass, then
 * renders the entries with several jobs. Every failure comes back as a Stop, which report_stop
 * turns into the exit code.
 */
#include "app.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "batch.hpp"
#include "input.hpp"
#include "options.hpp"
#include "pending_file.hpp"
#include "plan.hpp"
#include "plugin_search.hpp"
#include "plugin_setup.hpp"
#include "preparation.hpp"
#include "progress.hpp"
#include "render_file.hpp"
#include "report.hpp"
#include "stop.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

// One file named and no --demo: most likely a forgotten output or a misspelled input, and
// never a request to render the demo into it.
Stop no_input_given(const std::string& lone) {
    // An existing audio file named alone is likely an input missing its output, so the message
    // says how to render it or how to overwrite it with the demo.
    if (is_audio_file(lone)) {
        return Stop{exit_usage, "'" + lone +
                                    "' is an audio file that already exists. To render it, name an output as well: "
                                    "tarvo-render [options] " +
                                    lone + " OUTPUT.wav; to render the demo over it, add --demo -y"};
    }
    std::error_code ec;
    // With an error_code, exists() does not throw, and a failed lookup counts as "does not exist".
    const std::string what = fs::exists(lone, ec) ? "is not an audio file" : "does not exist";
    return Stop{exit_usage, "no input given: '" + lone + "', the only file named, " + what +
                                ". Give an input and an output (tarvo-render [options] INPUT OUTPUT), or --demo to "
                                "render the built-in demo into '" +
                                lone + "'"};
}

std::vector<FileRole> single_outputs(const Options& o) {
    std::vector<FileRole> roles = {{"the output", o.output, true}};
    // The demo also writes a dry copy beside the output, so that path is checked as a second
    // output.
    if (o.demo) roles.push_back({"the demo's dry copy", dry_path_for(o.output), true});
    return roles;
}

struct SingleRun {
    Plan plan;
    Summary summary;
};

std::expected<SingleRun, Stop> render_one(const Options& o, std::ostream& err, std::vector<std::string>& warnings) {
    // With no input and no --demo, o.output holds the only file named.
    if (!o.input && !o.demo) return std::unexpected(no_input_given(o.output));
    auto plan = make_plan(o);
    if (!plan) return std::unexpected(plan.error());
    std::vector<FileRole> inputs;
    if (o.input) inputs.push_back({"the input", *o.input, false});
    // Inputs and outputs are checked before any input is opened or plug-in prepared, so a wrong
    // path stops the run without doing that work.
    if (auto ok = check_files(o, *plan, inputs, single_outputs(o)); !ok) return std::unexpected(ok.error());
    const auto container = container_of(o.output);
    if (!container) return stop(exit_usage, container.error());
    const auto format = output_format(*container, o.bits);
    if (!format) return stop(exit_usage, format.error());
    position_warnings(o, warnings);

    auto input = open_input(o.input, o, warnings);
    if (!input) return std::unexpected(input.error());
    auto preparation = prepare(o, *plan, warnings);
    if (!preparation) return std::unexpected(preparation.error());
    // An input with no source means the demo, which is synthesized only after preparation has
    // succeeded.
    if (!input->source) synthesize_demo(o, *input);
    // The bar shows only on a terminal and for more than two seconds of audio: 96000 frames at 48
    // kHz is exactly 2.0 s and gets no bar.
    ProgressDisplay progress(
        err, stderr_is_terminal(err) && static_cast<double>(input->frames) / input->source->sample_rate() > 2.0);
    auto rendered = render_file(
        o, *plan, preparation->first, FileTask{std::move(*input), o.output, *format},
        [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); }, warnings);
    // The bar is finished before the result is checked, so a failed render still leaves the
    // terminal line closed.
    progress.finish();
    if (!rendered) return std::unexpected(rendered.error());
    // The state file, the dry copy and the output are committed in one call, honouring the
    // overwrite flag.
    if (auto ok = commit_together({&preparation->state_file, &rendered->dry, &rendered->output}, o.overwrite); !ok)
        return stop(exit_failure, ok.error());
    Summary summary = std::move(rendered->summary);
    if (o.input) summary.input_path = *o.input;
    if (o.save_state) summary.state_path = *o.save_state;
    return SingleRun{std::move(*plan), std::move(summary)};
}

int render_single(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<std::string> warnings;
    const auto run = render_one(o, err, warnings);
    if (!run) return report_stop(o, out, err, run.error());
    // Warnings from before the render come first, then the ones the render itself gathered.
    std::vector<std::string> all = warnings;
    all.insert(all.end(), run->summary.stats.warnings.begin(), run->summary.stats.warnings.end());
    print_warnings(err, all);
    if (o.json) {
        out << summary_json(o, run->plan, run->summary, all) << "\n";
    } else {
        print_summary(out, o, run->plan, run->summary);
    }
    return exit_ok;
}

// Each input renders to DIR/<its stem>.<the format's extension>.
std::vector<BatchEntry> batch_entries(const Options& o, const fs::path& dir, const OutputFormat& format,
                                      std::vector<FileRole>& roles) {
    std::vector<BatchEntry> entries;
    for (std::size_t i = 0; i < o.batch_inputs.size(); ++i) {
        const std::string& in = o.batch_inputs[i];
        // An input 'a/kick.flac' rendered as WAV becomes DIR/kick.wav.
        const fs::path output = dir / (fs::path(in).stem().string() + extension_of(format.container));
        entries.push_back({in, output, std::nullopt, std::nullopt, {}});
        // Inputs are numbered from 1 in messages and are marked as not written, outputs as
        // written.
        roles.push_back({"input " + std::to_string(i + 1), in, false});
        roles.push_back({"the output of input " + std::to_string(i + 1), output, true});
    }
    return entries;
}

std::expected<void, Stop> make_directory(const fs::path& dir) {
    std::error_code ec;
    // An existing path is taken as is; render_batch has already refused one that is not a
    // directory.
    if (fs::exists(dir, ec)) return {};
    fs::create_directories(dir, ec);
    if (ec) return stop(exit_failure, "cannot make the directory '" + dir.string() + "': " + ec.message());
    return {};
}

// The checks and the plug-in's answers to the settings come first, for every file at
// once; then the files render side by side.
int render_batch(const Options& o, std::ostream& out, std::ostream& err) {
    const auto fail = [&](const Stop& s) { return report_stop(o, out, err, s); };
    auto plan = make_plan(o);
    if (!plan) return fail(plan.error());
    BatchOutcome batch;
    batch.dir = *o.output_dir;
    std::error_code ec;
    if (fs::exists(batch.dir, ec) && !fs::is_directory(batch.dir, ec))
        return fail({exit_usage, "-o '" + batch.dir.string() + "' is not a directory"});
    // Without --format a batch writes WAV.
    const auto format = output_format(o.format.value_or(Container::Wav), o.bits);
    if (!format) return fail({exit_usage, format.error()});
    batch.format = *format;
    std::vector<FileRole> roles;
    batch.entries = batch_entries(o, batch.dir, batch.format, roles);
    // The inputs travel in the roles list, so no separate input list is passed.
    if (auto ok = check_files(o, *plan, {}, roles); !ok) return fail(ok.error());
    position_warnings(o, batch.warnings);

    auto preparation = prepare(o, *plan, batch.warnings);
    if (!preparation) return fail(preparation.error());
    // The settings are kept for the summary before the first instance is dropped.
    batch.settings = preparation->first.settings;
    // Every file has an instance of its own; the first has given its answers.
    preparation->first = {};
    // The directory is made only after every check and the preparation have passed, so a refused
    // batch creates nothing on disk.
    if (auto ok = make_directory(batch.dir); !ok) return fail(ok.error());
    print_warnings(err, batch.warnings);

    batch.jobs = batch_jobs(o, batch.entries.size());
    // The timer covers only the rendering, not the checks or the preparation.
    const auto started = std::chrono::steady_clock::now();
    render_entries(batch.entries, batch.jobs, o, *plan, *preparation, batch.format, err);
    batch.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Only the state file is committed here.
    if (auto ok = commit_together({&preparation->state_file}, o.overwrite); !ok)
        return fail({exit_failure, ok.error()});

    if (o.json) {
        out << batch_json(o, *plan, batch) << "\n";
    } else {
        print_batch_summary(out, o, batch);
    }
    // One failed entry makes the whole batch exit with failure, even when the others rendered.
    return batch.failed() == 0 ? exit_ok : exit_failure;
}

int print_version(const Options& options, std::ostream& out, std::ostream& err) {
    // The tool's version is printed first, so it appears even when the plug-in cannot be found or
    // opened.
    out << "tarvo-render " << TARVO_RENDER_VERSION << "\n";
    const auto path = find_plugin(options.plugin_path);
    if (!path) {
        err << "tarvo-render: " << path.error() << "\n";
        return exit_failure;
    }
    const auto plugin = open_plugin(*path, options.plugin_id);
    if (!plugin) {
        err << "tarvo-render: " << plugin.error() << "\n";
        return exit_failure;
    }
    const auto& d = (*plugin)->descriptor();
    // A plug-in that gives no version string gets a placeholder instead of an empty field.
    out << "plug-in      " << d.name << " " << (d.version.empty() ? "(no version given)" : d.version) << " (" << d.id
        << ") from " << path->string() << "\n";
    return exit_ok;
}

}  // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const auto options = parse_options(args);
    if (!options) {
        // A parse failure exits with the usage code before help or version are looked at.
        err << "tarvo-render: " << options.error() << "\nTry 'tarvo-render --help'.\n";
        return exit_usage;
    }
    if (options->help) {
        out << usage_text();
        return exit_ok;
    }
    if (options->version) return print_version(*options, out, err);

    // The cleanup object is held for the whole render in either mode.
    const InterruptCleanup cleanup;
    return options->output_dir ? render_batch(*options, out, err) : render_single(*options, out, err);
}

int run(std::span<const std::string> args) { return run(args, std::cout, std::cerr); }

}  // namespace tarvo_render
