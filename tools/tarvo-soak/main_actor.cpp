/*
 * Drives the plug-in from the main thread. Each step first creates an instance if there is none
 * and answers any callback the plug-in asked for. While deactivated, it runs a few non-audio
 * actions and then begins a session: it activates at a random rate and block range, checks the
 * layout and latency, and starts the audio actor. While active, it spreads its main-thread actions
 * over the blocks the audio actor plays and deactivates once both are used up. The state actions
 * save, load and compare bytes under a Hold that keeps parameter values away from the audio
 * thread, and saved bytes and texts are folded into digest_.
 */
#include "main_actor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace soak {
namespace {

using namespace clap_abi;  // name_size, the text buffers' length

// Common sample rates; begin_session sometimes replaces the drawn rate with any whole number
// between the lowest and highest.
constexpr double RATES[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// A frame range passed to activate as the minimum and maximum block size, with its relative chance
// of being drawn.
struct BlockRange {
    std::uint32_t min;
    std::uint32_t max;
    double weight;
};
// Hosts with fixed and with varying block sizes; one-frame blocks are rare because they are slow.
constexpr BlockRange BLOCK_RANGES[] = {{1, 4096, 4},   {32, 512, 4},  {64, 64, 2},   {256, 256, 2}, {1, 8192, 2},
                                       {128, 2048, 2}, {16, 1024, 2}, {512, 512, 2}, {1, 64, 1},    {1, 1, 0.1}};

// Chunk sizes handed to save_state and load_state; 0 is listed three times.
constexpr std::size_t CHUNKS[] = {0, 0, 0, 1, 3, 7, 64};

// Printable ASCII is kept as it is and every other byte becomes \xNN, so {'a', 0x00} shows as
// "a\x00". The limit is checked before each byte, so an escape can push the text a few characters
// past it before "..." is added.
std::string shown(std::span<const std::uint8_t> bytes, std::size_t limit = 240) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && out.size() < limit; ++i) {
        const unsigned char c = bytes[i];
        out += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : format("\\x%02x", c);
    }
    if (out.size() >= limit) out += "...";
    return out;
}

// A blob of 8 bytes or more is shown as a length read little-endian from its first 8 bytes,
// followed by the rest; shorter blobs are shown whole, in brackets.
std::string shown_blob(const Blob& blob) {
    if (blob.size() < 8) return "[" + shown(blob) + "]";
    std::uint64_t length = 0;
    // Byte i supplies bits 8i to 8i+7, so 10 00 00 00 00 00 00 00 reads as 16.
    for (int i = 0; i < 8; ++i) length |= std::uint64_t{blob[static_cast<std::size_t>(i)]} << (8 * i);
    return format("[length %llu] ", static_cast<unsigned long long>(length)) +
           shown(std::span<const std::uint8_t>(blob).subspan(8));
}

// False for NaN, because NaN never compares equal to itself.
bool whole(double v) { return v == std::floor(v); }

}  // namespace

