#pragma once
// The host side of the ABI for the soak: the clap_host_t record and the host extensions a
// plug-in may call back (log, thread-check, latency, tail, params, state), and the VST3
// IComponentHandler (edits and restarts), each of which checks that it was called on a
// thread its format allows and records what was asked.
//
// The project's host library answers the same calls but does not look at the calling
// thread, and a plug-in learns its host's tables once, at init; so the soak brings a
// host record of its own and drives the plug-in through it.
//
// Thread roles: the thread that constructs the host is the main thread. A thread is the
// audio thread while it holds an AudioRole, and during that time it is not the main
// thread (in lockstep mode one thread plays both roles in turn).

#include "report.hpp"

#include <clap_abi/clap.hpp>
#include <vst3_abi/vst3.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace soak {

class SoakHost {
public:
    explicit SoakHost(Failures& failures);
    SoakHost(const SoakHost&) = delete;
    SoakHost& operator=(const SoakHost&) = delete;

    const clap_abi::clap_host_t* clap_host() const { return &host_; }
    // Given to a VST3 edit controller; the same host for every instance of a run. A restart
    // for latency, buses or a reload counts as a restart request, a latency restart as a
    // latency change and one for values or titles as a rescan.
    vst3_abi::IComponentHandler* vst3_handler() { return &handler_.iface; }

    class AudioRole {
    public:
        explicit AudioRole(SoakHost& host);
        AudioRole(const AudioRole&) = delete;
        AudioRole& operator=(const AudioRole&) = delete;
        ~AudioRole();

    private:
        SoakHost& host_;
        std::thread::id previous_;
    };

    // Held by the driver around clap_plugin.activate: the one time a latency change may
    // be announced directly.
    class Activating {
    public:
        explicit Activating(SoakHost& host) : host_(host) { host_.activating_.store(true); }
        Activating(const Activating&) = delete;
        Activating& operator=(const Activating&) = delete;
        ~Activating() { host_.activating_.store(false); }

    private:
        SoakHost& host_;
    };

    bool is_main_thread() const;
    bool is_audio_thread() const;
    // "the main thread", "the audio thread" or neither, for messages.
    const char* thread_role() const;

    // The plug-in is active: a full parameter rescan is then out of bounds.
    void set_active(bool active) { active_.store(active); }

    bool take_callback_request() { return callback_requested_.exchange(false); }
    bool take_restart_request() { return restart_requested_.exchange(false); }

    struct Counts {
        std::uint64_t latency_changes = 0;
        std::uint64_t rescans = 0;
        std::uint64_t flush_requests = 0;
        std::uint64_t callback_requests = 0;
        std::uint64_t restart_requests = 0;
        std::array<std::uint64_t, 7> log_by_severity{};  // debug .. plugin misbehaving
    };
    Counts counts() const;
    // The last message the plug-in logged as a host or plug-in misbehaving, if any.
    std::string last_misbehaving_log() const;

private:
    struct Tables;
    static SoakHost& self(const clap_abi::clap_host_t* host);
    static const void* get_extension(const clap_abi::clap_host_t* host, const char* id);
    // Records a failure unless the calling thread may make this call.
    void require(bool allowed, const char* call, const char* rule);
    struct Handler {
        vst3_abi::IComponentHandler iface;
        SoakHost* owner;
    };
    static SoakHost& owner_of(void* handler) { return *static_cast<Handler*>(handler)->owner; }
    static const vst3_abi::IComponentHandler::Vtbl handler_vtbl;

    Failures& failures_;
    clap_abi::clap_host_t host_{};
    Handler handler_{{&handler_vtbl}, this};
    std::thread::id main_thread_;
    std::atomic<std::thread::id> audio_thread_{};
    std::atomic<bool> activating_{false};
    std::atomic<bool> active_{false};

    std::atomic<bool> callback_requested_{false};
    std::atomic<bool> restart_requested_{false};
    std::atomic<std::uint64_t> latency_changes_{0};
    std::atomic<std::uint64_t> rescans_{0};
    std::atomic<std::uint64_t> flush_requests_{0};
    std::atomic<std::uint64_t> callback_requests_{0};
    std::atomic<std::uint64_t> restart_requests_{0};
    std::array<std::atomic<std::uint64_t>, 7> log_counts_{};
    mutable std::mutex log_mutex_;
    std::string last_misbehaving_log_;
};

}  // namespace soak
