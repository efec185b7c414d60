// The files of the Qtractor test, and its look at Tarvo's state through Tarvo.clap itself.
//
//   qtractor_session_check bass OUT.wav [--rate HZ] [--tempo BPM]
//   qtractor_session_check state CLAP OUT.state "NAME=TEXT;NAME=TEXT..."
//   qtractor_session_check project OUT.qtr CLAP STATE BASS.wav [--rate HZ] [--tempo BPM]
//                                  [--latency-compensation]
//   qtractor_session_check extract PROJECT.qtr OUT.state
//   qtractor_session_check params CLAP STATE
//   qtractor_session_check peak FILE.wav
//   qtractor_session_check close-window WINDOW_ID
//   qtractor_session_check host-timing STATE auto|input|output
//   qtractor_session_check grid CLAP BASS.wav RECORDED.wav auto|input [--tempo BPM] [--period FRAMES]
//
// `state` sets parameters through the plug-in's own text conversion and saves its state;
// `params` loads a state into a fresh instance and prints every parameter as the plug-in
// shows it, one "NAME = TEXT" a line, so that two states compare with diff. `peak` prints a
// recording's highest absolute sample, in dBFS. `close-window`
// asks a top-level window to close as a window manager's close button does (there is no
// window manager under the test's Xvfb). `host-timing` sets Tarvo's Host timing in a state
// file. `grid` times Tarvo's beat in a recording of Qtractor's output laid out by the JACK
// transport's position (qtractor_grid_recorder) against the song's grid, for the state's
// Host timing.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <host/events.hpp>
#include <host/loaded_plugin.hpp>
#include <host/plugin_library.hpp>
#include <tarvo/core/testing/beat_measure.hpp>
#include <test_support/test_signals.hpp>

#include "qtractor_project.hpp"

