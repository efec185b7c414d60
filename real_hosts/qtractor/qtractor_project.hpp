#pragma once
// Qtractor 0.9's project files (.qtr), as far as the Qtractor test needs them: writing a
// project with one stereo audio track that plays a clip through one CLAP plug-in with a
// saved state, and reading a plug-in's state back out of a project Qtractor saved.
//
// Qtractor keeps a CLAP plug-in's state as <configs><config key="state"> holding base64 of
// Qt's qCompress of the plug-in's bytes: a 4-byte big-endian length, then a zlib stream.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qtractor_test {

struct ProjectSettings {
    std::string name = "tarvo";  // the session's name; Qtractor names its JACK client after it
    std::string directory;       // where Qtractor looks for the clip (relative paths) and saves
    double sample_rate = 48000.0;
    double tempo = 120.0;
    // The track's plug-in latency compensation: off, Qtractor's default, plays the track one
    // plug-in latency late; on, it reads the clip ahead by the plug-in's latency.
    bool latency_compensation = false;
    std::string clip_file;  // the clip's audio file, stereo
    std::uint64_t clip_frames = 0;
    std::string plugin_file;  // the .clap
    std::uint32_t plugin_index = 0;
    std::string plugin_label;  // Qtractor's label for a CLAP plug-in: its id
    std::vector<std::uint8_t> plugin_state;
};

std::string project_xml(const ProjectSettings& settings);

// The state of the first CLAP plug-in in `xml` whose file name ends in `plugin_file_suffix`,
// or a sentence saying what was not found.
struct ExtractedState {
    std::optional<std::vector<std::uint8_t>> state;
    std::string error;
};
ExtractedState extract_clap_state(std::string_view xml, std::string_view plugin_file_suffix);

// The encodings, public for the unit's own checks.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
std::optional<std::vector<std::uint8_t>> q_compress(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> q_uncompress(std::span<const std::uint8_t> bytes);

}  // namespace qtractor_test
