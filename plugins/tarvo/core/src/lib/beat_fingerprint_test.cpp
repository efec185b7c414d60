// Bit-exact output across builds. The Linux and Windows plug-ins come from the
// same compiler family with the same flags, so whatever differs between their
// renders of one input comes from the platforms' maths libraries. Each render's
// bits are hashed and held to a value recorded on Linux (glibc); the maths
// functions the engine calls are fingerprinted on their own as well, so that a
// differing render points at the function behind it.
//
// The inputs are made with integer arithmetic and IEEE basic operations only,
// which every platform rounds alike. A deliberate change to the engine's
// arithmetic changes the render values: record them again on Linux, then see
// that Windows still agrees.
#include <tarvo/core/beat_engine.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo {
namespace {

class Fnv1a {
public:
    void add(float x) {
        const auto bits = std::bit_cast<std::uint32_t>(x);
        for (int byte = 0; byte < 4; ++byte) {
            hash_ ^= (bits >> (8 * byte)) & 0xFFu;
            hash_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::string hex(std::uint64_t v) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// A band-unlimited saw from a 32-bit phase accumulator, with a little noise.
class IntegerSaw {
public:
    IntegerSaw(double hz, float sample_rate, std::uint32_t seed)
        : step_(static_cast<std::uint32_t>(hz / sample_rate * 4294967296.0)), seed_(seed) {}

    void set_frequency(double hz, float sample_rate) {
        step_ = static_cast<std::uint32_t>(hz / sample_rate * 4294967296.0);
    }

    float next() {
        phase_ += step_;
        seed_ = seed_ * 1664525u + 1013904223u;
        const float saw = static_cast<float>(static_cast<std::int32_t>(phase_)) * (0.4f / 2147483648.0f);
        const float noise = static_cast<float>(static_cast<std::int32_t>(seed_)) * (0.01f / 2147483648.0f);
        return saw + noise;
    }

private:
    std::uint32_t phase_ = 0;
    std::uint32_t step_;
    std::uint32_t seed_;
};

struct Score {
    std::size_t frame;
    double saw_hz;  // 0: the input keeps its frequency
    int note_on;    // -1: none
    int note_off;   // -1: none
};

struct RenderCase {
    const char* name;
    float sample_rate;
    unsigned channels;
    Settings settings;
    double tempo;
    std::vector<Score> score;
    std::uint64_t expected;
};

Settings with(std::function<void(Settings&)> change) {
    Settings s;
    change(s);
    return s;
}

std::uint64_t render_hash(const RenderCase& c) {
    auto made = BeatEngine::create(c.sample_rate, c.channels);
    if (!made) throw std::runtime_error(std::string(made.error()));
    BeatEngine engine = std::move(*made);
    if (!engine.apply(c.settings)) throw std::runtime_error("settings refused");

    IntegerSaw left(55.0, c.sample_rate, 1);
    IntegerSaw right(55.0, c.sample_rate, 2);
    constexpr std::size_t block = 256;
    const auto total = static_cast<std::size_t>(c.sample_rate * 3.0f);
    double position = 0.0;
    std::size_t next_score = 0;
    Fnv1a hash;
    for (std::size_t k = 0; k < total; ++k) {
        if (k % block == 0) {
            engine.set_transport(true, c.tempo, true, position);
            position += c.tempo / 60.0 * block / c.sample_rate;
        }
        while (next_score < c.score.size() && c.score[next_score].frame == k) {
            const Score& s = c.score[next_score++];
            if (s.saw_hz > 0.0) {
                left.set_frequency(s.saw_hz, c.sample_rate);
                right.set_frequency(s.saw_hz * 1.002, c.sample_rate);
            }
            if (s.note_off >= 0) engine.note_off(static_cast<std::uint8_t>(s.note_off));
            if (s.note_on >= 0) engine.note_on(static_cast<std::uint8_t>(s.note_on));
        }
        const Frame out = engine.process_frame(Frame{left.next(), right.next()});
        hash.add(out.left);
        hash.add(out.right);
    }
    return hash.value();
}

TEST(BeatFingerprint, RendersAreBitIdenticalToTheRecordedOnes) {
    const RenderCase cases[] = {
        {"tracked audio, defaults, 48 kHz stereo",
         48000.0f,
         2,
         Settings{},
         120.0,
         {{0, 55.0, -1, -1}, {60000, 73.42, -1, -1}, {100000, 48.99, -1, -1}},
         0x04bc87a9c55d1c34ull},
        {"tracked audio in a minor key with bends, snapped, 44.1 kHz",
         44100.0f,
         2,
         with([](Settings& s) {
             s.pitch = {.root = 33, .scale = Scale::Minor, .bends = true};
             s.snap = true;
             s.harmonic = 2;
             s.rate = Rate::SixteenthTriplet;
         }),
         137.0,
         {{0, 61.0, -1, -1}, {50000, 82.0, -1, -1}},
         0x22cc9b0d9d7ad2c0ull},
        {"MIDI notes, width and phase, 96 kHz",
         96000.0f,
         2,
         with([](Settings& s) {
             s.source = Source::Midi;
             s.width = 50.0f;
             s.phase = 90.0f;
             s.depth = 100.0f;
             s.rate = Rate::Quarter;
             s.harmonic = 3;
         }),
         96.0,
         {{1000, 0.0, 33, -1}, {120000, 43.65, 29, 33}, {200000, 0.0, -1, 29}},
         0xf2c904ba1c20c46aull},
        {"fixed note, no low cut, -6 dB trim, mono",
         48000.0f,
         1,
         with([](Settings& s) {
             s.source = Source::Note;
             s.pitch.root = 40;
             s.low_cut = 0.0f;
             s.output = -6.0f;
             s.harmonic = 8;
             s.rate = Rate::Whole;
         }),
         174.0,
         {},
         0x1b6469b200fb5fdcull},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(render_hash(c)), hex(c.expected));
    }
}

struct FunctionCase {
    const char* name;
    void (*evaluate)(float x, Fnv1a& hash);
    float lowest;
    float highest;
    std::uint64_t glibc;
    std::uint64_t mingw;
};

// The maths library calls in the audio path, over the arguments the engine and
// the tracker can give them at 8 to 768 kHz. The libraries disagree: glibc's
// float functions are single-precision algorithms accurate to within 1 ulp
// (2 for log10f), while MinGW-w64's evaluate in double or x87 extended precision
// and round once, which comes out correctly rounded at every point checked
// here. Between 0.04 % (powf) and 2.4 % (sinf) of these arguments, and a quarter
// of log10f's, give results 1 or 2 ulp apart. The engine's formulas absorb most
// of that (a coefficient added to 1 drops its last bits), which is why the
// renders above agree; a render that meets a difference which survives would
// not. Each library is held to its own recorded bits.
TEST(BeatFingerprint, MathsFunctionsGiveTheirLibrarysRecordedBits) {
    const FunctionCase cases[] = {
        // Together, as the compiler turns a sin and a cos of one value into one sincosf.
        {"sin and cos (tracker low-pass corner)",
         [](float x, Fnv1a& h) {
             h.add(std::sin(x));
             h.add(std::cos(x));
         },
         0.0081f, 0.7854f, 0x576329dcaa512c04ull, 0xd4fa4ac892908d85ull},
        {"tan (crossover corner)", [](float x, Fnv1a& h) { h.add(std::tan(x)); }, 8e-5f, 0.158f, 0x76512fbfc643d57eull,
         0x2d60bcad6c300a74ull},
        {"exp (one-pole coefficients)", [](float x, Fnv1a& h) { h.add(std::exp(x)); }, -0.025f, -4e-5f,
         0xe3dbf21cf2035040ull, 0xa46baceda70f32a8ull},
        {"pow 10 (decibels to gain)", [](float x, Fnv1a& h) { h.add(std::pow(10.0f, x)); }, -3.3f, 0.6f,
         0xc175b0a944cc7168ull, 0xea9cdb3d4eca7732ull},
        {"exp2 (note to frequency)", [](float x, Fnv1a& h) { h.add(std::exp2(x)); }, -5.75f, 4.84f,
         0x275e4f82f3a403a4ull, 0x57873de45329d89full},
        {"log2 (frequency to note)", [](float x, Fnv1a& h) { h.add(std::log2(x)); }, 0.068f, 1.14f,
         0x14678f7a1d51ea4bull, 0xe504fac7a1174fdcull},
        {"log10 (level in decibels)", [](float x, Fnv1a& h) { h.add(std::log10(x)); }, 1e-9f, 4.0f,
         0x7e9cbc5f4ad90e7eull, 0x6bde40958eb05904ull},
    };
    constexpr int points = 20000;
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fnv1a hash;
        for (int k = 0; k <= points; ++k)
            c.evaluate(c.lowest + (c.highest - c.lowest) * (static_cast<float>(k) / points), hash);
#ifdef _WIN32
        EXPECT_EQ(hex(hash.value()), hex(c.mingw));
#else
        EXPECT_EQ(hex(hash.value()), hex(c.glibc));
#endif
    }
}

}  // namespace
}  // namespace tarvo
