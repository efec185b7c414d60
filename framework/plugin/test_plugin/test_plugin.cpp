// A throw-away plug-in on the framework, so that the framework can be tested through the ABI
// with no product around it. Everything it does is there to be observed from the host side:
//
//   channel 0   the input times "gain", plus each note-on's velocity at its frame
//   channel 1   the tempo the plug-in was given for the piece holding the frame (0: none),
//               which shows where the framework split the host's block; -1 throughout a
//               piece longer than the block size the plug-in was activated for
//   latency     the "latency" parameter's value, reported at activation
//   editor      no window: showing it runs one editor frame on a thread of its own, which
//               turns "gain" to a quarter in one gesture, as a user's drag would
//   state       "gain latency" as text; a state that starts with "throw" makes the load throw,
//               as a plug-in's code might, to show the host never sees the exception. A load
//               while active initializes again only when it changes the latency: the gain
//               plays from the next block as a parameter change does
//
// Layouts: "Stereo" (2 channels), "Mono" (1) and "Quad" (4, more than a plug-in may process,
// so the framework refuses to activate it).
#include <plugfw/definition.hpp>

#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace plugfw;

class ScriptedEditor final : public Editor {
public:
    explicit ScriptedEditor(Param& gain) : gain_(gain) {}
    void build() override {}
    void update(ParamSetter& setter) override {
        setter.begin_gesture(gain_);
        setter.set_normalized(gain_, 0.125f);
        setter.end_gesture(gain_);
    }
    WindowSize size() const override { return {320, 200}; }
    void set_size(WindowSize) override {}
    WindowSize min_size() const override { return {320, 200}; }
    std::optional<WindowSize> take_requested_size() override { return std::nullopt; }
    void set_open(bool) override {}

private:
    Param& gain_;
};

// A window-less GUI host: show() runs the editor's frame on a thread of its own, like the
// GUI thread a real window layer keeps.
class ThreadGuiHost final : public GuiHost {
public:
    explicit ThreadGuiHost(const GuiHostContext& context) : context_(context) {}
    ~ThreadGuiHost() override { destroy(); }

    bool is_api_supported(const char*, bool floating) override { return !floating; }
    bool get_preferred_api(const char** api, bool* floating) override {
        *api = clap_abi::window_api_x11;
        *floating = false;
        return true;
    }
    bool create(const char*, bool floating) override { return !floating; }
    void destroy() override {
        if (frame_.joinable()) frame_.join();
    }
    bool set_scale(double) override { return false; }
    bool get_size(std::uint32_t* w, std::uint32_t* h) override {
        *w = 320;
        *h = 200;
        return true;
    }
    bool can_resize() override { return false; }
    bool get_resize_hints(clap_abi::clap_gui_resize_hints_t*) override { return false; }
    bool adjust_size(std::uint32_t*, std::uint32_t*) override { return false; }
    bool set_size(std::uint32_t, std::uint32_t) override { return false; }
    bool set_parent(const clap_abi::clap_window_t*) override { return true; }
    bool set_transient(const clap_abi::clap_window_t*) override { return false; }
    void suggest_title(const char*) override {}
    bool show() override {
        destroy();
        frame_ = std::thread([this] { context_.editor->update(*context_.setter); });
        return true;
    }
    bool hide() override { return true; }

private:
    GuiHostContext context_;
    std::thread frame_;
};

class TestPlugin final : public Plugin {
public:
    std::span<const ParamEntry> params() const noexcept override { return entries_; }

    bool initialize(const AudioLayout&, const BufferConfig& config, InitContext& context) override {
        initialized_latency_ = latency_.int_value();
        context.set_latency(static_cast<std::uint32_t>(initialized_latency_));
        max_frames_ = config.max_frames;
        return true;
    }
    bool needs_initialize_after_load(const AudioLayout&, const BufferConfig&) const override {
        return latency_.int_value() != initialized_latency_;
    }
    void reset() noexcept override {}