namespace {

struct Options {
    double rate = 48000.0;
    double tempo = 120.0;
    double period = 1024.0;  // JACK's period, for `grid`
    bool latency_compensation = false;
};

// The bass: A1, a step up to D2, back to A1, one phase-continuous saw so that a note change
// has no click; the right channel quieter than the left, so a host that swaps or sums the
// channels shows it. The A1 stretches are long enough to time a beat on.
struct Note {
    double from_beat;
    double to_beat;
    double midi;
};
constexpr Note bass_line[] = {{0.0, 8.0, 33.0}, {8.0, 10.0, 38.0}, {10.0, 14.0, 33.0}};
constexpr double bass_beats = 14.0;
constexpr float right_gain = 0.8f;

int write_bass(const std::string& path, const Options& o) {
    const double frames_per_beat = o.rate * 60.0 / o.tempo;
    const auto frames = static_cast<std::size_t>(bass_beats * frames_per_beat);
    test_support::BassOscillator osc(test_support::Timbre::Saw, test_support::midi_to_hz(33.0), o.rate, 0.5);
    std::vector<float> interleaved(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double beat = static_cast<double>(n) / frames_per_beat;
        for (const Note& note : bass_line)
            if (beat >= note.from_beat && beat < note.to_beat) osc.set_frequency(test_support::midi_to_hz(note.midi));
        const float v = osc.next();
        interleaved[2 * n] = v;
        interleaved[2 * n + 1] = right_gain * v;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(o.rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const bool ok =
        sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
    sf_close(f);
    return ok ? 0 : 1;
}

std::optional<std::uint64_t> frames_of(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return std::nullopt;
    }
    sf_close(f);
    return static_cast<std::uint64_t>(info.frames);
}

int print_peak(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    float peak = 0.0f;
    for (sf_count_t got; (got = sf_readf_float(f, block.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < got * info.channels; ++i)
            peak = std::max(peak, std::abs(block[static_cast<std::size_t>(i)]));
    sf_close(f);
    std::printf("%.1f\n", peak > 0.0f ? 20.0 * std::log10(peak) : -999.0);
    return 0;
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The plug-in a .clap offers first: Tarvo.clap offers one.
struct PluginRef {
    std::string id;
    std::uint32_t index = 0;
};

std::optional<PluginRef> first_plugin(const std::string& clap) {
    const auto library = host::PluginLibrary::load(clap);
    if (!library) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return std::nullopt;
    }
    const auto descriptors = (*library)->descriptors();
    if (!descriptors || descriptors->empty()) {
        std::fprintf(stderr, "%s offers no plug-in\n", clap.c_str());
        return std::nullopt;
    }
    return PluginRef{descriptors->front().id, 0};
}

std::unique_ptr<host::LoadedPlugin> open_plugin(const std::string& clap) {
    const auto ref = first_plugin(clap);
    if (!ref) return nullptr;
    auto plugin = host::LoadedPlugin::open(host::PluginFormat::clap, clap, ref->id);
    if (!plugin) {
        std::fprintf(stderr, "cannot open %s: %s\n", clap.c_str(), plugin.error().c_str());
        return nullptr;
    }
    return std::move(*plugin);
}

// Every parameter as the plug-in shows it.
std::optional<std::string> parameter_lines(const host::LoadedPlugin& plugin) {
    const auto params = plugin.params();
    if (!params) {
        std::fprintf(stderr, "no parameters: %s\n", params.error().c_str());
        return std::nullopt;
    }
    std::string out;
    for (const host::LoadedParamInfo& p : *params) {
        const auto value = plugin.param_value(p.id);
        const auto text = value ? plugin.value_to_text(p.id, *value) : host::Expected<std::string>(host::fail("?"));
        if (!text) {
            std::fprintf(stderr, "%s: no value or text: %s\n", p.name.c_str(), text.error().c_str());
            return std::nullopt;
        }
        out += p.name + " = " + *text + "\n";
    }
    return out;
}

// "NAME=TEXT;NAME=TEXT": each set through the plug-in's text conversion; a value that
// comes out as the default is refused, because it would not show that a state survived.
int make_state(const std::string& clap, const std::string& out_path, std::string_view settings) {
    auto plugin = open_plugin(clap);
    if (!plugin) return 1;
    const auto params = plugin->params();
    if (!params) {
        std::fprintf(stderr, "no parameters: %s\n", params.error().c_str());
        return 1;
    }
    std::vector<host::Event> events;
    while (!settings.empty()) {
        const std::size_t end = settings.find(';');
        const std::string_view item = settings.substr(0, end);
        settings = end == std::string_view::npos ? std::string_view() : settings.substr(end + 1);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            std::fprintf(stderr, "not NAME=TEXT: %.*s\n", static_cast<int>(item.size()), item.data());
            return 2;
        }
        const std::string_view name = item.substr(0, eq);
        const std::string_view text = item.substr(eq + 1);
        const host::LoadedParamInfo* info = nullptr;
        for (const auto& p : *params)
            if (p.name == name) info = &p;
        if (!info) {
            std::fprintf(stderr, "no parameter named %.*s\n", static_cast<int>(name.size()), name.data());
            return 2;
        }
        const auto value = plugin->text_to_value(info->id, text);
        if (!value) {
            std::fprintf(stderr, "%s refuses %.*s: %s\n", info->name.c_str(), static_cast<int>(text.size()),
                         text.data(), value.error().c_str());
            return 2;
        }
        if (*value == info->default_value) {
            std::fprintf(stderr, "%s = %.*s is its default\n", info->name.c_str(), static_cast<int>(text.size()),
                         text.data());
            return 2;
        }
        events.push_back(host::make_param_value_event(0, info->id, *value));
    }
    if (const auto flushed = plugin->flush_params(events); !flushed) {
        std::fprintf(stderr, "flush: %s\n", flushed.error().c_str());
        return 1;
    }
    const auto state = plugin->save_state();
    if (!state) {
        std::fprintf(stderr, "save: %s\n", state.error().c_str());
        return 1;
    }
    if (!write_file(out_path, as_text(*state))) return 1;
    const auto lines = parameter_lines(*plugin);
    if (!lines) return 1;
    std::fputs(lines->c_str(), stdout);
    return 0;
}

int print_params(const std::string& clap, const std::string& state_path) {
    const auto state = read_file(state_path);
    if (!state) return 1;
    auto plugin = open_plugin(clap);
    if (!plugin) return 1;
    const std::vector<std::uint8_t> bytes(state->begin(), state->end());
    if (const auto loaded = plugin->load_state(bytes); !loaded) {
        std::fprintf(stderr, "Tarvo refuses the state in %s: %s\n", state_path.c_str(), loaded.error().c_str());
        return 1;
    }
    const auto lines = parameter_lines(*plugin);
    if (!lines) return 1;
    std::fputs(lines->c_str(), stdout);
    return 0;
}

int write_project(const std::string& out_path, const std::string& clap, const std::string& state_path,
                  const std::string& bass, const Options& o) {
    const auto state = read_file(state_path);
    const auto frames = frames_of(bass);
    const auto ref = first_plugin(clap);
    if (!state || !frames || !ref) return 1;
    qtractor_test::ProjectSettings s;
    s.directory = std::filesystem::absolute(out_path).parent_path().string();
    s.sample_rate = o.rate;
    s.tempo = o.tempo;
    s.latency_compensation = o.latency_compensation;
    s.clip_file = std::filesystem::absolute(bass).string();
    s.clip_frames = *frames;
    s.plugin_file = std::filesystem::absolute(clap).string();
    s.plugin_index = ref->index;
    s.plugin_label = ref->id;
    s.plugin_state.assign(state->begin(), state->end());
    return write_file(out_path, qtractor_test::project_xml(s)) ? 0 : 1;
}

int extract(const std::string& project, const std::string& out_path) {
    const auto xml = read_file(project);
    if (!xml) return 1;
    const auto found = qtractor_test::extract_clap_state(*xml, ".clap");
    if (!found.state) {
        std::fprintf(stderr, "%s: %s\n", project.c_str(), found.error.c_str());
        return 1;
    }
    return write_file(out_path, as_text(*found.state)) ? 0 : 1;
}

// Tarvo's saved state: an 8-byte little-endian length, then JSON whose "fields" object holds
// Host timing when it is not Auto.
int set_host_timing(const std::string& state_path, std::string_view timing) {
    auto state = read_file(state_path);
    if (!state) return 1;
    const std::string_view fields = "\"fields\":{";
    const auto at = state->find(fields);
    std::uint64_t length = 0;
    for (std::size_t k = 0; k < 8 && k < state->size(); ++k)
        length |= static_cast<std::uint64_t>(static_cast<unsigned char>((*state)[k])) << (8 * k);
    if (state->size() < 8 || length + 8 != state->size() || at == std::string::npos ||
        state->find("host_timing") != std::string::npos) {
        std::fprintf(stderr, "%s is not a Tarvo state without a Host timing\n", state_path.c_str());
        return 1;
    }
    std::string added = "\"host_timing\":\"" + std::string(timing) + "\"";
    if (state->compare(at + fields.size(), 1, "}") != 0) added += ",";
    state->insert(at + fields.size(), added);
    length += added.size();
    for (std::size_t k = 0; k < 8; ++k) (*state)[k] = static_cast<char>(length >> (8 * k) & 0xff);
    return write_file(state_path, *state) ? 0 : 1;
}

std::optional<std::vector<float>> left_channel(const std::string& path, double& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return std::nullopt;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    std::vector<float> left(static_cast<std::size_t>(info.frames));
    for (std::size_t n = 0; n < left.size(); ++n) left[n] = interleaved[n * static_cast<std::size_t>(info.channels)];
    rate = info.samplerate;
    return left;
}

// Where the bass lies in the recording against where the song puts it, in frames (positive:
// later): the best correlation across the step from A1 to D2 at 4 s, which a saw's own
// period cannot fake.
long bass_lag(const std::vector<float>& out, const std::vector<float>& dry, double rate) {
    const auto centre = static_cast<long>(4.0 * rate);
    const auto half = static_cast<long>(0.25 * rate);
    const long reach = 4096;
    long best = 0;
    double best_r = -2.0;
    for (long lag = -reach; lag <= reach; ++lag) {
        double od = 0.0, oo = 0.0, dd = 0.0;
        for (long n = centre - half; n < centre + half; ++n) {
            const double o = out[static_cast<std::size_t>(n + lag)];
            const double d = dry[static_cast<std::size_t>(n)];
            od += o * d;
            oo += o * o;
            dd += d * d;
        }
        const double r = od / std::sqrt(oo * dd + 1e-30);
        if (r > best_r) {
            best_r = r;
            best = lag;
        }
    }
    return best;
}

// Tarvo's latency at `rate`, as Qtractor is told it.
std::optional<std::uint32_t> latency_of(const std::string& clap, double rate) {
    auto plugin = open_plugin(clap);
    if (!plugin) return std::nullopt;
    if (const auto on = plugin->activate(rate, 1024); !on) {
        std::fprintf(stderr, "activate: %s\n", on.error().c_str());
        return std::nullopt;
    }
    const auto latency = plugin->latency();
    plugin->deactivate();
    if (!latency) {
        std::fprintf(stderr, "latency: %s\n", latency.error().c_str());
        return std::nullopt;
    }
    return *latency;
}

// The beat of the A1 stretches (the test's settings: harmonic 2 of A1, rate 1/4), timed as
// the engine's own tests and the Ardour test time it, against a grid whose beats fall
// `grid_offset` frames after the song's. The worst distance of a null or a peak from that
// grid, in ms, or infinity when the beat is not regular.
double beat_off_grid_ms(const std::vector<float>& out, const std::vector<float>& dry, double rate, double tempo,
                        double grid_offset) {
    constexpr double note_hz = 55.0;
    const double frames_per_bass_beat = rate * 60.0 / 120.0;
    const double frames_per_beat = rate * 60.0 / tempo;
    double worst = 0.0;
    struct Stretch {
        double from_beat, to_beat;  // an A1 note of the bass less its first beat and its last half beat
        std::size_t least_nulls;
    };
    for (const Stretch s : {Stretch{1.0, 7.5, 5}, Stretch{11.0, 13.5, 2}}) {
        const auto end = std::min(out.size(), static_cast<std::size_t>(s.to_beat * frames_per_bass_beat));
        const tarvo::measure::BeatTiming r = tarvo::measure::time_beat({
            .out = out,
            .dry = dry,
            .sample_rate = rate,
            .note_hz = note_hz,
            .harmonic_hz = 2.0 * note_hz,
            .first = static_cast<std::size_t>(s.from_beat * frames_per_bass_beat),
            .end = end,
            .beat_frames = frames_per_beat,
            .cycles = [&](double frame) { return (frame - grid_offset) / frames_per_beat; },
        });
        std::printf(
            "  %.2f..%.2f s: %zu nulls, %zu peaks%s, period %.3f ms (grid %.3f ms), worst null %.3f ms and peak "
            "%.3f ms off\n",
            s.from_beat * 0.5, s.to_beat * 0.5, r.nulls, r.peaks, r.alternating ? "" : " (not alternating)",
            r.period_ms, frames_per_beat / rate * 1000.0, r.worst_null_ms, r.worst_peak_ms);
        const bool regular = r.nulls >= s.least_nulls && r.peaks + 1 >= s.least_nulls && r.alternating &&
                             std::fabs(r.period_error_ms) < 0.5;
        worst = regular ? std::max({worst, r.worst_null_ms, r.worst_peak_ms}) : std::numeric_limits<double>::infinity();
    }
    return worst;
}

// Qtractor with the track's latency compensation on gives a plug-in the song position of
// its output. With Host timing Auto Tarvo knows Qtractor by its name and takes the position
// as the output's: the beat is on the song's grid. With Input it takes it as the input's,
// and the beat comes one latency late.
int grid(const std::string& clap, const std::string& bass, const std::string& recorded, std::string_view mode,
         const Options& o) {
    double bass_rate = 0.0, rate = 0.0;
    const auto dry = left_channel(bass, bass_rate);
    const auto out = left_channel(recorded, rate);
    if (!dry || !out) return 1;
    if (rate != bass_rate || out->size() < static_cast<std::size_t>(7.0 * rate)) {
        std::printf("FAIL: the recording is not 7 s of song at the bass's rate\n");
        return 1;
    }
    const auto latency = latency_of(clap, rate);
    if (!latency) return 1;
    const double latency_ms = *latency / rate * 1000.0;
    std::printf("Tarvo's latency: %u frames, %.3f ms\nbeat against the song's grid:\n", *latency, latency_ms);
    // Qtractor starts its playhead in the first period the JACK transport says it rolls and
    // counts on by itself, also when the transport goes back to Starting for a period or two
    // while the clients that sync to it (Qtractor is one) get ready: its song position then
    // leads the transport's by those periods (measured: 0 to 2 periods of 1024 frames). The
    // bass, which Qtractor puts at the song's start, shows how many, to a fraction of a
    // period; the whole periods are exact.
    const long lag = bass_lag(*out, *dry, rate);
    const long periods = std::lround(static_cast<double>(lag) / o.period);
    const long lead = -periods * static_cast<long>(o.period);
    std::printf("the bass lies %ld frames after the transport's position: Qtractor's song leads it by %ld periods\n",
                lag, -periods);
    if (std::labs(lag + lead) > static_cast<long>(o.period) / 4) {
        std::printf("FAIL: the bass is not a whole number of periods from the transport's position\n");
        return 1;
    }
    if (lead < 0 || lead > 4 * static_cast<long>(o.period)) {
        std::printf("FAIL: Qtractor's song does not lead the transport by 0 to 4 periods\n");
        return 1;
    }
    // The recording by Qtractor's song position: song frame n is recorded at n - lead.
    std::vector<float> song(out->size(), 0.0f);
    for (std::size_t n = static_cast<std::size_t>(lead); n < out->size(); ++n)
        song[n] = (*out)[n - static_cast<std::size_t>(lead)];
    const double off_song = beat_off_grid_ms(song, *dry, rate, o.tempo, 0.0);
    std::printf("beat against the song's grid one latency later:\n");
    const double off_late = beat_off_grid_ms(song, *dry, rate, o.tempo, static_cast<double>(*latency));
    std::printf(
        "Host timing %s: Tarvo's beat is %.3f ms off the song's grid and %.3f ms off the grid one latency "
        "(%.1f ms) later\n",
        std::string(mode).c_str(), off_song, off_late, latency_ms);
    if (mode == "auto" && !(off_song < 1.5)) {
        std::printf("FAIL: with Host timing Auto, Tarvo's beat in Qtractor is not on the song's grid\n");
        return 1;
    }
    if (mode == "input" && !(off_late < 1.5)) {
        std::printf("FAIL: with Host timing Input, Tarvo's beat in Qtractor is not one latency after the grid\n");
        return 1;
    }
    return 0;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: qtractor_session_check bass OUT.wav [--rate HZ] [--tempo BPM]\n"
        "       qtractor_session_check state CLAP OUT.state \"NAME=TEXT;...\"\n"
        "       qtractor_session_check project OUT.qtr CLAP STATE BASS.wav [--rate HZ] [--tempo BPM]\n"
        "                                      [--latency-compensation]\n"
        "       qtractor_session_check extract PROJECT.qtr OUT.state\n"
        "       qtractor_session_check params CLAP STATE\n"
        "       qtractor_session_check peak FILE.wav\n"
        "       qtractor_session_check close-window WINDOW_ID\n"
        "       qtractor_session_check host-timing STATE auto|input|output\n"
        "       qtractor_session_check grid CLAP BASS.wav RECORDED.wav auto|input [--tempo BPM] [--period FRAMES]\n");
    return 2;
}

// WM_DELETE_WINDOW, the message a window manager sends when its close button is pressed; a
// window that does not take it is not closed some other way.
int close_window(const std::string& id) {
    Window window = 0;
    try {
        window = static_cast<Window>(std::stoul(id, nullptr, 0));
    } catch (const std::exception&) {
        return usage();
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* taken = nullptr;
    int count = 0;
    bool takes_delete = false;
    if (XGetWMProtocols(display, window, &taken, &count)) {
        for (int i = 0; i < count; ++i) takes_delete = takes_delete || taken[i] == delete_window;
        XFree(taken);
    }
    if (takes_delete) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    } else {
        std::fprintf(stderr, "window %s does not take WM_DELETE_WINDOW\n", id.c_str());
    }
    XCloseDisplay(display);
    return takes_delete ? 0 : 1;
}

// The options after the positional arguments.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::size_t from) {
    Options o;
    for (std::size_t i = from; i < args.size(); ++i) {
        if (args[i] == "--latency-compensation") {
            o.latency_compensation = true;
        } else if ((args[i] == "--rate" || args[i] == "--tempo" || args[i] == "--period") && i + 1 < args.size()) {
            double& field = args[i] == "--rate" ? o.rate : args[i] == "--tempo" ? o.tempo : o.period;
            try {
                field = std::stod(args[++i]);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (!(field > 0.0)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& mode = args[0];
    if (mode == "bass" && args.size() >= 2) {
        const auto o = parse_options(args, 2);
        return o ? write_bass(args[1], *o) : usage();
    }
    if (mode == "state" && args.size() == 4) return make_state(args[1], args[2], args[3]);
    if (mode == "project" && args.size() >= 5) {
        const auto o = parse_options(args, 5);
        return o ? write_project(args[1], args[2], args[3], args[4], *o) : usage();
    }
    if (mode == "extract" && args.size() == 3) return extract(args[1], args[2]);
    if (mode == "params" && args.size() == 3) return print_params(args[1], args[2]);
    if (mode == "peak" && args.size() == 2) return print_peak(args[1]);
    if (mode == "close-window" && args.size() == 2) return close_window(args[1]);
    if (mode == "host-timing" && args.size() == 3) return set_host_timing(args[1], args[2]);
    if (mode == "grid" && args.size() >= 5 && (args[4] == "auto" || args[4] == "input")) {
        const auto o = parse_options(args, 5);
        return o ? grid(args[1], args[2], args[3], args[4], *o) : usage();
    }
    return usage();
}
