/*
 * Reads and writes audio files through libsndfile. WavReader opens a file, records its channels,
 * rate and length, and serves planar float blocks by de-interleaving each read, zero-filling past
 * the data and counting frames the header promised but the file did not hold. AudioWriter is made
 * from a path or an open descriptor once info_for has checked the format, turns off the
 * timestamped PEAK chunk, then interleaves planar blocks as floats or as dithered 16- or 24-bit
 * integers; close() reports the final error. The name helpers map text and extensions to a
 * Container and SampleBits and pick default depths, and read_audio_file and write_all wrap
 * whole-file reading and chunked writing.
 */
#include "wav_io.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace tarvo_render {
namespace {

// The open paths pass a null file; libsndfile then describes the error of the last failed open.
std::string describe(const std::filesystem::path& path, SNDFILE* file) {
    return "'" + path.string() + "': " + sf_strerror(file);
}

}  // namespace

void SndfileCloser::operator()(sf_private_tag* file) const noexcept { sf_close(file); }

WavReader::WavReader(SndfileHandle file, std::filesystem::path path, std::uint32_t channels, double sample_rate,
                     std::uint64_t frames)
    : file_(std::move(file)), path_(std::move(path)), channels_(channels), sample_rate_(sample_rate), frames_(frames) {}

std::expected<WavReader, std::string> WavReader::open(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
    if (raw == nullptr) return std::unexpected("cannot read " + describe(path, nullptr));
    SndfileHandle file(raw);
    // A header with no channels, no rate or a negative length is refused before any read, so
    // read() can rely on channels_ and frames_.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        return std::unexpected("'" + path.string() + "' reports no usable channels, rate or length");
    }
    return WavReader(std::move(file), path, static_cast<std::uint32_t>(info.channels),
                     static_cast<double>(info.samplerate), static_cast<std::uint64_t>(info.frames));
}

bool is_audio_file(const std::filesystem::path& path) { return WavReader::open(path).has_value(); }

// Each span in `into` must hold at least `frames` samples; the interleaved buffer is reused across
// calls.
std::expected<void, std::string> WavReader::read(std::span<const std::span<float>> into, std::uint32_t frames) {
    if (into.size() != channels_) return std::unexpected("read into the wrong number of channels");
    interleaved_.resize(std::size_t{frames} * channels_);
    const sf_count_t got = sf_readf_float(file_.get(), interleaved_.data(), frames);
    if (got < 0) return std::unexpected("reading " + describe(path_, file_.get()));
    const auto valid = static_cast<std::size_t>(got);
    // A FLAC header's frame count is believed until the data runs out.
    const std::uint64_t promised = std::min<std::uint64_t>(frames, frames_ - std::min(position_, frames_));
    if (valid < promised) missing_ += promised - valid;
    position_ += frames;
    for (std::size_t c = 0; c < channels_; ++c) {
        for (std::size_t i = 0; i < valid; ++i) into[c][i] = interleaved_[i * channels_ + c];
        // Frames past what the file delivered read as silence, so the caller always gets `frames`
        // samples per channel.
        std::fill(into[c].begin() + static_cast<std::ptrdiff_t>(valid), into[c].begin() + frames, 0.0f);
    }
    return {};
}

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(std::string_view text) {
    std::string out;
    for (const char c : text) out += lower(c);
    return out;
}

constexpr std::string_view known_formats = "wav, flac, aiff (or aif) or ogg";

// The negated range test also refuses a NaN rate; the channel limit is 64.
std::expected<SF_INFO, std::string> info_for(const std::filesystem::path& path, std::uint32_t channels,
                                             double sample_rate, const OutputFormat& format) {
    if (channels < 1 || channels > 64 || !(sample_rate >= 1.0 && sample_rate <= std::numeric_limits<int>::max())) {
        return std::unexpected("cannot write '" + path.string() + "': unsupported channel count or rate");
    }
    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    // The rate is rounded to whole hertz: 44100.4 becomes 44100.
    info.samplerate = static_cast<int>(std::lround(sample_rate));
    // Float is the fallback subtype; the Ogg case ignores it and uses Vorbis.
    int subtype = SF_FORMAT_FLOAT;
    if (format.bits == SampleBits::Pcm16) subtype = SF_FORMAT_PCM_16;
    if (format.bits == SampleBits::Pcm24) subtype = SF_FORMAT_PCM_24;
    switch (format.container) {
        case Container::Wav: info.format = SF_FORMAT_WAV | subtype; break;
        case Container::Flac: info.format = SF_FORMAT_FLAC | subtype; break;
        case Container::Aiff: info.format = SF_FORMAT_AIFF | subtype; break;
        case Container::Ogg: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    }
    // libsndfile's own check catches container, subtype and rate pairings it cannot write, before
    // any file is created.
    if (!sf_format_check(&info)) {
        return std::unexpected("cannot write '" + path.string() + "': libsndfile cannot write " + format_name(format) +
                               " with " + std::to_string(channels) + " channels at " + std::to_string(info.samplerate) +
                               " Hz");
    }
    return info;
}

