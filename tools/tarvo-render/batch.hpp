#pragma once
// A batch's files rendered side by side: each through an instance of its own, as many at
// once as asked, under one progress bar. A file that fails is recorded and reported while
// the others go on.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "options.hpp"
#include "plan.hpp"
#include "plugin_setup.hpp"
#include "preparation.hpp"
#include "render_file.hpp"
#include "wav_io.hpp"

namespace tarvo_render {

struct BatchEntry {
    std::string input;
    std::filesystem::path output;
    std::optional<Summary> summary;     // when it rendered
    std::optional<std::string> error;   // when it did not
    std::vector<std::string> warnings;  // its own, the render's included
};

// What the batch's summary tells.
struct BatchOutcome {
    std::filesystem::path dir;
    OutputFormat format;
    std::size_t jobs = 1;
    std::vector<AppliedSetting> settings;
    std::vector<std::string> warnings;  // the run's, before any file
    std::vector<BatchEntry> entries;
    double seconds = 0.0;

    std::size_t failed() const;
    // A file's summary, for what all of them share (the plug-in); none when every file failed.
    const Summary* any_summary() const;
};

// As many as asked for, else one per core up to max_jobs, and never more than the files.
std::size_t batch_jobs(const Options& o, std::size_t files);

// Renders every entry into its output and commits it; `err` hears of each failure and
// warning as it happens, above the progress bar.
void render_entries(std::vector<BatchEntry>& entries, std::size_t jobs, const Options& o, const Plan& plan,
                    const Preparation& preparation, const OutputFormat& format, std::ostream& err);

}  // namespace tarvo_render
