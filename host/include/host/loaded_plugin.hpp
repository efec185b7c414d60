#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <host/events.hpp>
#include <host/plugin_instance.hpp>
#include <host/process_block.hpp>
#include <host/records.hpp>
#include <host/vst3_instance.hpp>

namespace host {

enum class PluginFormat { clap, vst3 };

// "CLAP" or "VST3", for messages.
std::string_view format_name(PluginFormat format);
inline std::ostream& operator<<(std::ostream& out, PluginFormat format) { return out << format_name(format); }

// Parameter values on the one scale both formats can express for every parameter: a stepped
// parameter's step (0 .. step count), any other's position from 0 to 1. VST3's plain values
// (normalizedParamToPlain) are in each parameter's own unit (a note number, decibels) while a
// CLAP value lies in whatever range the plug-in gave, so neither can stand for the other; this
// scale maps exactly onto VST3's normalised values and onto a CLAP parameter's range. For a
// plug-in whose CLAP ranges start at 0 and end at the step count or 1 (as the project's
// framework gives them), a value on this scale is the CLAP value itself.
struct LoadedParamInfo {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t step_count = 0;  // 0: continuous
    double default_value = 0.0;
    bool is_bypass = false;
    bool is_automatable = false;

    [[nodiscard]] bool is_stepped() const { return step_count > 0; }
    [[nodiscard]] double max_value() const { return is_stepped() ? step_count : 1.0; }
};

// One plug-in instance in either format, behind the lifecycle words PluginInstance and
// Vst3Instance share, so that a test can run one table of steps against both builds of a
// plug-in. What only one format has stays on its own class: clap() and vst3() give it (null
// for the other format).
//
// Where the formats differ in what a host may do, this face does what a host of that format
// would to get the same effect, and says so below.
class LoadedPlugin {
public:
    // Loads the file (a .clap, or a VST3 bundle or binary) and makes one instance of the plug-in
    // named `name`: its CLAP plug-in id, or its VST3 class name or id. Each call loads the file
    // anew; the system keeps one copy of its code.
    static Expected<std::unique_ptr<LoadedPlugin>> open(PluginFormat format, const std::filesystem::path& path,
                                                        std::string_view name);
    // An instance made by the format's own class, for tests that load a module once.
    static std::unique_ptr<LoadedPlugin> wrap(std::unique_ptr<PluginInstance> instance);
    static std::unique_ptr<LoadedPlugin> wrap(std::unique_ptr<Vst3Instance> instance);

    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;
    ~LoadedPlugin();

    [[nodiscard]] PluginFormat format() const { return format_; }
    [[nodiscard]] PluginInstance* clap() const { return clap_.get(); }
    [[nodiscard]] Vst3Instance* vst3() const { return vst3_.get(); }

    // --- layout ----------------------------------------------------------------------------
    // The main input and output with `channels` channels each: CLAP's audio-ports config of that
    // main input, VST3's arrangement of that many speakers (mono or stereo). Only while inactive.
    Expected<void> set_main_channels(std::uint32_t channels);

    // --- lifecycle -------------------------------------------------------------------------
    // CLAP is activated for blocks of 1 to max_frames frames; VST3 promises max_frames.
    Expected<void> activate(double sample_rate, std::uint32_t max_frames);
    void deactivate();
    Expected<void> start_processing();
    void stop_processing();
    [[nodiscard]] bool is_active() const;
    [[nodiscard]] bool is_processing() const;

    // Parameter value events in the block and in what comes back are on the scale of
    // LoadedParamInfo; each format's instance sees them in its own terms.
    Expected<ProcessResult> process(const ProcessBlock& block);
    // Parameter changes outside of a block; returns what the plug-in sent back. CLAP flushes in
    // any state. VST3 hands values to the processor only inside process, so an instance that is
    // not processing is started for the flush (with the settings of its last activation, or
    // 48 kHz and 512 frames before the first) and put back as it was, as a host does to apply a
    // preset to a plug-in it has not started yet.
    Expected<std::vector<Event>> flush_params(std::span<const Event> events);

    // --- parameters ------------------------------------------------------------------------
    [[nodiscard]] Expected<std::vector<LoadedParamInfo>> params() const;
    // Values on the scale of LoadedParamInfo. An id the plug-in does not list is an error in
    // both formats.
    [[nodiscard]] Expected<double> param_value(std::uint32_t id) const;
    [[nodiscard]] Expected<std::string> value_to_text(std::uint32_t id, double value) const;
    [[nodiscard]] Expected<double> text_to_value(std::uint32_t id, std::string_view text) const;

    // CLAP answers latency only while active; VST3 answers whenever asked.
    [[nodiscard]] Expected<std::uint32_t> latency() const;
    [[nodiscard]] Expected<std::uint32_t> tail() const;

    // --- state -----------------------------------------------------------------------------
    // max_chunk_bytes > 0 makes every stream call move at most that many bytes. VST3: the
    // component's state, also handed to the controller on a load.
    Expected<std::vector<std::uint8_t>> save_state(std::size_t max_chunk_bytes = 0);
    Expected<void> load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes = 0);

private:
    explicit LoadedPlugin(std::unique_ptr<PluginInstance> instance);
    explicit LoadedPlugin(std::unique_ptr<Vst3Instance> instance);

    // Where the face's scale lies in the format's own terms: a CLAP parameter's range and steps,
    // or a VST3 parameter's steps (over 0..1 normalised). An id the plug-in does not list is an
    // error, as VST3 controllers answer for any id.
    struct Scale {
        double min = 0.0;
        double max = 1.0;
        std::uint32_t steps = 0;
    };
    [[nodiscard]] Expected<Scale> scale_of(std::uint32_t id) const;
    // A value on the face's scale as a CLAP value or a VST3 normalised value, and back.
    static double position_in(const Scale& scale, double value);
    static double value_of(const Scale& scale, double position);
    // From the face's scale to what the format's instance takes (CLAP's value, VST3's plain
    // value) and back.
    [[nodiscard]] Expected<double> to_format(std::uint32_t id, double value) const;
    [[nodiscard]] Expected<double> from_format(std::uint32_t id, double value) const;
    Expected<std::vector<Event>> events_to_format(std::span<const Event> events) const;
    Expected<void> events_from_format(std::vector<Event>& events) const;

    PluginFormat format_;
    std::unique_ptr<PluginInstance> clap_;
    std::unique_ptr<Vst3Instance> vst3_;
    double sample_rate_ = 48000.0;
    std::uint32_t max_frames_ = 512;
};

}  // namespace host
