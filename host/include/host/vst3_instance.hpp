#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <host/events.hpp>
#include <host/process_block.hpp>
#include <host/records.hpp>
#include <host/vst3_host_services.hpp>
#include <host/vst3_module.hpp>
#include <vst3_abi/vst3.hpp>

namespace host {

// One parameter as the edit controller describes it, in owned UTF-8 strings.
struct Vst3ParamInfo {
    vst3_abi::ParamID id = 0;
    std::string title;
    std::string short_title;
    std::string units;
    std::int32_t step_count = 0;  // 0: continuous
    double default_normalized = 0.0;
    std::int32_t unit_id = 0;
    std::int32_t flags = 0;
};

// One unit of the edit controller's tree of parameter groups.
struct Vst3UnitInfo {
    vst3_abi::UnitID id = 0;
    vst3_abi::UnitID parent_id = vst3_abi::kNoParentUnitId;
    std::string name;
};

// One audio bus as the component describes it.
struct Vst3BusInfo {
    std::string name;
    std::int32_t channel_count = 0;
    std::int32_t bus_type = vst3_abi::kMain;
    std::uint32_t flags = 0;
};

// One VST3 plug-in instance driven through the ABI, parallel to PluginInstance: the same
// lifecycle words, the same ProcessBlock and Event records, so that a test can run one table of
// steps against either format. Translation rules for the shared records:
//  - a parameter value Event carries the plain value, as in CLAP; it reaches the plug-in as a
//    normalised point at the event's frame (plainParamToNormalized), in the block's
//    IParameterChanges;
//  - note on/off Events become VST3 note events on the event bus of their port index;
//  - the block's transport becomes ProcessContext, holding what the plug-in asked for through
//    IProcessContextRequirements (everything when it does not say);
//  - parameter changes and notes the plug-in sends back become the same Events in the result.
// Controller calls (parameters, text, state) run on the caller's thread, the host's UI thread;
// process() runs there too, under the audio thread role.
//
// Lifecycle calls are forgiving where the ABI is strict, as PluginInstance's are: stopping what
// is not running and starting what already runs are no-ops, and the destructor winds down
// whatever state the instance is in.
class Vst3Instance {
public:
    // `host_name` is what the host's IHostApplication::getName answers the plug-in.
    static Expected<std::unique_ptr<Vst3Instance>> create(std::shared_ptr<const Vst3Module> module,
                                                          const vst3_abi::Uid& class_id,
                                                          std::string_view host_name = vst3_host_name);

    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;
    ~Vst3Instance();

    [[nodiscard]] Vst3HostServices& host() { return *services_; }
    [[nodiscard]] const Vst3HostServices& host() const { return *services_; }
    // Whether the edit controller is an object of its own class rather than the component. Such a
    // controller is connected to the component (IConnectionPoint, when both offer it) and handed
    // the component's state once at creation, as hosts do.
    [[nodiscard]] bool has_separate_controller() const { return separate_controller_; }
    [[nodiscard]] std::uint32_t process_context_requirements() const { return context_requirements_; }
    // The edit controller, for what drives it beyond this class (the editor's view).
    [[nodiscard]] vst3_abi::IEditController* edit_controller() const { return controller_; }
    // The component and its processor, for tests of how a plug-in answers calls this class makes
    // only in the way the ABI prescribes (refusals, blocks it would never build).
    [[nodiscard]] vst3_abi::IComponent* component() const { return component_; }
    [[nodiscard]] vst3_abi::IAudioProcessor* audio_processor() const { return processor_; }

    // --- buses -----------------------------------------------------------------------------
    [[nodiscard]] std::vector<Vst3BusInfo> audio_buses(bool is_input) const;
    [[nodiscard]] std::int32_t event_bus_count(bool is_input) const;
    // Proposes one arrangement per audio bus; a refusal is an error naming what the plug-in
    // keeps instead. Only while inactive.
    Expected<void> set_bus_arrangements(std::span<const vst3_abi::SpeakerArrangement> inputs,
                                        std::span<const vst3_abi::SpeakerArrangement> outputs);

    // --- lifecycle -------------------------------------------------------------------------
    // setupProcessing, then the main buses on and setActive(true).
    Expected<void> activate(double sample_rate, std::uint32_t max_frames,
                            std::int32_t process_mode = vst3_abi::kRealtime);
    // The two halves apart, as hosts call them: setupProcessing alone (only while inactive; a
    // refusal is an error naming the plug-in's answer and keeps the setup accepted before),
    // then activate() with the setup accepted last.
    Expected<void> setup_processing(double sample_rate, std::int32_t max_frames,
                                    std::int32_t process_mode = vst3_abi::kRealtime,
                                    std::int32_t sample_size = vst3_abi::kSample32);
    Expected<void> activate();
    void deactivate();
    Expected<void> start_processing();
    void stop_processing();
    Expected<ProcessResult> process(const ProcessBlock& block);
    // Parameter changes without audio: VST3's flush, a process call of no samples and no buses.
    // Every event's time is 0. Returns what the plug-in sent back.
    Expected<std::vector<Event>> flush_params(std::span<const Event> events);

