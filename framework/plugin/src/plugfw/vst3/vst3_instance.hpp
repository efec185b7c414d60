#pragma once
// One plug-in instance as a VST3 host sees it: a single object that is the component, its
// audio processor and its edit controller at once (a "single component effect"), so the
// host takes the controller from the component and both share one set of Params.
//
// Threads: initialize, buses, setActive, state and the controller's calls come on the
// host's UI thread; setProcessing and process on the audio thread. What every format does
// alike (the Plugin and its lock, activation, state loads) is the PluginCore's.
//
// Values. The Params are what plays and what the editor draws; the controller keeps its own
// normalized value of each, which is what getParamNormalized reports. Hosts tell the controller
// the values they set (setParamNormalized) and send the same change to the processor in its
// parameter changes, from different threads and at different times: while blocks run, a value
// told on the UI thread may lag behind the automation the audio thread already took. So a told
// value only moves the controller's value while processing, and the processor's changes move
// the Params; while nothing processes, no change will come through a block before the next
// one plays, so a told value moves the Param too and plays from the first block. Everything
// else that changes a Param (a point in a block, an editor edit, a state load) moves the
// controller's value with it, so the two part only between a told value and the block that
// brings it.

#include <plugfw/definition.hpp>
#include <plugfw/editor.hpp>
#include <plugfw/param_edit_queue.hpp>
#include <plugfw/plugin_core.hpp>
#include "vst3_face.hpp"

