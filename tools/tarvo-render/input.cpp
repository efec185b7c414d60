/*
 * Builds the Input a render plays: a file opened through WavReader, checked and wrapped for
 * --stereo, or the synthesised demo held in memory as two equal channels, its length cut by
 * --duration when given. open_input handles a file at once and returns an empty Input for the
 * demo; synthesize_demo then fills in its frames, source, dry copy and notes. cut_short compares
 * what a file yielded with what its header declared, to explain a shortened render.
 */
#include "input.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "declared_length.hpp"
#include "demo_synth.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

std::uint64_t limited(std::uint64_t frames, const Options& options, double rate) {
    if (!options.duration_seconds) return frames;
    // ceil keeps a frame that the duration only partly covers; e.g. 0.5 s at 44100 Hz gives 22050.
    // std::min means the limit never lengthens the input.
    return std::min(frames, static_cast<std::uint64_t>(std::ceil(*options.duration_seconds * rate)));
}

}  // namespace

std::string channels_name(std::uint32_t count) {
    if (count == 1) return "mono";
    if (count == 2) return "stereo";
    return std::to_string(count) + " channels";
}

std::filesystem::path dry_path_for(const std::filesystem::path& output) {
    std::filesystem::path dry = output;
    // "out/song.wav" becomes "out/song-dry.wav"; a name without an extension just gets "-dry"
    // appended.
    dry.replace_filename(output.stem().string() + "-dry" + output.extension().string());
    return dry;
}

std::expected<Input, Stop> open_input(const std::optional<std::string>& file, const Options& options,
                                      std::vector<std::string>& warnings) {
    Input input;
    if (!file) {
        // --stereo is only warned about here, never refused.
        if (options.stereo) warnings.push_back("--stereo changes nothing: the demo is stereo already");
        return input;
    }
    auto reader = WavReader::open(*file);
    if (!reader) return stop(exit_failure, reader.error());
    if (reader->channels() > 2) {
        return stop(exit_failure, "'" + *file + "' has " + std::to_string(reader->channels()) +
                                      " channels; only mono and stereo files are rendered");
    }
    if (options.demo_rate) {
        warnings.push_back("--rate " + plain_number(*options.demo_rate) + " is the demo's rate and was not used: '" +
                           *file + "' renders at its own rate, " + plain_number(reader->sample_rate()) + " Hz");
    }
    input.file_channels = reader->channels();
    input.frames = limited(reader->frames(), options, reader->sample_rate());
    input.file = *file;
    // A declared length is kept only when it exceeds what the reader reports; otherwise
    // frames_declared stays 0, which cut_short reads as nothing missing.
    if (const auto declared = declared_frames(*file); declared && *declared > reader->frames())
        input.frames_declared = *declared;
    input.label = *file + " (" + channels_name(reader->channels());
    // Only a mono file is wrapped; a file that is already stereo gets a warning and plays as it
    // is.
    if (options.stereo && reader->channels() == 1) {
        input.label += ", played as stereo";
        input.source = std::make_unique<MonoAsStereo>(std::make_unique<WavReader>(std::move(*reader)));
    } else {
        if (options.stereo) warnings.push_back("--stereo changes nothing: '" + *file + "' is stereo already");
        input.source = std::make_unique<WavReader>(std::move(*reader));
    }
    input.label += ")";
    return input;
}

void synthesize_demo(const Options& options, Input& input) {
    const DemoSong song = demo_song();
    const double rate = options.demo_rate.value_or(default_demo_rate);
    const double tempo = start_tempo(options);
    // E.g. 32 beats at 120 BPM and 48000 Hz give ceil(32 × 0.5 × 48000) = 768000 frames, which
    // --duration may then shorten.
    input.frames =
        limited(static_cast<std::uint64_t>(std::ceil(song.length_beats * 60.0 / tempo * rate)), options, rate);
    std::vector<float> mono = synthesize_bass(song.notes, tempo, rate, input.frames);
    // Stereo, so the plug-in runs in its usual layout and a stereo width is heard.
    input.dry = Channels{mono, mono};
    // The source is built from the copy kept in input.dry, which is also what gets written beside
    // the output.
    input.source = std::make_unique<MemorySource>(*input.dry, rate);
    input.file_channels = 2;
    std::ostringstream label;
    // Four beats to a bar: 32 beats print as "8 bars".
    label << "built-in demo, " << song.sound << ", " << song.length_beats / 4.0 << " bars";
    input.label = label.str();
    input.demo_notes = song.notes;
}

// libsndfile stops at the end of a WAV's or AIFF's data, and a short FLAC's reads come
// up empty, so a file cut short plays only what it holds.
std::optional<std::string> cut_short(const Input& input, const Options& o, double rate) {
    if (!input.file) return std::nullopt;
    const auto seconds = [&](std::uint64_t frames) { return fixed_text(static_cast<double>(frames) / rate, 2) + " s"; };
    const std::string what =
        "'" + *input.file + "' holds less audio than its header declares (the file looks cut short): ";
    // First case: the source reports frames it could not read and played as silence, so the
    // readable part is input.frames minus those.
    if (const std::uint64_t missing = input.source->frames_missing(); missing > 0) {
        return what + seconds(input.frames - missing) + " of " + seconds(input.frames) +
               " could be read, and the rest was rendered as silence";
    }
    // Second case: the reader stopped early and input.frames is already short; the declared length
    // is limited by --duration the same way, so a cut that falls past the requested end is not
    // reported.
    if (input.frames_declared > 0 && limited(input.frames_declared, o, rate) > input.frames) {
        return what + seconds(input.frames) + " of " + seconds(input.frames_declared) +
               " could be read, and the render ends there";
    }
    return std::nullopt;
}

}  // namespace tarvo_render