    ProcessStatus process(AudioBuffer& buffer, ProcessContext& context) noexcept override {
        if (buffer.channels.empty()) return ProcessStatus::Normal;
        const float gain = gain_.value();
        float* audio = buffer.channels[0];
        for (std::uint32_t i = 0; i < buffer.frames; ++i) audio[i] *= gain;
        while (const auto event = context.next_event())
            if (event->kind == NoteEvent::Kind::NoteOn && event->timing < buffer.frames)
                audio[event->timing] += event->velocity;
        if (buffer.channels.size() > 1) {
            const auto tempo =
                buffer.frames > max_frames_ ? -1.0f : static_cast<float>(context.transport().tempo.value_or(0.0));
            std::fill_n(buffer.channels[1], buffer.frames, tempo);
        }
        return ProcessStatus::Normal;
    }

    // "gain latency" as text.
    bool save_state(const StateWriter& write) const override {
        const std::string text = std::to_string(gain_.unmodulated()) + " " + std::to_string(latency_.int_value());
        return write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
    }
    bool load_state(const StateReader& read) override {
        std::array<char, 64> text{};
        std::size_t size = 0;
        while (size < text.size()) {
            const std::int64_t n = read(text.data() + size, text.size() - size);
            if (n < 0) return false;
            if (n == 0) break;
            size += static_cast<std::size_t>(n);
        }
        if (std::string_view(text.data(), size).starts_with("throw")) throw std::runtime_error("a throwing load");
        float gain = 0.0f;
        int latency = 0;
        const char* end = text.data() + size;
        auto parsed = std::from_chars(text.data(), end, gain);
        if (parsed.ec != std::errc{} || parsed.ptr == end || *parsed.ptr != ' ') return false;
        if (std::from_chars(parsed.ptr + 1, end, latency).ec != std::errc{}) return false;
        gain_.set_plain(gain);
        latency_.set_plain(static_cast<float>(latency));
        return true;
    }

    Editor* editor() noexcept override { return &editor_; }

private:
    static constexpr ParamSpec GAIN = ParamSpec::linear("gain", "Gain", 0.0f, 2.0f, 1.0f, " x");
    static constexpr ParamSpec LATENCY = ParamSpec::integer("latency", "Latency", 0, 4800, 0);
    Param gain_{GAIN};
    Param latency_{LATENCY};
    std::uint32_t max_frames_ = 0;
    std::int32_t initialized_latency_ = 0;  // main thread
    std::array<ParamEntry, 2> entries_{{{&gain_, ""}, {&latency_, ""}}};
    ScriptedEditor editor_{gain_};
};

constexpr const char* FEATURES[] = {"audio-effect", nullptr};

const clap_abi::clap_plugin_descriptor_t DESCRIPTOR{
    .clap_version = clap_abi::version,
    .id = "plugfw.test-plugin",
    .name = "Framework test plug-in",
    .vendor = "plugfw",
    .url = "",
    .manual_url = nullptr,
    .support_url = nullptr,
    .version = "1.0.0",
    .description = "Exercises the framework for its tests",
    .features = FEATURES,
};

constexpr AudioLayout LAYOUTS[] = {
    {.id = 0, .name = "Stereo", .channels = 2},
    {.id = 1, .name = "Mono", .channels = 1},
    {.id = 2, .name = "Quad", .channels = 4},
};

const PluginDefinition DEFINITION{
    .descriptor = &DESCRIPTOR,
    .layouts = LAYOUTS,
    .note_input_name = "Notes",
    .create = [] { return std::unique_ptr<Plugin>(std::make_unique<TestPlugin>()); },
    .create_gui_host =
        [](const GuiHostContext& context) {
            return std::unique_ptr<GuiHost>(std::make_unique<ThreadGuiHost>(context));
        },
    .vst3_subcategories = "Fx|Analyzer",
};

}  // namespace

const plugfw::PluginDefinition& plugfw::plugin_definition() { return DEFINITION; }
