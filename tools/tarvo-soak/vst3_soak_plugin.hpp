#pragma once
// The VST3 side of the soak's plug-in: a component that is also its own audio processor and
// edit controller, made by the module's factory and driven as a VST3 host drives one. The
// UI thread's calls (controller, state, buses, setupProcessing, setActive) come from the main
// actor; setProcessing and process come from the audio actor, and only between setActive(true)
// and setActive(false). The IComponentHandler is the run's SoakHost, which checks its callers.

#include "soak_plugin.hpp"

#include <host/vst3_host_services.hpp>
#include <host/vst3_module.hpp>
#include <vst3_abi/vst3.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace soak {

class Vst3SoakPlugin final : public SoakPlugin {
public:
    static std::expected<std::unique_ptr<SoakPlugin>, std::string> create(
        std::shared_ptr<const host::Vst3Module> module, const vst3_abi::Uid& class_id, SoakHost& host,
        Watchdog& watchdog, const std::vector<KnownParam>& catalogue);
    Vst3SoakPlugin(const Vst3SoakPlugin&) = delete;
    Vst3SoakPlugin& operator=(const Vst3SoakPlugin&) = delete;
    ~Vst3SoakPlugin() override;

    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) override;
    void deactivate() override;
    void on_main_thread() override {}
    bool save_state(std::vector<std::uint8_t>& out, std::size_t max_chunk_bytes) override;
    bool load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) override;
    std::uint32_t param_count() override;
    bool param_info(std::uint32_t index, ParamSummary& info) override;
    bool param_value(std::uint32_t id, double& value) override;
    bool value_to_text(std::uint32_t id, double value, char* buffer, std::uint32_t capacity) override;
    bool text_to_value(std::uint32_t id, const char* text, double& value) override;
    std::uint32_t latency() override;
    std::uint32_t tail() override;
    bool latency_told_at_activation() const override { return false; }

    std::string check_layout(std::uint32_t channels) override;
    std::string select_layout(std::uint32_t id, bool& selected) override;
    std::string main_flush(std::span<const host::Event> events) override;
    std::string render_mode(std::uint64_t draw, std::string& what) override;
    std::string format_checks(const KnownParam& p, std::uint64_t draw, std::string& what) override;
    std::string take_problem() override;

    bool start_processing() override;
    void stop_processing() override;
    void reset() override;
    BlockResult process(const BlockCall& block) override;
    std::vector<host::Event> flush(std::span<const host::Event> events) override;

private:
    Vst3SoakPlugin(std::shared_ptr<const host::Vst3Module> module, SoakHost& host, Watchdog& watchdog,
                   const std::vector<KnownParam>& catalogue);

    // The host's own conversions between CLAP's host range and VST3's normalised values, from
    // the step counts it knows: what the audio thread needs without asking the controller.
    double normalized(std::uint32_t id, double host_value) const;
    double host_value(std::uint32_t id, double normalized) const;
    void note(std::string problem);

    std::shared_ptr<const host::Vst3Module> module_;
    SoakHost& host_;
    Watchdog& watchdog_;
    // The IHostApplication handed to initialize; it makes the messages a plug-in may ask for.
    std::unique_ptr<host::Vst3HostServices> application_;
    vst3_abi::IComponent* component_ = nullptr;
    vst3_abi::IAudioProcessor* processor_ = nullptr;
    vst3_abi::IEditController* controller_ = nullptr;
    std::map<std::uint32_t, double> host_max_;         // by parameter id
    std::int32_t process_mode_ = vst3_abi::kRealtime;  // for the next setupProcessing
    std::int32_t active_mode_ = vst3_abi::kRealtime;
    std::optional<vst3_abi::ProcessSetup> setup_;  // the last one the plug-in took
    std::uint64_t activations_ = 0;
    std::uint64_t flushes_ = 0;
    std::string problem_;  // main thread only
};

}  // namespace soak
