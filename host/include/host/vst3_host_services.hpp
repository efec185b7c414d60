#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <vst3_abi/vst3.hpp>

namespace host {

// What IHostApplication::getName says unless a test names the host otherwise.
inline constexpr char vst3_host_name[] = "Tarvo Host";

// One call a plug-in made on the host's IComponentHandler.
struct Vst3Edit {
    enum class Kind { begin, perform, end };
    Kind kind = Kind::perform;
    vst3_abi::ParamID id = 0;
    double value = 0.0;  // normalised; performEdit only
    bool on_main_thread = true;

    friend bool operator==(const Vst3Edit&, const Vst3Edit&) = default;
};

// What a VST3 plug-in asked of the host, in call order.
struct Vst3HostCalls {
    std::vector<Vst3Edit> edits;
    std::vector<std::int32_t> restart_flags;  // one entry per restartComponent call
    int create_instance_requests = 0;         // IHostApplication::createInstance, answered or not
    // Handler calls VST3 allows only on the host's UI thread that came from another thread;
    // one line each.
    std::vector<std::string> rule_breaks;
};

// The host side of the VST3 ABI for one plug-in instance: the IHostApplication passed to
// initialize (which makes the IMessages a plug-in's halves send each other) and the
// IComponentHandler given to the edit controller, both recording what the plug-in asked for. The objects live as long
// as this one; their reference counts are kept only to tell whether a plug-in released everything it took.
//
// Thread roles as in HostServices: the constructing thread is the UI (main) thread, except while
// it holds an AudioThreadRole.
class Vst3HostServices {
public:
    // `name` is what IHostApplication::getName answers.
    explicit Vst3HostServices(std::string_view name = vst3_host_name);
    Vst3HostServices(const Vst3HostServices&) = delete;
    Vst3HostServices& operator=(const Vst3HostServices&) = delete;

    [[nodiscard]] vst3_abi::FUnknown* host_application() {
        return reinterpret_cast<vst3_abi::FUnknown*>(&application_);
    }
    [[nodiscard]] vst3_abi::IComponentHandler* component_handler() { return &handler_.iface; }

    [[nodiscard]] Vst3HostCalls calls() const;
    void clear_calls();
    // References the plug-in holds on the host's objects beyond their own: 0 once it let go.
    [[nodiscard]] int held_references() const { return held_references_.load(); }
    // Messages made for the plug-in that it has not released yet.
    [[nodiscard]] int live_messages() const { return live_messages_->load(); }

    class AudioThreadRole {
    public:
        explicit AudioThreadRole(Vst3HostServices& services);
        AudioThreadRole(const AudioThreadRole&) = delete;
        AudioThreadRole& operator=(const AudioThreadRole&) = delete;
        ~AudioThreadRole();

    private:
        Vst3HostServices& services_;
        std::thread::id previous_;
    };

    [[nodiscard]] bool is_main_thread() const;

private:
    template <class I>
    struct Face {
        I iface;
        Vst3HostServices* owner;
    };
    template <class I>
    static Vst3HostServices& owner_of(void* self) {
        return *static_cast<Face<I>*>(self)->owner;
    }
    static vst3_abi::tresult query(Vst3HostServices& s, const vst3_abi::TUID iid, void** object);
    void record_edit(Vst3Edit::Kind kind, vst3_abi::ParamID id, double value, const char* function);

    static const vst3_abi::IHostApplication::Vtbl application_vtbl;
    static const vst3_abi::IComponentHandler::Vtbl handler_vtbl;

    Face<vst3_abi::IHostApplication> application_;
    Face<vst3_abi::IComponentHandler> handler_;
    std::string name_;
    std::atomic<int> held_references_{0};
    std::thread::id main_thread_;
    std::atomic<std::thread::id> audio_thread_{};
    std::shared_ptr<std::atomic<int>> live_messages_;
    mutable std::mutex mutex_;
    Vst3HostCalls calls_;
};

}  // namespace host
