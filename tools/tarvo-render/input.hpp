#pragma once
// What a render plays into the plug-in: an audio file, or the built-in demo with its dry
// copy to be written beside the output.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_stream.hpp"
#include "note_list.hpp"
#include "options.hpp"
#include "stop.hpp"

namespace tarvo_render {

struct Input {
    std::unique_ptr<AudioSource> source;
    std::uint32_t file_channels = 0;  // the file's own, before --stereo
    std::uint64_t frames = 0;
    std::optional<std::string> file;
    std::uint64_t frames_declared = 0;  // by the file's header, when it promises more than it holds
    std::string label;
    std::optional<Channels> dry;  // the demo, to be written beside the output
    std::vector<NoteSpan> demo_notes;
};

// A file is opened (and so checked) at once; without one the input stays empty until
// synthesize_demo(), which waits until the plug-in has accepted every setting so that a
// mistyped --set fails at once.
std::expected<Input, Stop> open_input(const std::optional<std::string>& file, const Options& options,
                                      std::vector<std::string>& warnings);
void synthesize_demo(const Options& options, Input& input);

// A file that held less than its header declares, said as the user should hear it.
std::optional<std::string> cut_short(const Input& input, const Options& o, double rate);

// Where the demo's dry copy goes: beside the output, as <stem>-dry.<extension>.
std::filesystem::path dry_path_for(const std::filesystem::path& output);

// "mono", "stereo" or "3 channels".
std::string channels_name(std::uint32_t count);

}  // namespace tarvo_render
