#pragma once
// How many frames an audio file's header says it holds. libsndfile trusts the data it
// finds over a WAV or AIFF header that promises more (a file cut short by a full disk or
// an interrupted copy), and reports only what is there; the header's own figure is read
// here so that the difference can be told to the user.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarvo_render {

// From a RIFF WAV's data chunk and block alignment, or an AIFF or AIFF-C file's COMM
// chunk. None for other formats, for a header that does not say (a streaming writer's
// placeholder size), or when the header cannot be read.
std::optional<std::uint64_t> declared_frames(const std::filesystem::path& path);

}  // namespace tarvo_render