// libsndfile stamps the PEAK chunk of a floating-point file with the time it was written,
// so two renders of the same thing would differ in a few header bytes. The chunk is
// optional; without it a render is the same file every time.
void without_timestamp(SNDFILE* file) { sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE); }

}  // namespace

// Case-insensitive, and takes the aliases wave, aif and oga.
std::expected<Container, std::string> container_named(std::string_view name) {
    const std::string n = lowered(name);
    if (n == "wav" || n == "wave") return Container::Wav;
    if (n == "flac") return Container::Flac;
    if (n == "aiff" || n == "aif") return Container::Aiff;
    if (n == "ogg" || n == "oga") return Container::Ogg;
    return std::unexpected("'" + std::string(name) + "' is not a format this tool writes (" +
                           std::string(known_formats) + ")");
}

std::expected<Container, std::string> container_of(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    // The extension keeps its dot, so a bare "." or no extension is skipped: "mix.FLAC" gives
    // "FLAC", which becomes Container::Flac.
    if (extension.size() > 1) {
        if (auto c = container_named(std::string_view(extension).substr(1))) return c;
    }
    return std::unexpected("'" + path.string() + "': the output's format follows its extension, which must be " +
                           ".wav, .flac, .aiff (or .aif) or .ogg");
}

std::string extension_of(Container container) {
    switch (container) {
        case Container::Wav: return ".wav";
        case Container::Flac: return ".flac";
        case Container::Aiff: return ".aiff";
        case Container::Ogg: return ".ogg";
    }
    // Reached only by a value outside the enumerators.
    return ".wav";
}

// Exact text only; a bare "32" is refused with a hint, since 32 bits are written only as floats.
std::expected<SampleBits, std::string> sample_bits_named(std::string_view text) {
    if (text == "16") return SampleBits::Pcm16;
    if (text == "24") return SampleBits::Pcm24;
    if (text == "32f" || text == "32F") return SampleBits::Float32;
    if (text == "32") return std::unexpected("--bits: 32 bits are written as floating point: give 32f");
    return std::unexpected("--bits: '" + std::string(text) + "' is not 16, 24 or 32f");
}

// WAV and AIFF default to 32-bit float and FLAC to 24 bits, while Ogg keeps no depth at all, which
// later sends its writes down the float path.
std::expected<OutputFormat, std::string> output_format(Container container, std::optional<SampleBits> bits) {
    OutputFormat format{container, bits};
    switch (container) {
        case Container::Wav:
        case Container::Aiff:
            if (!bits) format.bits = SampleBits::Float32;
            break;
        case Container::Flac:
            if (!bits) format.bits = SampleBits::Pcm24;
            if (format.bits == SampleBits::Float32)
                return std::unexpected("--bits 32f: FLAC holds 16 or 24 bits, not floats");
            break;
        case Container::Ogg:
            if (bits)
                return std::unexpected("--bits: Ogg Vorbis has no bit depth (it is compressed from floating point)");
            break;
    }
    return format;
}

std::string format_name(const OutputFormat& format) {
    std::string bits;
    if (format.bits == SampleBits::Pcm16) bits = "16-bit ";
    if (format.bits == SampleBits::Pcm24) bits = "24-bit ";
    if (format.bits == SampleBits::Float32) bits = "32-bit float ";
    switch (format.container) {
        case Container::Wav: return bits + "WAV";
        case Container::Flac: return bits + "FLAC";
        case Container::Aiff: return bits + "AIFF";
        case Container::Ogg: return "Ogg Vorbis";
    }
    // Only reached for a container outside the enumerators; Ogg has already returned its name.
    return bits;
}

AudioWriter::AudioWriter(SndfileHandle file, std::filesystem::path path, std::uint32_t channels,
                         std::optional<SampleBits> bits)
    : file_(std::move(file)), path_(std::move(path)), channels_(channels), bits_(bits) {}

std::expected<AudioWriter, std::string> AudioWriter::create(const std::filesystem::path& path, std::uint32_t channels,
                                                            double sample_rate, const OutputFormat& format) {
    auto info = info_for(path, channels, sample_rate, format);
    if (!info) return std::unexpected(info.error());
    SNDFILE* raw = sf_open(path.c_str(), SFM_WRITE, &*info);
    if (raw == nullptr) return std::unexpected("cannot write " + describe(path, nullptr));
    without_timestamp(raw);
    return AudioWriter(SndfileHandle(raw), path, channels, format.bits);
}

// With SF_FALSE libsndfile does not close the descriptor on sf_close, so it stays the caller's;
// `shown_as` is used only in messages.
std::expected<AudioWriter, std::string> AudioWriter::create_on(int descriptor, const std::filesystem::path& shown_as,
                                                               std::uint32_t channels, double sample_rate,
                                                               const OutputFormat& format) {
    auto info = info_for(shown_as, channels, sample_rate, format);
    if (!info) return std::unexpected(info.error());
    SNDFILE* raw = sf_open_fd(descriptor, SFM_WRITE, &*info, SF_FALSE);
    if (raw == nullptr) return std::unexpected("cannot write " + describe(shown_as, nullptr));
    without_timestamp(raw);
    return AudioWriter(SndfileHandle(raw), shown_as, channels, format.bits);
}