// Holds parameter values on the audio control for one scope and releases them in the destructor,
// so every early return in a state action also releases them; copying is deleted so the release
// happens exactly once.
class MainActor::Hold {
public:
    explicit Hold(MainActor& m) : audio_(m.audio_) { audio_.hold_param_values(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { audio_.release_param_values(); }

private:
    AudioControl& audio_;
};

// Everything except the random source is held by reference, so those objects must outlive the
// actor.
MainActor::MainActor(Random rng, const Weights& weights, const std::vector<KnownParam>& catalogue, Failures& failures,
                     SoakHost& host, Watchdog& watchdog, const PluginSource& source, AudioControl& audio,
                     ActionLog& log)
    : rng_(rng),
      weights_(weights),
      catalogue_(catalogue),
      failures_(failures),
      host_(host),
      watchdog_(watchdog),
      source_(source),
      audio_(audio),
      log_(log) {}

MainActor::~MainActor() = default;

// Prefixes every failure with the session index and whether the plug-in was active, so a report
// can be matched to the action log.
void MainActor::fail(const std::string& what) {
    failures_.fail(format("main thread, session %llu (%s): %s", static_cast<unsigned long long>(session_index_),
                          phase_ == Phase::Active ? "active" : "deactivated", what.c_str()));
}

// Each byte is XORed in and then multiplied in, so the digest depends on byte order as well as
// content.
void MainActor::mix(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        digest_ ^= b;
        digest_ *= 0x100000001b3ull;
    }
}

void MainActor::mix(const std::string& text) {
    mix(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// If creation fails, plugin_ stays empty, and the next step returns at once because a failure is
// now recorded.
void MainActor::create_instance() {
    auto made = source_.create(host_, watchdog_, catalogue_);
    if (!made) {
        fail("creating the instance failed: " + made.error());
        return;
    }
    plugin_ = std::move(*made);
    // A new instance starts with layout 0, which the session code treats as stereo, and with
    // latency 0; its first activation on a format that must announce latency therefore has to have
    // told the host about the change.
    selected_config_ = 0;
    latency_ = 0;
    ++counts_.instances;
    log_.add("created an instance");
}

// Returns at once once anything has failed, so no further call reaches a plug-in in an unknown
// state.
void MainActor::step() {
    if (failures_.failed()) return;
    if (!plugin_) {
        create_instance();
        return;
    }
    // Callback requests are served before any action, in both phases.
    if (host_.take_callback_request()) {
        log_.add("on_main_thread, as the plug-in asked");
        plugin_->on_main_thread();
        ++counts_.callbacks;
    }
    // When deactivated, only audio-thread actions are excluded from the draw; once the planned
    // count reaches zero the next step activates.
    if (phase_ == Phase::Inactive) {
        if (actions_left_ == 0) {
            begin_session();
            return;
        }
        --actions_left_;
        Weights w = weights_;
        for (std::size_t i = 0; i < ACTIONS.size(); ++i)
            if (ACTIONS[i].actor == Actor::Audio) w[i] = 0.0;
        do_action(ACTIONS[rng_.weighted(w)].action);
        return;
    }
    // A restart request ends the session; the following deactivated spell later starts a new one.
    if (host_.take_restart_request()) {
        log_.add("restart, as the plug-in asked");
        end_session();
        return;
    }
    if (actions_left_ > 0) {
        // Spread the actions over the session rather than bunching them at its start.
        const std::uint64_t done = actions_total_ - actions_left_;
        // Compares progress as fractions: with 10 actions planned and 6 left (4 done) and 1000
        // blocks wanted, 300 blocks played gives 3000 < 4000, so actions are ahead and, half the
        // time, the step waits for audio instead. With no actions planned this branch is never
        // entered.
        if (audio_.session_blocks() * actions_total_ < blocks_wanted_ * done && rng_.chance(0.5)) {
            audio_.wait();
            return;
        }
        --actions_left_;
        Weights w = weights_;
        for (std::size_t i = 0; i < ACTIONS.size(); ++i)
            if (ACTIONS[i].actor != Actor::MainActive) w[i] = 0.0;
        do_action(ACTIONS[rng_.weighted(w)].action);
        return;
    }
    // After the last action, keep waiting until the audio actor has played the planned number of
    // blocks.
    if (audio_.session_blocks() < blocks_wanted_) {
        audio_.wait();
        return;
    }
    end_session();
}

// Activates with a fresh rate and block range, checks the result, and only then starts the audio
// thread with the activation's settings.
void MainActor::begin_session() {
    double rate = RATES[rng_.below(std::size(RATES))];
    // When the drawn rate repeats the previous session's, it is redrawn four times in five, though
    // the redraw may give the same rate again.
    if (rate == last_rate_ && rng_.chance(0.8)) rate = RATES[rng_.below(std::size(RATES))];
    if (rng_.chance(0.1)) rate = std::round(rng_.uniform(8000.0, 192000.0));
    double range_weights[std::size(BLOCK_RANGES)];
    for (std::size_t i = 0; i < std::size(BLOCK_RANGES); ++i) range_weights[i] = BLOCK_RANGES[i].weight;
    const BlockRange range = BLOCK_RANGES[rng_.weighted(range_weights)];

    log_.add(format("activate at %.0f Hz, blocks of %u..%u, %s", rate, range.min, range.max,
                    selected_config_ == 1 ? "mono" : "stereo"));
    // Taken before activate, so a latency announcement made during activation shows up as a change
    // in this count.
    const std::uint64_t changes_before = host_.counts().latency_changes;
    // A refused activation leaves phase_ Inactive, and the recorded failure stops later steps.
    if (!plugin_->activate(rate, range.min, range.max)) {
        fail(format("activate at %.0f Hz with blocks of %u..%u returned false", rate, range.min, range.max));
        return;
    }
    ++counts_.activations;
    ++session_index_;
    last_rate_ = rate;
    phase_ = Phase::Active;

    // Layout 1 is mono; every other selected id is expected to give stereo.
    const std::uint32_t expected_channels = selected_config_ == 1 ? 1 : 2;
    if (const std::string problem = plugin_->check_layout(expected_channels); !problem.empty()) {
        fail(format("active with the %s layout: %s", selected_config_ == 1 ? "mono" : "stereo", problem.c_str()));
        return;
    }
    channels_ = expected_channels;

    const std::uint32_t latency = plugin_->latency();
    // A latency of zero, or of a whole second or more at the current rate, fails.
    if (latency == 0 || latency >= rate) fail(format("a latency of %u samples at %.0f Hz", latency, rate));
    // A VST3 host reads the latency once the plug-in is active, so only CLAP's must be told.
    if (latency != latency_ && plugin_->latency_told_at_activation() &&
        host_.counts().latency_changes == changes_before)
        fail(format("the latency went from %u to %u samples and the host was not told", latency_, latency));
    latency_ = latency;

    Session s;
    s.plugin = plugin_.get();
    s.index = session_index_;
    s.sample_rate = rate;
    s.min_frames = range.min;
    s.max_frames = range.max;
    s.channels = channels_;
    // The Session carries the instance and the activation's settings to the audio actor; the raw
    // pointer stays valid until end_session or finish stops the audio actor.
    audio_.start(s);
    // Both counters get the same draw: actions_total_ is the plan and actions_left_ counts it
    // down, and the pacing test at the top of step relies on both.
    actions_left_ = actions_total_ = rng_.below(61);
    // Truncated to whole blocks.
    blocks_wanted_ = static_cast<std::uint64_t>(rng_.log_uniform(1.0, 3000.0));
}

// The audio thread is stopped before deactivate, so no block can run while the plug-in
// deactivates.
void MainActor::end_session() {
    audio_.stop();
    log_.add("deactivate");
    plugin_->deactivate();
    phase_ = Phase::Inactive;
    // A short run of deactivated actions precedes the next activation.
    actions_left_ = rng_.below(5);
}

// Safe to call with no instance or while deactivated; it stops audio and deactivates only when a
// session is open.
void MainActor::finish() {
    if (!plugin_) return;
    if (phase_ == Phase::Active) {
        audio_.stop();
        plugin_->deactivate();
        phase_ = Phase::Inactive;
    }
    plugin_.reset();
}

// After every action, picks up any problem the plug-in side recorded during it and reports it
// under this session.
void MainActor::do_action(Action action) {
    act(action);
    if (plugin_)
        if (const std::string problem = plugin_->take_problem(); !problem.empty()) fail(problem);
}

// The audio-thread actions do nothing here, because step never draws them for the main thread.
void MainActor::act(Action action) {
    switch (action) {
        case Action::StateOwn: state_own(); break;
        case Action::StateTruncated: {
            // Each state case opens a Hold before its first save, so the bytes compared before and
            // after a load cannot be changed by parameter events from the audio thread.
            const Hold hold(*this);
            Blob own;
            if (save(own, "before a load")) state_load(truncated(rng_, own));
            break;
        }
        case Action::StateBitFlip: {
            const Hold hold(*this);
            Blob own;
            if (save(own, "before a load")) state_load(bit_flipped(rng_, own));
            break;
        }
        case Action::StateRandom: {
            const Hold hold(*this);
            state_load(random_blob(rng_));
            break;
        }
        case Action::StateNested: {
            const Hold hold(*this);
            state_load(nested(rng_));
            break;
        }
        case Action::StateWrongType: {
            const Hold hold(*this);
            Blob own;
            if (const auto model = save(own, "before a load")) state_load(wrong_type(rng_, *model, catalogue_));
            break;
        }
        case Action::StateVariant: state_variant(); break;
        case Action::TextRoundTrip: text_round_trip(); break;
        case Action::TextJunk: text_junk(); break;
        case Action::TextBuffer: text_buffer(); break;
        case Action::Queries: queries(); break;
        case Action::SelectConfig: select_config(); break;
        case Action::MainFlush: main_flush(); break;
        case Action::RenderMode: render_mode(); break;
        case Action::RefusedRate: refused_rate(); break;
        case Action::FormatChecks: format_checks(); break;
        // If the new instance cannot be created, plugin_ stays empty and the recorded failure
        // stops later steps.
        case Action::Recreate:
            log_.add("destroy the instance");
            plugin_.reset();
            create_instance();
            break;
        case Action::Process:
        case Action::Reset:
        case Action::AudioFlush:
        case Action::Pause: break;
    }
}

// --- state -------------------------------------------------------------------------------

std::optional<StateModel> MainActor::save(Blob& blob, const char* when) {
    // Each save gets its own randomly drawn chunk size.
    const std::size_t chunk = CHUNKS[rng_.below(std::size(CHUNKS))];
    if (!plugin_->save_state(blob, chunk)) {
        fail(std::string("save returned false ") + when);
        return std::nullopt;
    }
    ++counts_.saves;
    // The bytes are folded into the digest before they are checked, including those of a save that
    // is then rejected.
    mix(blob);
    // A save counts only if it parses as a saved state and passes check_saved against the
    // catalogue; otherwise the failure names when it happened.
    auto model = parse_saved(blob);
    if (!model) {
        fail(std::string("saved ") + when + " a blob that is not a saved state: " + shown_blob(blob));
        return std::nullopt;
    }
    if (const std::string problem = check_saved(*model, catalogue_); !problem.empty()) {
        fail(std::string("saved ") + when + " a state in which " + problem);
        return std::nullopt;
    }
    return model;
}

// Saves, loads the same bytes back with a separately drawn chunk size, and saves again; both saves
// must be byte-identical.
void MainActor::state_own() {
    const Hold hold(*this);
    Blob before;
    const auto model = save(before, "before loading it back");
    if (!model) return;
    const std::size_t chunk = CHUNKS[rng_.below(std::size(CHUNKS))];
    log_.add(format("load the state just saved, %zu bytes at a time", chunk));
    if (!plugin_->load_state(before, chunk)) {
        fail("the plug-in refused the state it had just saved: " + shown_blob(before));
        return;
    }
    ++counts_.loads_accepted;
    Blob after;
    const auto again = save(after, "after loading its own state");
    if (!again) return;
    // describe_difference works on the two parsed models, so the message lists the values that
    // differ rather than the raw bytes.
    if (after != before)
        fail("saving after loading a saved state gives other bytes: " + describe_difference(*model, *again));
    // Only an active plug-in is checked, since latency_ belongs to the open session.
    if (phase_ == Phase::Active && plugin_->latency() != latency_) fail("loading its own state changed the latency");
}

// Callers hold parameter values already. The state is saved before and after the load so the
// outcome can be compared with what the corrupt blob expects.
void MainActor::state_load(const Corrupt& corrupt) {
    // StateRandom and StateNested reach here without a save of their own, so an earlier failure
    // has to be checked here.
    if (failures_.failed()) return;
    Blob before;
    const auto model = save(before, "before a load");
    if (!model) return;
    const std::size_t chunk = CHUNKS[rng_.below(std::size(CHUNKS))];
    log_.add("load " + corrupt.what);
    const bool loaded = plugin_->load_state(corrupt.blob, chunk);
    loaded ? ++counts_.loads_accepted : ++counts_.loads_refused;
    Blob after;
    const auto now = save(after, loaded ? "after a load" : "after a refused load");
    if (!now) return;

    // A blob expected to be refused must be refused, and one expected to be loaded must be loaded;
    // each mismatch fails with the blob shown.
    if (loaded && corrupt.expect == Corrupt::Expect::Refuse) {
        fail("loaded " + corrupt.what + ", which the format says must fail: " + shown_blob(corrupt.blob));
        return;
    }
    if (!loaded && corrupt.expect == Corrupt::Expect::Load) {
        fail("refused " + corrupt.what + ", which is a valid state: " + shown_blob(corrupt.blob));
        return;
    }
    // A refused load, or a load of a blob marked as changing nothing, must leave the saved bytes
    // unchanged.
    if ((!loaded || corrupt.changes_nothing) && after != before) {
        fail(std::string(loaded ? "loading " : "refusing ") + corrupt.what +
             " changed the state: " + describe_difference(*model, *now));
        return;
    }
    if (loaded) {
        // Whatever was taken from an odd blob must now be a state like any other.
        if (!plugin_->load_state(after, 0)) {
            fail("after loading " + corrupt.what +
                 " the plug-in refused the state it then saved: " + shown_blob(after));
            return;
        }
        Blob again;
        if (save(again, "after reloading") && again != after)
            fail("after loading " + corrupt.what + ", saving, loading and saving again gives other bytes");
    }
    if (phase_ == Phase::Active && plugin_->latency() != latency_) fail("a state load changed the latency");
}

// Loads a valid variant built from the current model. What is then saved must equal, byte for
// byte, the blob that the variant's expected model produces.
void MainActor::state_variant() {
    const Hold hold(*this);
    Blob before;
    const auto model = save(before, "before a load");
    if (!model) return;
    const Variant v = variant(rng_, *model, catalogue_);
    log_.add("load a valid state: " + v.what);
    if (!plugin_->load_state(v.blob, CHUNKS[rng_.below(std::size(CHUNKS))])) {
        fail("refused a valid state (" + v.what + "): " + shown_blob(v.blob));
        return;
    }
    ++counts_.loads_accepted;
    Blob after;
    const auto now = save(after, "after a load");
    if (!now) return;
    if (after != blob_of(v.expected))
        fail("after loading a valid state (" + v.what +
             ") the plug-in holds another one: " + describe_difference(v.expected, *now));
}

// --- text --------------------------------------------------------------------------------

void MainActor::text_round_trip() {
    // Stops at the first parameter that fails, so later parameters are not tried in that round.
    log_.add("text round trip of every parameter");
    for (const KnownParam& p : catalogue_) {
        double v = 0.0;
        // Stepped parameters get a whole number from 0 to host_max; floats get 0, 1 or 0.5 one
        // time in five and a unit value otherwise.
        if (p.stepped()) v = static_cast<double>(rng_.below(static_cast<std::uint64_t>(p.host_max) + 1));
        else v = rng_.chance(0.2) ? rng_.pick({0.0, 1.0, 0.5}) : rng_.unit();
        // name_size comes from the CLAP namespace opened at the top of the file.
        char first[name_size] = {};
        if (!plugin_->value_to_text(p.clap_id, v, first, sizeof first)) {
            fail(format("\"%s\": value_to_text(%.17g) returned false", p.id.c_str(), v));
            return;
        }
        if (std::memchr(first, '\0', sizeof first) == nullptr) {
            fail(format("\"%s\": value_to_text(%.17g) left no terminating NUL", p.id.c_str(), v));
            return;
        }
        double back = 0.0;
        if (!plugin_->text_to_value(p.clap_id, first, back)) {
            fail(format("\"%s\": the plug-in refuses its own text '%s' (for %.17g)", p.id.c_str(), first, v));
            return;
        }
        // Float text need not reproduce the exact value, but it must read back inside 0..host_max;
        // stepped values must read back exactly.
        if (!(back >= 0.0 && back <= p.host_max) || (p.stepped() && back != v)) {
            fail(format("\"%s\": '%s' (for %.17g) reads back as %.17g", p.id.c_str(), first, v, back));
            return;
        }
        char second[name_size] = {};
        // The text for the read-back value must equal the first text, so the display is stable
        // after one round trip.
        if (!plugin_->value_to_text(p.clap_id, back, second, sizeof second) || std::strcmp(first, second) != 0) {
            fail(format("\"%s\": %.17g shows as '%s', which reads back as %.17g, which shows as '%s'", p.id.c_str(), v,
                        first, back, second));
            return;
        }
        ++counts_.text_conversions;
        mix(first);
    }
}

// Feeds text_to_value one piece of junk for a random parameter, then checks that unknown ids are
// refused and that odd values give terminated text.
void MainActor::text_junk() {
    static constexpr const char* PIECES[] = {
        "70", "-3",  "1e39", "nan",         "NaN",  "inf", "-inf",      "0x10",       "1,5",         "12.5",
        "+4", "",    " ",    "\t",          " %",   "%",   " Hz",       "Hz",         " dB",         "\xc2\xb0",
        "F1", "f#1", "C-1",  "G9",          "B-1",  "C5",  "Root only", "root",       "1/8T",        "1/8t",
        "On", "ON",  "true", "yes",         "\xff", "-0",  "1e-50",     "4294967296", "-2147483649", ".",
        "e5", "--1", "1..2", "\xe2\x80\xa8"};
    const KnownParam& p = catalogue_[rng_.below(catalogue_.size())];
    std::string text;
    // Cases 2 and 3 share the default, so pieces are drawn in half the calls.
    switch (rng_.below(4)) {
        // A run of up to 2000 copies of one character, '9', 'x' or a space.
        case 0: text = std::string(rng_.below(2000) + 1, "9x "[rng_.below(3)]); break;
        case 1:
            // Bytes are drawn from 1 to 255, so no NUL cuts the C string short.
            for (std::size_t i = rng_.below(20); i > 0; --i) text += static_cast<char>(1 + rng_.below(255));
            break;
        default:
            for (std::size_t i = 1 + rng_.below(4); i > 0; --i) text += PIECES[rng_.below(std::size(PIECES))];
    }
    log_.add(format("text_to_value(\"%s\", '%s')", p.id.c_str(), text.substr(0, 60).c_str()));
    double v = 0.0;
    ++counts_.text_conversions;
    if (plugin_->text_to_value(p.clap_id, text.c_str(), v)) {
        // Refusal is always acceptable; an accepted text must give a value inside 0..host_max, and
        // a whole number for a stepped parameter.
        if (!(v >= 0.0 && v <= p.host_max) || (p.stepped() && !whole(v)))
            fail(format("\"%s\": '%s' was taken as %.17g, outside 0..%g", p.id.c_str(), text.c_str(), v, p.host_max));
        mix(text);
    }
    // Ids the plug-in does not have are refused, not guessed.
    const clap_id unknown = static_cast<clap_id>(rng_.next());
    bool known = false;
    // The check below applies only when the random id matches no catalogue entry.
    for (const KnownParam& q : catalogue_) known = known || q.clap_id == unknown;
    char buffer[name_size];
    if (!known &&
        (plugin_->text_to_value(unknown, "1", v) || plugin_->value_to_text(unknown, 0.0, buffer, sizeof buffer)))
        fail(format("a text conversion for the unknown parameter id %u succeeded", unknown));
    // Values no host should send still give a terminated text, or none.
    const double odd = rng_.pick({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), -1.0, 1e300, p.host_max + 0.5, -1e-300});
    // The buffer is first filled with a non-zero byte, so a NUL found afterwards must have been
    // written by the plug-in.
    std::memset(buffer, 0x5a, sizeof buffer);
    if (plugin_->value_to_text(p.clap_id, odd, buffer, sizeof buffer) &&
        std::memchr(buffer, '\0', sizeof buffer) == nullptr)
        fail(format("\"%s\": value_to_text(%g) left no terminating NUL", p.id.c_str(), odd));
}

// Checks that value_to_text writes nothing at or beyond the capacity it is given, and that an
// accepted conversion ends in a NUL.
void MainActor::text_buffer() {
    const KnownParam& p = catalogue_[rng_.below(catalogue_.size())];
    const auto capacity = static_cast<std::uint32_t>(rng_.pick({0, 1, 2, 3, 5, 8, 16, 64}));
    const double v =
        p.stepped() ? static_cast<double>(rng_.below(static_cast<std::uint64_t>(p.host_max) + 1)) : rng_.unit();
    unsigned char buffer[320];
    // With a capacity of 5, bytes 5 through 319 must still hold 0xa5 afterwards.
    std::memset(buffer, 0xa5, sizeof buffer);
    log_.add(format("value_to_text(\"%s\", %g) into %u bytes", p.id.c_str(), v, capacity));
    const bool ok = plugin_->value_to_text(p.clap_id, v, reinterpret_cast<char*>(buffer), capacity);
    ++counts_.text_conversions;
    for (std::size_t i = capacity; i < sizeof buffer; ++i) {
        if (buffer[i] != 0xa5) {
            fail(format("\"%s\": value_to_text wrote byte %zu of a %u-byte buffer", p.id.c_str(), i, capacity));
            return;
        }
    }
    // A capacity of 0 is exempt, since nothing fits; success there only requires that no byte was
    // written.
    if (ok && capacity > 0 && std::memchr(buffer, '\0', capacity) == nullptr)
        fail(format("\"%s\": value_to_text filled a %u-byte buffer without a terminating NUL", p.id.c_str(), capacity));
}

// --- queries and the deactivated plug-in -------------------------------------------------

void MainActor::queries() {
    // Checks the parameter list against the catalogue in order, then latency, tail and layout. The
    // first bad parameter ends the loop.
    log_.add("queries");
    ++counts_.queries;
    const std::uint32_t count = plugin_->param_count();
    // Index i must describe catalogue entry i, so the plug-in's ordering matters as well as its
    // count.
    if (count != catalogue_.size()) {
        fail(format("%u parameters instead of %zu", count, catalogue_.size()));
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const KnownParam& p = catalogue_[i];
        ParamSummary info{};
        // The range must be exactly 0..host_max, with a default inside it.
        if (!plugin_->param_info(i, info) || info.id != p.clap_id || info.min != 0.0 || info.max != p.host_max ||
            !(info.default_value >= 0.0 && info.default_value <= p.host_max)) {
            fail(format("parameter %u is not \"%s\" with the range 0..%g", i, p.id.c_str(), p.host_max));
            return;
        }
        double v = 0.0;
        if (!plugin_->param_value(p.clap_id, v) || !(v >= 0.0 && v <= p.host_max) || (p.stepped() && !whole(v))) {
            fail(format("\"%s\" holds %.17g, outside 0..%g", p.id.c_str(), v, p.host_max));
            return;
        }
    }
    ParamSummary beyond{};
    // The index one past the last parameter must be refused.
    if (plugin_->param_info(count, beyond)) fail("get_info answers for an index past the last parameter");

    // Latency may change only between sessions; while deactivated it is still queried, but its
    // value is not checked.
    if (phase_ == Phase::Active) {
        const std::uint32_t latency = plugin_->latency();
        if (latency != latency_) fail(format("the latency changed from %u to %u while active", latency_, latency));
    } else {
        (void)plugin_->latency();  // a careless host asks at any time
    }
    // The tail is not judged; it only feeds the digest.
    mix(std::to_string(plugin_->tail()));

    // While deactivated the expected layout comes from the last accepted selection, since
    // channels_ belongs to the last session.
    const std::uint32_t channels = phase_ == Phase::Active ? channels_ : selected_config_ == 1 ? 1 : 2;
    if (const std::string problem = plugin_->check_layout(channels); !problem.empty()) fail(problem);
}

void MainActor::select_config() {
    // Valid ids 0 and 1 are listed twice each, alongside ids beyond them and the largest 32-bit
    // value.
    const auto id = static_cast<std::uint32_t>(rng_.pick<std::uint64_t>({0, 1, 0, 1, 2, 3, 4, 0xffffffffu}));
    log_.add(format("select layout %u", id));
    bool selected = false;
    if (const std::string problem = plugin_->select_layout(id, selected); !problem.empty()) fail(problem);
    // Only an accepted selection is remembered, and begin_session reads it for the next
    // activation's channel count.
    if (selected) selected_config_ = id;
}

void MainActor::main_flush() {
    std::vector<host::Event> events;
    // From zero to a few events, all at time 0.
    for (std::size_t i = rng_.below(4); i > 0; --i) {
        const KnownParam& p = catalogue_[rng_.below(catalogue_.size())];
        // Four times in five a value up to 0.2 outside 0..host_max; otherwise NaN or ±1e300.
        const double v = rng_.chance(0.8) ? rng_.uniform(-0.2, p.host_max + 0.2)
                                          : rng_.pick({std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300});
        // Seven in ten are value events and the rest modulation, for the plug-in side's main_flush
        // to deliver.
        events.push_back(rng_.chance(0.7) ? host::make_param_value_event(0, p.clap_id, v)
                                          : host::make_param_mod_event(0, p.clap_id, v));
    }
    log_.add(format("flush %zu events on the main thread", events.size()));
    if (const std::string problem = plugin_->main_flush(events); !problem.empty()) fail(problem);
}

void MainActor::render_mode() {
    std::string what;
    // The plug-in side draws its own choices from the seed and fills in the log text even when it
    // also reports a problem.
    const std::string problem = plugin_->render_mode(rng_.next(), what);
    log_.add(what);
    if (!problem.empty()) fail(problem);
}

void MainActor::format_checks() {
    const KnownParam& p = catalogue_[rng_.below(catalogue_.size())];
    std::string what;
    // Hands a random catalogue parameter and a seed to the format-specific checks, which report
    // what they did and any problem.
    const std::string problem = plugin_->format_checks(p, rng_.next(), what);
    log_.add(what);
    if (!problem.empty()) fail(problem);
}

// Every listed rate is below 8000, above 768000, zero, negative or non-finite, and each must make
// activate return false.
void MainActor::refused_rate() {
    const double rate = rng_.pick({7999.0, 768001.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(), 1e9, 1.0});
    log_.add(format("activate at %g Hz", rate));
    ++counts_.refused_activations;
    // Counted before the call, so counts_.refused_activations counts attempts rather than
    // refusals.
    if (plugin_->activate(rate, 1, 512)) {
        fail(format("activate at %g Hz returned true", rate));
        // An activation that should have failed is undone at once, so the instance is not left
        // active outside a session.
        plugin_->deactivate();
    }
}

}  // namespace soak