#include <vst3_abi/vst3.hpp>

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace plugfw {

class Vst3Instance;
class Vst3View;

class Vst3Instance final : private ParamSetter {
public:
    explicit Vst3Instance(const PluginDefinition& definition);
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    // FUnknown, shared by every face. A new instance holds one reference, its creator's.
    vst3_abi::tresult query_interface(const vst3_abi::TUID iid, void** object) noexcept;
    vst3_abi::uint32 add_ref() noexcept;
    vst3_abi::uint32 release() noexcept;

    // IComponent.
    vst3_abi::int32 bus_count(vst3_abi::MediaType type, vst3_abi::BusDirection direction) const noexcept;
    vst3_abi::tresult bus_info(vst3_abi::MediaType type, vst3_abi::BusDirection direction, vst3_abi::int32 index,
                               vst3_abi::BusInfo* bus) const noexcept;
    vst3_abi::tresult activate_bus(vst3_abi::MediaType type, vst3_abi::BusDirection direction,
                                   vst3_abi::int32 index) const noexcept;
    vst3_abi::tresult set_active(bool active) noexcept;
    vst3_abi::tresult set_state(vst3_abi::IBStream* stream) noexcept;
    vst3_abi::tresult get_state(vst3_abi::IBStream* stream) noexcept;

    // IAudioProcessor.
    vst3_abi::tresult set_bus_arrangements(const vst3_abi::SpeakerArrangement* inputs, vst3_abi::int32 input_count,
                                           const vst3_abi::SpeakerArrangement* outputs,
                                           vst3_abi::int32 output_count) noexcept;
    vst3_abi::tresult bus_arrangement(vst3_abi::BusDirection direction, vst3_abi::int32 index,
                                      vst3_abi::SpeakerArrangement* arrangement) const noexcept;
    // Known from the accepted setup on: hosts read it at different moments, some before they
    // activate (and keep what they read then), and Tarvo's follows from the sample rate.
    vst3_abi::uint32 latency() const noexcept {
        return core_.active() ? core_.latency() : setup_latency_.load(std::memory_order_relaxed);
    }
    vst3_abi::tresult setup_processing(const vst3_abi::ProcessSetup* setup) noexcept;
    vst3_abi::tresult set_processing(bool processing) noexcept;
    vst3_abi::tresult process(vst3_abi::ProcessData* data) noexcept;
    vst3_abi::uint32 tail() const noexcept { return kept_alive_ ? vst3_abi::kInfiniteTail : vst3_abi::kNoTail; }

    // IEditController.
    vst3_abi::int32 param_count() const noexcept;
    vst3_abi::tresult param_info(vst3_abi::int32 index, vst3_abi::ParameterInfo* info) const noexcept;
    vst3_abi::tresult param_to_text(vst3_abi::ParamID id, vst3_abi::ParamValue normalized, vst3_abi::TChar* text) const;
    vst3_abi::tresult text_to_param(vst3_abi::ParamID id, const vst3_abi::TChar* text,
                                    vst3_abi::ParamValue* normalized) const;
    // IUnitInfo: the root unit and one unit under it per parameter group, in order of first use.
    vst3_abi::int32 unit_count() const noexcept { return static_cast<vst3_abi::int32>(unit_names_.size()) + 1; }
    vst3_abi::tresult unit_info(vst3_abi::int32 index, vst3_abi::UnitInfo* info) const noexcept;

    vst3_abi::ParamValue normalized_to_plain(vst3_abi::ParamID id, vst3_abi::ParamValue normalized) const noexcept;
    vst3_abi::ParamValue plain_to_normalized(vst3_abi::ParamID id, vst3_abi::ParamValue plain) const noexcept;
    vst3_abi::ParamValue param_normalized(vst3_abi::ParamID id) const noexcept;
    vst3_abi::tresult set_param_normalized(vst3_abi::ParamID id, vst3_abi::ParamValue value) noexcept;
    // The component's state already loaded the Params: the controller takes their values.
    vst3_abi::tresult set_component_state(vst3_abi::IBStream* stream) noexcept;
    vst3_abi::tresult set_component_handler(vst3_abi::IComponentHandler* handler) noexcept;
    // One editor view at a time; null for other names, a plug-in without an editor, or while
    // a view the host made earlier is still alive.
    vst3_abi::IPlugView* create_view(vst3_abi::FIDString name);
    void terminate() noexcept;
    // IPluginBase::initialize: the host's name from its IHostApplication, for the plug-in.
    void take_host_context(vst3_abi::FUnknown* context) noexcept;

    // UI thread: the editor's edits since the last call, as the component handler's
    // beginEdit/performEdit/endEdit, in the order they were made.
    void send_editor_edits() noexcept;
    void view_closed(const Vst3View* view) noexcept;

    Plugin& plugin() noexcept { return core_.plugin(); }

private:
    ~Vst3Instance() override;

    // The editor's edits (GUI thread): values take effect at once; the host hears of them on
    // its UI thread, from the view's timer.
    void begin_gesture(const Param& param) override;
    void set_normalized(Param& param, float normalized) override;
    void end_gesture(const Param& param) override;

    // Walks the block's parameter points and notes in time order through the splitter.
    void apply_changes(const vst3_abi::ProcessData& data, bool play) noexcept;
    // The parameter's position in the plug-in's list, or -1.
    std::ptrdiff_t index_of(vst3_abi::ParamID id) const noexcept;
    // The controller's value of parameter `index` follows its Param.
    void show_param(std::size_t index) noexcept;
    void show_params() noexcept;
    void restart(vst3_abi::int32 flags) noexcept;

    const PluginDefinition& definition_;
    std::atomic<vst3_abi::uint32> references_{1};
    Vst3Face<vst3_abi::IComponent, Vst3Instance> component_;
    Vst3Face<vst3_abi::IAudioProcessor, Vst3Instance> processor_;
    Vst3Face<vst3_abi::IProcessContextRequirements, Vst3Instance> requirements_;
    Vst3Face<vst3_abi::IEditController, Vst3Instance> controller_;
    Vst3Face<vst3_abi::IUnitInfo, Vst3Instance> units_;
    PluginCore core_;
    // The parameter groups, unit i + 1 each; hosts show them as folders.
    std::vector<std::string_view> unit_names_;

    // UI-thread state.
    vst3_abi::IComponentHandler* handler_ = nullptr;  // counted
    Vst3View* view_ = nullptr;                        // not counted: the view counts us
    // What setupProcessing gave; a host that activates without calling it first gets a
    // plug-in sized for common settings rather than a refusal it may not expect.
    BufferConfig setup_{44100.0f, 1, 4096, ProcessMode::Realtime};
    bool setup_accepted_ = false;                  // UI thread
    std::atomic<std::uint32_t> setup_latency_{0};  // what activation with setup_ will report

    // Audio-thread state: the block's queues of known parameters and the next point of each,
    // room for one per parameter made before any block.
    struct QueueCursor {
        vst3_abi::IParamValueQueue* queue = nullptr;
        Param* param = nullptr;
        std::size_t index = 0;
        vst3_abi::int32 next = 0;
    };
    std::vector<QueueCursor> queues_;
    std::atomic<bool> kept_alive_{false};
    // From setProcessing(true), or the first block with frames for a host that never calls it,
    // until setProcessing(false) or deactivation: blocks bring the host's values.
    std::atomic<bool> processing_{false};

    // The controller's normalized value of each parameter, in the plug-in's order: written on
    // the host's UI thread (told values, state loads), the editor's GUI thread (its edits) and
    // the audio thread (points).
    std::vector<std::atomic<double>> shown_;
    static_assert(std::atomic<double>::is_always_lock_free);

    ParamEditQueue edits_;
};

}  // namespace plugfw