std::expected<void, std::string> AudioWriter::write(std::span<const std::span<const float>> from,
                                                    std::uint32_t frames) {
    if (!file_) return std::unexpected("'" + path_.string() + "' is already closed");
    if (from.size() != channels_) return std::unexpected("written from the wrong number of channels");
    const std::size_t n = std::size_t{frames} * channels_;
    // Float32 and an empty depth (Ogg) take the float path; only the two PCM depths are dithered.
    if (bits_ != SampleBits::Pcm16 && bits_ != SampleBits::Pcm24) {
        interleaved_.resize(n);
        for (std::size_t c = 0; c < channels_; ++c)
            for (std::size_t i = 0; i < frames; ++i) interleaved_[i * channels_ + c] = from[c][i];
        if (sf_writef_float(file_.get(), interleaved_.data(), frames) != frames) {
            return std::unexpected("writing " + describe(path_, file_.get()));
        }
        return {};
    }
    // libsndfile takes the top bits of each int, so a step of the file is 2^(32 - bits).
    const int bits = bits_ == SampleBits::Pcm16 ? 16 : 24;
    // For 16 bits, steps is 32768, so samples scale to that and clamp to -32768 .. 32767.
    const double steps = std::ldexp(1.0, bits - 1);
    const double highest = steps - 1.0;
    // Yields a double in [0, 1) from the top 53 bits of each output; the state carries over
    // between writes, so the noise sequence continues across blocks.
    const auto uniform = [this] {
        // xorshift64*: fast, and the same sequence on every machine.
        dither_state_ ^= dither_state_ >> 12;
        dither_state_ ^= dither_state_ << 25;
        dither_state_ ^= dither_state_ >> 27;
        return static_cast<double>((dither_state_ * 0x2545f4914f6cdd1dull) >> 11) * 0x1.0p-53;
    };
    quantized_.resize(n);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < channels_; ++c) {
            // Two uniform values give triangular noise of one step either side: the rounding
            // error then carries no trace of the signal, and quiet passages fade into noise
            // instead of breaking up.
            const double dither = uniform() - uniform();
            const double x = static_cast<double>(from[c][i]) * steps + dither;
            // NaN or infinite samples are written as zero, and the clamp keeps loud ones from
            // wrapping around.
            const double q = std::isfinite(x) ? std::clamp(std::round(x), -steps, highest) : 0.0;
            quantized_[i * channels_ + c] =
                static_cast<int>(static_cast<std::int64_t>(q) * (std::int64_t{1} << (32 - bits)));
        }
    }
    if (sf_writef_int(file_.get(), quantized_.data(), frames) != frames) {
        return std::unexpected("writing " + describe(path_, file_.get()));
    }
    return {};
}

// A second close, or a close after a failed one, succeeds with nothing to do.
std::expected<void, std::string> AudioWriter::close() {
    if (!file_) return {};
    // The handle gives up the file before sf_close, so its deleter never closes it a second time.
    const int rc = sf_close(file_.release());
    if (rc != 0) return std::unexpected("closing '" + path_.string() + "': " + sf_error_number(rc));
    return {};
}

std::expected<AudioFile, std::string> read_audio_file(const std::filesystem::path& path) {
    auto reader = WavReader::open(path);
    if (!reader) return std::unexpected(reader.error());
    const std::uint64_t frames = reader->frames();
    // read() counts frames in 32 bits, so a longer file cannot be read in one call.
    if (frames > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected("'" + path.string() + "' is too long");
    AudioFile file{Channels(reader->channels(), std::vector<float>(frames)), reader->sample_rate()};
    std::vector<std::span<float>> spans(file.channels.begin(), file.channels.end());
    // The whole file is read in one call; any frames it lacks past the promised length arrive as
    // zeros.
    if (auto ok = reader->read(spans, static_cast<std::uint32_t>(frames)); !ok) return std::unexpected(ok.error());
    return file;
}

std::expected<void, std::string> write_wav_file(const std::filesystem::path& path, const Channels& channels,
                                                double sample_rate) {
    auto writer = AudioWriter::create(path, static_cast<std::uint32_t>(channels.size()), sample_rate);
    if (!writer) return std::unexpected(writer.error());
    return write_all(*writer, channels);
}

// Every channel is taken to be as long as the first; no channels means no frames, and the writer
// is only closed.
std::expected<void, std::string> write_all(AudioWriter& writer, const Channels& channels) {
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<std::span<const float>> spans(channels.begin(), channels.end());
    // Frames go out in chunks, so 150000 frames are written as 65536, 65536 and 18928.
    constexpr std::size_t chunk = 65536;
    for (std::size_t done = 0; done < frames; done += chunk) {
        const auto n = static_cast<std::uint32_t>(std::min(chunk, frames - done));
        std::vector<std::span<const float>> part;
        for (const auto& s : spans) part.push_back(s.subspan(done, n));
        // The first failed write ends the loop with that error, before the close.
        if (auto ok = writer.write(part, n); !ok) return ok;
    }
    // Closing here surfaces a failure to finish the file as the result of the whole write.
    return writer.close();
}

}  // namespace tarvo_render
