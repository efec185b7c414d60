// Records Qtractor's master output where the JACK transport is: a JACK client of the test's
// own that takes Qtractor's output ports and, each period, the transport's frame. The file's
// frame n is what Qtractor put out while the transport was at frame n, whatever the start-up
// and however long the transport took to roll. Qtractor follows the transport to the period,
// not to the frame: its playhead may run whole periods ahead of it (the checker's `grid`
// finds how many from the bass).
//
//   qtractor_grid_recorder OUT.wav SONG_SECONDS PORT_L PORT_R
//
// The song position is the transport's frame less the period's start on JACK's frame clock,
// which stays the same while the transport rolls without a relocation. jackd 1.9 under load
// now and then answers a period's query with the next period's frame (measured: one period
// in a few hundred, ahead by exactly one period, then back on track), so the position is the
// one most periods agree on, and the periods that disagree are counted. Stops once the
// transport has rolled past SONG_SECONDS (or after a minute); fails when the transport was
// relocated while it rolled, when a frame of the song was not played while it rolled, or
// when more than a few periods disagree.
#include <jack/jack.h>
#include <jack/transport.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Period {
    std::int64_t clock;  // the period's start on JACK's frame clock, from the recorder's first period
    std::int64_t song;   // the transport's frame for it
};

struct Recorder {
    jack_client_t* client = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    // Sized before activation: the process callback only writes into them.
    std::vector<float> audio[2];       // by frame clock from the recorder's first period
    std::vector<std::uint8_t> rolled;  // whether the transport rolled at that clock
    std::vector<Period> periods;
    std::atomic<std::size_t> period_count{0};
    std::atomic<std::int64_t> song_to{0};
    std::int64_t first_clock = -1;
};

