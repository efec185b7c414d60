/*
 * Renders a batch's files on several threads at once. render_entries hands each index to
 * run_on_threads, whose workers take indices from a shared counter. Each file goes through
 * render_entry, which opens it, prepares an instance of its own with prepare_another, renders it
 * and commits it. Results and errors go only into that file's BatchEntry, so workers touch
 * separate entries, while the one BatchProgress is shared and guards its bar and the error stream
 * with a mutex. progress.finish runs only after every worker has joined.
 */
#include "batch.hpp"

#include <algorithm>
#include <atomic>
#include <expected>
#include <functional>
#include <mutex>
#include <thread>

#include "progress.hpp"

namespace tarvo_render {
namespace {

// One bar for the whole batch: the mean of the files' fractions, with the count of files
// finished after it. Lines of the files' own go above it.
class BatchProgress {
public:
    BatchProgress(std::ostream& err, bool enabled, std::size_t files)
        : display_(err, enabled), err_(err), fractions_(files, 0.0) {}

    void update(std::size_t file, std::uint64_t done, std::uint64_t total) {
        const std::lock_guard lock(mutex_);
        // A file whose total is 0 counts as done.
        fractions_[file] = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
        redraw();
    }
    void finished(std::size_t file) {
        const std::lock_guard lock(mutex_);
        fractions_[file] = 1.0;
        ++finished_;
        redraw();
    }
    // A line of its own, above the bar.
    void say(const std::string& line) {
        const std::lock_guard lock(mutex_);
        // Ending the bar's line, writing the message and resetting the display keeps the message
        // off the bar's line; the bar is then drawn again below it.
        display_.finish();
        err_ << line << "\n" << std::flush;
        display_.reset();
        redraw();
    }
    void finish() {
        const std::lock_guard lock(mutex_);
        display_.finish();
    }

private:
    void redraw() {
        double sum = 0.0;
        for (const double f : fractions_) sum += f;
        // The bar is given the mean fraction in millionths: with three files at 1, 0.5 and 0 the
        // sum is 1.5, the mean 0.5, and 500000 of 1000000 is shown.
        const auto scale = 1000000u;
        display_.update(static_cast<std::uint64_t>(sum / static_cast<double>(fractions_.size()) * scale), scale,
                        " " + std::to_string(finished_) + " of " + std::to_string(fractions_.size()) + " files");
    }

    std::mutex mutex_;
    ProgressDisplay display_;
    std::ostream& err_;
    std::vector<double> fractions_;
    std::size_t finished_ = 0;
};

// Each worker takes the next index as it frees up, so a long file does not hold back the
// short ones queued behind it; this thread is one of the workers.
void run_on_threads(std::size_t count, std::size_t jobs, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        // next++ is an atomic fetch-and-add, so each index below count goes to exactly one worker;
        // a worker stops at the first index past the end.
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::jthread> workers;
    // With jobs 0 or 1 no thread is started and all the work runs on this thread.
    for (std::size_t j = 1; j < jobs; ++j) workers.emplace_back(worker);
    worker();
    for (auto& w : workers) w.join();
}

std::expected<Summary, Stop> render_entry(BatchEntry& e, const ProgressFn& progress, const Options& o, const Plan& plan,
                                          const Preparation& preparation, const OutputFormat& format) {
    // e.warnings is passed by reference to open_input and render_file, so each file's warnings
    // gather in its own entry.
    auto input = open_input(e.input, o, e.warnings);
    if (!input) return std::unexpected(input.error());
    auto prepared = prepare_another(preparation, o, plan);
    if (!prepared) return std::unexpected(prepared.error());
    auto rendered =
        render_file(o, plan, *prepared, FileTask{std::move(*input), e.output, format}, progress, e.warnings);
    if (!rendered) return std::unexpected(rendered.error());
    // The output is committed only after the render succeeded; a failed commit stops with
    // exit_failure.
    if (auto ok = commit_together({&rendered->output}, o.overwrite); !ok) return stop(exit_failure, ok.error());
    Summary s = std::move(rendered->summary);
    s.input_path = e.input;
    return s;
}

}  // namespace

std::size_t BatchOutcome::failed() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(entries, [](const BatchEntry& e) { return e.error.has_value(); }));
}

const Summary* BatchOutcome::any_summary() const {
    const Summary* any = nullptr;
    // Keeps overwriting, so the summary returned is that of the last entry that rendered.
    for (const auto& e : entries)
        if (e.summary) any = &*e.summary;
    return any;
}

std::size_t batch_jobs(const Options& o, std::size_t files) {
    // hardware_concurrency may report 0, hence the floor of 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // An asked jobs count is capped only by the file count: asking 8 with 3 files gives 3, and no
    // files gives 0.
    return static_cast<std::size_t>(
        std::min<unsigned>(o.jobs.value_or(std::min(cores, max_jobs)), static_cast<unsigned>(files)));
}

void render_entries(std::vector<BatchEntry>& entries, std::size_t jobs, const Options& o, const Plan& plan,
                    const Preparation& preparation, const OutputFormat& format, std::ostream& err) {
    BatchProgress progress(err, stderr_is_terminal(err), entries.size());
    run_on_threads(entries.size(), jobs, [&](std::size_t i) {
        BatchEntry& e = entries[i];
        const auto done = render_entry(
            e, [&](std::uint64_t d, std::uint64_t t) { progress.update(i, d, t); }, o, plan, preparation, format);
        // The render's own warnings join the entry's; a failure is recorded and told at once while
        // the other files go on.
        if (done) {
            e.warnings.insert(e.warnings.end(), done->stats.warnings.begin(), done->stats.warnings.end());
            e.summary = *done;
        } else {
            e.error = done.error().message;
            progress.say("tarvo-render: " + e.input + ": " + *e.error);
        }
        // Warnings are told after the error or the success, and only then does the file count as
        // finished.
        for (const auto& w : e.warnings) progress.say("tarvo-render: warning: " + e.input + ": " + w);
        progress.finished(i);
    });
    progress.finish();
}

}  // namespace tarvo_render
