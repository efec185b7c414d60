#pragma once
// One plug-in instance driven straight through its ABI, CLAP or VST3, with every call timed
// by the watchdog. Unlike the host library's instances it checks nothing and forgives
// nothing: the soak decides what a call means, and it wants to make calls a careful host
// would refuse to make.
//
// The actors speak one language to both formats: parameters by their CLAP ids (which the
// VST3 front keeps as its ParamIDs) and values in CLAP's host range, 0..step count for
// stepped parameters and 0..1 otherwise. The VST3 side turns them into normalised values
// itself, as a VST3 host does, so that the audio thread never asks the edit controller.
// What only one format can be asked is a call whose meaning each side gives, judged there.

#include "catalogue.hpp"
#include "report.hpp"
#include "soak_host.hpp"
#include "watchdog.hpp"

#include <clap_abi/clap.hpp>
#include <host/events.hpp>
#include <host/plugin_extensions.hpp>
#include <host/plugin_library.hpp>
#include <host/vst3_module.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace soak {

enum class Format { Clap, Vst3 };

struct ParamSummary {
    std::uint32_t id = 0;
    double min = 0.0;
    double max = 0.0;
    double default_value = 0.0;
};

// One block as the audio actor hands it over, before either format's records are made of it.
struct BlockCall {
    std::uint32_t frames = 0;
    std::uint32_t channels = 0;
    float* const* in = nullptr;
    float* const* out = nullptr;
    // A hint hosts get wrong: CLAP's constant mask, VST3's silence flags, whatever the audio is.
    std::uint64_t hint_bits = 0;
    std::int64_t steady_time = -1;
    double sample_rate = 48000.0;
    // The host's transport as CLAP's record; none for a free-running host.
    const clap_abi::clap_event_transport_t* transport = nullptr;
    bool garbage_transport = false;
    std::span<const host::Event> events;
};

struct BlockResult {
    std::string problem;  // empty when the call itself returned as it should
    const char* status = "";
    std::vector<host::Event> out_events;  // what came back, at its frames
};

class SoakPlugin {
public:
    virtual ~SoakPlugin() = default;

    // Main thread.
    virtual bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) = 0;
    virtual void deactivate() = 0;
    virtual void on_main_thread() = 0;
    virtual bool save_state(std::vector<std::uint8_t>& out, std::size_t max_chunk_bytes) = 0;
    virtual bool load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) = 0;
    virtual std::uint32_t param_count() = 0;
    virtual bool param_info(std::uint32_t index, ParamSummary& info) = 0;
    virtual bool param_value(std::uint32_t id, double& value) = 0;
    virtual bool value_to_text(std::uint32_t id, double value, char* buffer, std::uint32_t capacity) = 0;
    virtual bool text_to_value(std::uint32_t id, const char* text, double& value) = 0;
    virtual std::uint32_t latency() = 0;
    virtual std::uint32_t tail() = 0;
    // Whether a latency that differs from the last activation's must have been announced
    // during the activation itself (CLAP), or may be read after it (VST3, where a state that
    // changes it asks for a restart instead).
    virtual bool latency_told_at_activation() const = 0;

    // Main thread, judged by each format; an empty text when everything held.
    // The ports or buses, the layouts offered and the note input, for `channels`.
    virtual std::string check_layout(std::uint32_t channels) = 0;
    // 0 stereo, 1 mono, anything else a layout to refuse. Only while deactivated.
    virtual std::string select_layout(std::uint32_t id, bool& selected) = 0;
    // Parameter values from the main thread while deactivated.
    virtual std::string main_flush(std::span<const host::Event> events) = 0;
    // The render or process mode for what follows; `draw` picks one, valid or not.
    virtual std::string render_mode(std::uint64_t draw, std::string& what) = 0;
    // The format's own parameter calls beyond the shared ones, on the parameter `p`.
    virtual std::string format_checks(const KnownParam& p, std::uint64_t draw, std::string& what) = 0;
    // Problems a call found that its return value could not carry; taken once.
    virtual std::string take_problem() { return {}; }

    // Audio thread.
    virtual bool start_processing() = 0;
    virtual void stop_processing() = 0;
    virtual void reset() = 0;
    virtual BlockResult process(const BlockCall& block) = 0;
    // Audio thread while active: parameter changes without audio.
    virtual std::vector<host::Event> flush(std::span<const host::Event> events) = 0;
};

// What a run loads once and makes instances of.
class PluginSource {
public:
    static std::expected<PluginSource, std::string> load(const std::string& path, Format format);

    Format format() const { return format_; }
    const std::string& name() const { return name_; }
    std::expected<std::unique_ptr<SoakPlugin>, std::string> create(SoakHost& host, Watchdog& watchdog,
                                                                   const std::vector<KnownParam>& catalogue) const;

private:
    Format format_ = Format::Clap;
    std::string name_;  // the plug-in id or the class name
    std::shared_ptr<const host::PluginLibrary> clap_;
    std::shared_ptr<const host::Vst3Module> vst3_;
    vst3_abi::Uid class_id_{};
};

// The CLAP side.
class ClapSoakPlugin final : public SoakPlugin {
public:
    // Creates and initialises the instance; a message when that fails or when it lacks one
    // of the extensions the soak drives.
    static std::expected<std::unique_ptr<SoakPlugin>, std::string> create(
        std::shared_ptr<const host::PluginLibrary> library, const std::string& plugin_id, SoakHost& host,
        Watchdog& watchdog);
    ClapSoakPlugin(const ClapSoakPlugin&) = delete;
    ClapSoakPlugin& operator=(const ClapSoakPlugin&) = delete;
    ~ClapSoakPlugin() override;

    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) override;
    void deactivate() override;
    void on_main_thread() override;
    bool save_state(std::vector<std::uint8_t>& out, std::size_t max_chunk_bytes) override;
    bool load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) override;
    std::uint32_t param_count() override;
    bool param_info(std::uint32_t index, ParamSummary& info) override;
    bool param_value(std::uint32_t id, double& value) override;
    bool value_to_text(std::uint32_t id, double value, char* buffer, std::uint32_t capacity) override;
    bool text_to_value(std::uint32_t id, const char* text, double& value) override;
    std::uint32_t latency() override;
    std::uint32_t tail() override;
    bool latency_told_at_activation() const override { return true; }

    std::string check_layout(std::uint32_t channels) override;
    std::string select_layout(std::uint32_t id, bool& selected) override;
    std::string main_flush(std::span<const host::Event> events) override;
    std::string render_mode(std::uint64_t draw, std::string& what) override;
    std::string format_checks(const KnownParam& p, std::uint64_t draw, std::string& what) override;

    bool start_processing() override;
    void stop_processing() override;
    void reset() override;
    BlockResult process(const BlockCall& block) override;
    std::vector<host::Event> flush(std::span<const host::Event> events) override;

private:
    ClapSoakPlugin(std::shared_ptr<const host::PluginLibrary> library, SoakHost& host, Watchdog& watchdog,
                   const clap_abi::clap_plugin_t* plugin);

    std::shared_ptr<const host::PluginLibrary> library_;
    SoakHost& host_;
    Watchdog& watchdog_;
    const clap_abi::clap_plugin_t* plugin_;
    host::PluginExtensions extensions_;
};

}  // namespace soak
