#pragma once
// The command line as a plain record. Parsing touches no files and no plug-in, so every
// mistake a user can type is caught before anything is loaded or written.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "timeline.hpp"
#include "wav_io.hpp"

namespace tarvo_render {

// One `--set key=text`: the key names a parameter, the text goes through the plug-in's
// own text conversion.
struct ParamSetting {
    std::string key;
    std::string text;

    friend bool operator==(const ParamSetting&, const ParamSetting&) = default;
};

inline constexpr double default_tempo = 120.0;
inline constexpr unsigned max_jobs = 64;

struct Options {
    std::optional<std::string> input;  // none: the demo, when asked for, else no input was given
    std::string output;
    bool demo = false;  // render the built-in demo into the output
    // A batch: every input rendered into the directory, each with the same settings.
    std::vector<std::string> batch_inputs;
    std::optional<std::string> output_dir;
    std::optional<unsigned> jobs;  // none: one per core

    std::optional<std::string> plugin_path;
    std::optional<std::string> plugin_id;

    std::optional<double> tempo;           // none: 120, or the MIDI file's tempo map
    std::optional<std::string> tempo_map;  // a file name or the map itself
    std::optional<LoopRange> loop;
    double position_beats = 0.0;
    bool playing = true;
    std::uint32_t block_frames = 512;
    std::optional<double> demo_rate;  // none: 48000

    std::vector<ParamSetting> settings;
    std::optional<std::string> notes;     // a file name (a note list or a MIDI file) or the list itself
    std::optional<int> midi_channel;      // 1..16
    std::vector<std::string> automation;  // each a file name or a list
    std::optional<std::string> load_state;
    std::optional<std::string> save_state;

    std::optional<double> tail_seconds;  // heard after the input; none: half a second, or the plug-in's tail
    std::optional<double> duration_seconds;
    bool compensate_latency = true;
    // The host played: a block's song position is its output's (the input's less the
    // plug-in's latency), as Ardour gives it; and the name the host gives itself.
    bool output_position = false;
    std::optional<std::string> host_name;
    bool stereo = false;              // a mono input through the plug-in's stereo layout, both channels the same
    bool overwrite = false;           // existing files may be replaced
    std::optional<Container> format;  // a batch's outputs; a single output's follows its name
    std::optional<SampleBits> bits;
    bool json = false;

    bool help = false;
    bool version = false;

    friend bool operator==(const Options&, const Options&) = default;
};

std::expected<Options, std::string> parse_options(std::span<const std::string> args);

// The tempo the song starts with when no tempo map says otherwise.
inline double start_tempo(const Options& o) { return o.tempo.value_or(default_tempo); }

inline constexpr double default_demo_rate = 48000.0;

// A number as a person writes it: "1", "0.25", "-1000000", never "1.000000" or "1e+06".
std::string plain_number(double value);

// A measurement to a fixed number of decimals, as the summaries print one: "3.50".
std::string fixed_text(double value, int decimals);

std::string usage_text();

// Every spelling parse_options() takes ("--overwrite" and "-y" both), for checking that
// usage_text() tells of each.
std::vector<std::string_view> option_spellings();

}  // namespace tarvo_render