    [[nodiscard]] bool is_active() const { return active_; }
    [[nodiscard]] bool is_processing() const { return processing_; }
    // The channel counts of the audio buses as they were when activate() succeeded.
    [[nodiscard]] const std::vector<std::int32_t>& active_input_channels() const { return input_channels_; }
    [[nodiscard]] const std::vector<std::int32_t>& active_output_channels() const { return output_channels_; }
    // What the last process() call handed over as ProcessContext.
    [[nodiscard]] const vst3_abi::ProcessContext& last_process_context() const { return context_; }

    // --- parameters (the edit controller) --------------------------------------------------
    [[nodiscard]] Expected<std::vector<Vst3ParamInfo>> params() const;
    // The controller's units (IUnitInfo); only the root unit when it offers none.
    [[nodiscard]] Expected<std::vector<Vst3UnitInfo>> units() const;
    [[nodiscard]] double param_normalized(vst3_abi::ParamID id) const;
    // The host's value for the controller to show; it does not reach the processor this way.
    Expected<void> set_param_normalized(vst3_abi::ParamID id, double value);
    [[nodiscard]] Expected<std::string> value_to_text(vst3_abi::ParamID id, double normalized) const;
    [[nodiscard]] Expected<double> text_to_value(vst3_abi::ParamID id, std::string_view text) const;
    [[nodiscard]] double normalized_to_plain(vst3_abi::ParamID id, double normalized) const;
    [[nodiscard]] double plain_to_normalized(vst3_abi::ParamID id, double plain) const;

    [[nodiscard]] std::uint32_t latency() const;
    [[nodiscard]] std::uint32_t tail() const;

    // --- state -----------------------------------------------------------------------------
    // The component's state. max_chunk_bytes > 0 makes every stream call move at most that many
    // bytes. A load hands the same bytes to the controller (setComponentState), as hosts do.
    Expected<std::vector<std::uint8_t>> save_state(std::size_t max_chunk_bytes = 0);
    Expected<void> load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes = 0);
    // The component's state handed to the controller alone (setComponentState), as a host does
    // for a controller that opens after the component has its state.
    Expected<void> set_component_state(std::span<const std::uint8_t> bytes);
    // The controller's own state (IEditController getState and setState), which hosts store
    // beside the component's and hand back after it.
    Expected<std::vector<std::uint8_t>> save_controller_state();
    Expected<void> load_controller_state(std::span<const std::uint8_t> bytes);

private:
    Vst3Instance(std::shared_ptr<const Vst3Module> module, std::unique_ptr<Vst3HostServices> services);

    Expected<void> check_block(const ProcessBlock& block) const;
    // One process call on a checked block (or a flush: no frames, no buses).
    ProcessResult run(const ProcessBlock& block);

    // Declaration order is teardown order in reverse: the plug-in's objects are released (in
    // the destructor body) before the host's services, and both before the module unloads.
    std::shared_ptr<const Vst3Module> module_;
    std::unique_ptr<Vst3HostServices> services_;
    vst3_abi::IComponent* component_ = nullptr;
    vst3_abi::IAudioProcessor* processor_ = nullptr;
    vst3_abi::IEditController* controller_ = nullptr;
    // The two halves' connection points, when the controller is an object of its own that the
    // host connected to the component; disconnected before either is terminated.
    vst3_abi::IConnectionPoint* component_connection_ = nullptr;
    vst3_abi::IConnectionPoint* controller_connection_ = nullptr;
    bool separate_controller_ = false;
    bool controller_initialized_ = false;
    std::uint32_t context_requirements_ = 0;

    bool active_ = false;
    bool processing_ = false;
    bool set_up_ = false;  // a setup was accepted: what activate() activates with
    double sample_rate_ = 0.0;
    std::uint32_t max_frames_ = 0;
    std::int32_t process_mode_ = vst3_abi::kRealtime;
    std::int64_t continuous_samples_ = 0;
    std::vector<std::int32_t> input_channels_;
    std::vector<std::int32_t> output_channels_;
    vst3_abi::ProcessContext context_{};
};

}  // namespace host