int process(jack_nframes_t frames, void* arg) {
    auto& r = *static_cast<Recorder*>(arg);
    jack_position_t pos;
    const bool rolling = jack_transport_query(r.client, &pos) == JackTransportRolling;
    const auto clock_now = static_cast<std::int64_t>(jack_last_frame_time(r.client));
    if (r.first_clock < 0) r.first_clock = clock_now;
    const std::int64_t at = clock_now - r.first_clock;
    const auto size = static_cast<std::int64_t>(r.rolled.size());
    for (int c = 0; c < 2; ++c) {
        const auto* x = static_cast<const float*>(jack_port_get_buffer(r.in[c], frames));
        for (std::int64_t i = 0; i < frames && at + i < size; ++i) r.audio[c][static_cast<std::size_t>(at + i)] = x[i];
    }
    if (!rolling) return 0;
    for (std::int64_t i = 0; i < frames && at + i < size; ++i) r.rolled[static_cast<std::size_t>(at + i)] = 1;
    const std::size_t count = r.period_count.load(std::memory_order_relaxed);
    if (count < r.periods.size()) {
        r.periods[count] = {at, static_cast<std::int64_t>(pos.frame)};
        r.period_count.store(count + 1, std::memory_order_release);
    }
    r.song_to.store(static_cast<std::int64_t>(pos.frame) + frames, std::memory_order_release);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: qtractor_grid_recorder OUT.wav SONG_SECONDS PORT_L PORT_R\n");
        return 2;
    }
    const std::string out_path = argv[1];
    const double seconds = std::stod(argv[2]);
    Recorder r;
    jack_status_t status{};
    r.client = jack_client_open("tarvo-grid-recorder", JackNoStartServer, &status);
    if (!r.client) {
        std::fprintf(stderr, "cannot open a JACK client (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    const jack_nframes_t rate = jack_get_sample_rate(r.client);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // Room for the song and for the wait before the transport rolls.
    const std::size_t capacity = frames + 30 * static_cast<std::size_t>(rate);
    for (auto& c : r.audio) c.assign(capacity, 0.0f);
    r.rolled.assign(capacity, 0);
    r.periods.resize(capacity / 16);
    const char* names[2] = {"in_1", "in_2"};
    for (int c = 0; c < 2; ++c) {
        r.in[c] = jack_port_register(r.client, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!r.in[c]) {
            std::fprintf(stderr, "cannot register %s\n", names[c]);
            return 1;
        }
    }
    jack_set_process_callback(r.client, process, &r);
    if (jack_activate(r.client) != 0) {
        std::fprintf(stderr, "cannot activate the JACK client\n");
        return 1;
    }
    for (int c = 0; c < 2; ++c) {
        if (jack_connect(r.client, argv[3 + c], jack_port_name(r.in[c])) != 0) {
            std::fprintf(stderr, "cannot connect %s\n", argv[3 + c]);
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A period beyond the song's end, so that a misread last period cannot end it early.
    while (r.song_to.load(std::memory_order_acquire) < static_cast<std::int64_t>(frames) + 4096 &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    jack_deactivate(r.client);
    jack_client_close(r.client);

    if (r.song_to.load() < static_cast<std::int64_t>(frames) + 4096) {
        std::fprintf(stderr, "the transport did not roll for %.1f s within a minute\n", seconds);
        return 1;
    }
    const std::size_t count = r.period_count.load();
    std::map<std::int64_t, std::size_t> votes;  // song frame less clock: how many periods give it
    for (std::size_t p = 0; p < count; ++p) ++votes[r.periods[p].song - r.periods[p].clock];
    const auto agreed =
        std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::int64_t shift = agreed->first;
    // Qtractor takes part in the transport's start (slow sync): the transport may go from
    // Starting to Rolling and back before it rolls for good (measured: a period or two), so
    // the song's first quarter second, before anything the test times, may be missing or
    // misplaced.
    const auto settled = static_cast<std::int64_t>(rate / 4);
    const auto off = [&](std::size_t p) {
        return r.periods[p].clock + shift >= settled && r.periods[p].song - r.periods[p].clock != shift;
    };
    std::size_t disagree = 0;
    for (std::size_t p = 0; p < count; ++p) disagree += off(p);
    // Song frames not played while the transport rolled.
    std::size_t holes = 0;
    for (std::int64_t song = settled; song < static_cast<std::int64_t>(frames); ++song) {
        const std::int64_t clock = song - shift;
        holes +=
            clock < 0 || clock >= static_cast<std::int64_t>(capacity) || !r.rolled[static_cast<std::size_t>(clock)];
    }
    std::printf(
        "rate %u, %zu rolling periods, song frame = clock + %lld; after 0.25 s %zu periods disagree, %zu "
        "frames unheard\n",
        rate, count, static_cast<long long>(shift), disagree, holes);
    std::size_t shown = 0;
    for (std::size_t p = 0; p < count && shown < 8; ++p)
        if (r.periods[p].song - r.periods[p].clock != shift) {
            std::printf("  period %zu: transport at %lld, the song at %lld\n", p,
                        static_cast<long long>(r.periods[p].song), static_cast<long long>(r.periods[p].clock + shift));
            ++shown;
        }
    // A relocation shows as periods that stay off; a misread as a lone period now and then.
    bool relocated = false;
    for (std::size_t p = 1; p < count; ++p) relocated = relocated || (off(p) && off(p - 1));
    if (relocated || disagree > count / 50 || holes != 0) {
        std::fprintf(stderr, "the transport did not roll steadily from the song's start\n");
        return 1;
    }
    // Song frame s was played at clock s - shift.
    const auto clock_of = [&](std::size_t s) { return static_cast<std::int64_t>(s) - shift; };
    std::vector<float> interleaved(2 * frames);
    for (std::size_t s = 0; s < frames; ++s)
        for (std::size_t c = 0; c < 2; ++c)
            interleaved[2 * s + c] = clock_of(s) >= 0 ? r.audio[c][static_cast<std::size_t>(clock_of(s))] : 0.0f;
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(out_path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "cannot write %s: %s\n", out_path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const bool ok =
        sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
    sf_close(f);
    return ok ? 0 : 1;
}
