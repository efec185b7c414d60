#include "wav_io.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo_render {
namespace {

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
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        return std::unexpected("'" + path.string() + "' reports no usable channels, rate or length");
    }
    return WavReader(std::move(file), path, static_cast<std::uint32_t>(info.channels),
                     static_cast<double>(info.samplerate), static_cast<std::uint64_t>(info.frames));
}

std::expected<void, std::string> WavReader::read(std::span<const std::span<float>> into, std::uint32_t frames) {
    if (into.size() != channels_) return std::unexpected("read into the wrong number of channels");
    interleaved_.resize(std::size_t{frames} * channels_);
    const sf_count_t got = sf_readf_float(file_.get(), interleaved_.data(), frames);
    if (got < 0) return std::unexpected("reading " + describe(path_, file_.get()));
    const auto valid = static_cast<std::size_t>(got);
    for (std::size_t c = 0; c < channels_; ++c) {
        for (std::size_t i = 0; i < valid; ++i) into[c][i] = interleaved_[i * channels_ + c];
        std::fill(into[c].begin() + static_cast<std::ptrdiff_t>(valid), into[c].begin() + frames, 0.0f);
    }
    return {};
}

WavWriter::WavWriter(SndfileHandle file, std::filesystem::path path, std::uint32_t channels)
    : file_(std::move(file)), path_(std::move(path)), channels_(channels) {}

namespace {

std::expected<SF_INFO, std::string> float_wav_info(const std::filesystem::path& path, std::uint32_t channels,
                                                   double sample_rate) {
    if (channels < 1 || channels > 64 || !(sample_rate >= 1.0 && sample_rate <= std::numeric_limits<int>::max())) {
        return std::unexpected("cannot write '" + path.string() + "': unsupported channel count or rate");
    }
    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    info.samplerate = static_cast<int>(std::lround(sample_rate));
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    return info;
}

}  // namespace

std::expected<WavWriter, std::string> WavWriter::create(const std::filesystem::path& path, std::uint32_t channels,
                                                        double sample_rate) {
    auto info = float_wav_info(path, channels, sample_rate);
    if (!info) return std::unexpected(info.error());
    SNDFILE* raw = sf_open(path.c_str(), SFM_WRITE, &*info);
    if (raw == nullptr) return std::unexpected("cannot write " + describe(path, nullptr));
    return WavWriter(SndfileHandle(raw), path, channels);
}

std::expected<WavWriter, std::string> WavWriter::create_on(int descriptor, const std::filesystem::path& shown_as,
                                                           std::uint32_t channels, double sample_rate) {
    auto info = float_wav_info(shown_as, channels, sample_rate);
    if (!info) return std::unexpected(info.error());
    SNDFILE* raw = sf_open_fd(descriptor, SFM_WRITE, &*info, SF_FALSE);
    if (raw == nullptr) return std::unexpected("cannot write " + describe(shown_as, nullptr));
    return WavWriter(SndfileHandle(raw), shown_as, channels);
}

std::expected<void, std::string> WavWriter::write(std::span<const std::span<const float>> from, std::uint32_t frames) {
    if (!file_) return std::unexpected("'" + path_.string() + "' is already closed");
    if (from.size() != channels_) return std::unexpected("written from the wrong number of channels");
    interleaved_.resize(std::size_t{frames} * channels_);
    for (std::size_t c = 0; c < channels_; ++c)
        for (std::size_t i = 0; i < frames; ++i) interleaved_[i * channels_ + c] = from[c][i];
    if (sf_writef_float(file_.get(), interleaved_.data(), frames) != frames) {
        return std::unexpected("writing " + describe(path_, file_.get()));
    }
    return {};
}

std::expected<void, std::string> WavWriter::close() {
    if (!file_) return {};
    const int rc = sf_close(file_.release());
    if (rc != 0) return std::unexpected("closing '" + path_.string() + "': " + sf_error_number(rc));
    return {};
}

std::expected<AudioFile, std::string> read_audio_file(const std::filesystem::path& path) {
    auto reader = WavReader::open(path);
    if (!reader) return std::unexpected(reader.error());
    const std::uint64_t frames = reader->frames();
    if (frames > std::numeric_limits<std::uint32_t>::max()) return std::unexpected("'" + path.string() + "' is too long");
    AudioFile file{Channels(reader->channels(), std::vector<float>(frames)), reader->sample_rate()};
    std::vector<std::span<float>> spans(file.channels.begin(), file.channels.end());
    if (auto ok = reader->read(spans, static_cast<std::uint32_t>(frames)); !ok) return std::unexpected(ok.error());
    return file;
}

std::expected<void, std::string> write_wav_file(const std::filesystem::path& path, const Channels& channels,
                                                double sample_rate) {
    auto writer = WavWriter::create(path, static_cast<std::uint32_t>(channels.size()), sample_rate);
    if (!writer) return std::unexpected(writer.error());
    return write_wav(*writer, channels);
}

std::expected<void, std::string> write_wav(WavWriter& writer, const Channels& channels) {
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<std::span<const float>> spans(channels.begin(), channels.end());
    constexpr std::size_t chunk = 65536;
    for (std::size_t done = 0; done < frames; done += chunk) {
        const auto n = static_cast<std::uint32_t>(std::min(chunk, frames - done));
        std::vector<std::span<const float>> part;
        for (const auto& s : spans) part.push_back(s.subspan(done, n));
        if (auto ok = writer.write(part, n); !ok) return ok;
    }
    return writer.close();
}

}  // namespace tarvo_render
