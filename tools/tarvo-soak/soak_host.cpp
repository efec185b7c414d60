/*
 * Answers a plug-in's calls back into its host for both CLAP and VST3, checking for each that it
 * arrived on a thread its format allows and counting what it asked. Every callback finds its
 * SoakHost through host_data or the handler's owner field, and a disallowed call becomes a failure
 * in the shared Failures, where only the first is kept. Thread roles come from the constructing
 * thread and from AudioRole, which marks the current thread as the audio thread. Restart and
 * callback requests raise flags that wait for the driver's take_ calls.
 */
#include "soak_host.hpp"

#include <mutex>
#include <string_view>

namespace soak {

using namespace clap_abi;

// host_data is set to this in the constructor, so this holds for any clap_host_t handed out by
// clap_host().
SoakHost& SoakHost::self(const clap_host_t* host) { return *static_cast<SoakHost*>(host->host_data); }

void SoakHost::require(bool allowed, const char* call, const char* rule) {
    if (allowed) return;
    failures_.fail(format("host callback %s came from %s; the format allows it %s", call, thread_role(), rule));
}

// Shared by every instance; the functions find their SoakHost through host_data.
struct SoakHost::Tables {
    static constexpr clap_host_log_t log{[](const clap_host_t* h, clap_log_severity severity, const char* message) {
        SoakHost& host = self(h);
        // Severities outside 0..6 are not counted rather than indexing past the array; a negative
        // value fails the first test.
        if (severity >= 0 && severity < static_cast<clap_log_severity>(host.log_counts_.size()))
            host.log_counts_[static_cast<std::size_t>(severity)].fetch_add(1);
        if (severity == log_host_misbehaving || severity == log_plugin_misbehaving) {
            const std::lock_guard lock(host.log_mutex_);
            // A null message is stored as empty, and only the most recent misbehaving message is
            // kept.
            host.last_misbehaving_log_ = message ? message : "";
        }
    }};

    // Answers by the soak's own roles, so a thread holding an AudioRole reports itself as audio
    // and not main, even when it is the constructing thread.
    static constexpr clap_host_thread_check_t thread_check{
        [](const clap_host_t* h) { return self(h).is_main_thread(); },
        [](const clap_host_t* h) { return self(h).is_audio_thread(); }};

    static constexpr clap_host_latency_t latency{[](const clap_host_t* h) {
        SoakHost& host = self(h);
        // Allowed only on the main thread inside an Activating scope; the change is counted
        // whether or not it was allowed.
        host.require(host.is_main_thread() && host.activating_.load(), "latency.changed",
                     "only on the main thread while the plug-in is being activated");
        host.latency_changes_.fetch_add(1);
    }};

    static constexpr clap_host_tail_t tail{[](const clap_host_t* h) {
        SoakHost& host = self(h);
        host.require(host.is_audio_thread(), "tail.changed", "only on the audio thread");
    }};

    static constexpr clap_host_params_t params{
        [](const clap_host_t* h, clap_param_rescan_flags flags) {
            SoakHost& host = self(h);
            host.require(host.is_main_thread(), "params.rescan", "only on the main thread");
            // A rescan with the all flag is checked a second time against active_, which activate
            // and deactivate keep up to date.
            if ((flags & param_rescan_all) != 0)
                host.require(!host.active_.load(), "params.rescan(all)", "only while the plug-in is deactivated");
            host.rescans_.fetch_add(1);
        },
        [](const clap_host_t* h, clap_id, clap_param_clear_flags) {
            SoakHost& host = self(h);
            host.require(host.is_main_thread(), "params.clear", "only on the main thread");
        },
        [](const clap_host_t* h) {
            SoakHost& host = self(h);
            host.require(!host.is_audio_thread(), "params.request_flush", "on any thread but the audio thread");
            host.flush_requests_.fetch_add(1);
        }};

    static constexpr clap_host_state_t state{[](const clap_host_t* h) {
        SoakHost& host = self(h);
        host.require(host.is_main_thread(), "state.mark_dirty", "only on the main thread");
    }};
};

// Unknown and null ids yield nullptr, which the plug-in reads as an extension the host lacks; the
// tables are static, so one pointer serves every instance.
const void* SoakHost::get_extension(const clap_host_t*, const char* id) {
    if (id == nullptr) return nullptr;
    const std::string_view wanted(id);
    if (wanted == ext_log) return &Tables::log;
    if (wanted == ext_thread_check) return &Tables::thread_check;
    if (wanted == ext_latency) return &Tables::latency;
    if (wanted == ext_tail) return &Tables::tail;
    if (wanted == ext_params) return &Tables::params;
    if (wanted == ext_state) return &Tables::state;
    return nullptr;
}

// The handler belongs to the host: its reference count is not a lifetime.
const vst3_abi::IComponentHandler::Vtbl SoakHost::handler_vtbl = {
    {[](void* self, const vst3_abi::TUID iid, void** object) VST3_ABI_CALL -> vst3_abi::tresult {
         if (object == nullptr) return vst3_abi::kInvalidArgument;
         // Both interfaces are answered with the same object and no reference is taken; addRef and
         // release below return fixed counts and never free anything, since the handler lives
         // inside SoakHost.
         const bool offered = vst3_abi::FUnknown::iid.matches(iid) || vst3_abi::IComponentHandler::iid.matches(iid);
         *object = offered ? self : nullptr;
         return offered ? vst3_abi::kResultOk : vst3_abi::kNoInterface;
     },
     [](void*) VST3_ABI_CALL -> vst3_abi::uint32 { return 2; },
     [](void*) VST3_ABI_CALL -> vst3_abi::uint32 { return 1; }},
    [](void* self, vst3_abi::ParamID) VST3_ABI_CALL -> vst3_abi::tresult {
        // owner_of casts the interface pointer to Handler, relying on iface being Handler's first
        // member.
        SoakHost& host = owner_of(self);
        host.require(host.is_main_thread(), "IComponentHandler::beginEdit", "only on the UI thread");
        return vst3_abi::kResultOk;
    },
    [](void* self, vst3_abi::ParamID, vst3_abi::ParamValue) VST3_ABI_CALL -> vst3_abi::tresult {
        SoakHost& host = owner_of(self);
        host.require(host.is_main_thread(), "IComponentHandler::performEdit", "only on the UI thread");
        return vst3_abi::kResultOk;
    },
    [](void* self, vst3_abi::ParamID) VST3_ABI_CALL -> vst3_abi::tresult {
        SoakHost& host = owner_of(self);
        host.require(host.is_main_thread(), "IComponentHandler::endEdit", "only on the UI thread");
        return vst3_abi::kResultOk;
    },
    [](void* self, vst3_abi::int32 flags) VST3_ABI_CALL -> vst3_abi::tresult {
        SoakHost& host = owner_of(self);
        host.require(host.is_main_thread(), "IComponentHandler::restartComponent", "only on the UI thread");
        // For flags of latency changed plus values changed, this counts one latency change, one
        // rescan and, below, one restart request.
        if ((flags & vst3_abi::kLatencyChanged) != 0) host.latency_changes_.fetch_add(1);
        if ((flags & (vst3_abi::kParamValuesChanged | vst3_abi::kParamTitlesChanged)) != 0) host.rescans_.fetch_add(1);
        if ((flags & (vst3_abi::kLatencyChanged | vst3_abi::kIoChanged | vst3_abi::kReloadComponent)) != 0) {
            host.restart_requested_.store(true);
            host.restart_requests_.fetch_add(1);
        }
        return vst3_abi::kResultOk;
    },
};

// Whichever thread runs this becomes the main thread for every later check.
SoakHost::SoakHost(Failures& failures) : failures_(failures), main_thread_(std::this_thread::get_id()) {
    host_.clap_version = clap_abi::version;
    host_.host_data = this;
    host_.name = "tarvo-soak";
    host_.vendor = "Tarvo";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = &SoakHost::get_extension;
    // Restart and callback requests are not thread-checked; each raises a flag the driver clears
    // with take_restart_request or take_callback_request and bumps a running count.
    host_.request_restart = [](const clap_host_t* h) {
        self(h).restart_requested_.store(true);
        self(h).restart_requests_.fetch_add(1);
    };
    host_.request_process = [](const clap_host_t*) {};
    host_.request_callback = [](const clap_host_t* h) {
        self(h).callback_requested_.store(true);
        self(h).callback_requests_.fetch_add(1);
    };
}

SoakHost::AudioRole::AudioRole(SoakHost& host)
    : host_(host), previous_(host.audio_thread_.exchange(std::this_thread::get_id())) {}

SoakHost::AudioRole::~AudioRole() { host_.audio_thread_.store(previous_); }

bool SoakHost::is_audio_thread() const { return audio_thread_.load() == std::this_thread::get_id(); }

// Both tests are needed: identity alone would let a call made under an AudioRole on the
// constructing thread pass as main.
bool SoakHost::is_main_thread() const { return std::this_thread::get_id() == main_thread_ && !is_audio_thread(); }

const char* SoakHost::thread_role() const {
    // Audio is tested first because one thread can match both the audio role and main_thread_.
    if (is_audio_thread()) return "the audio thread";
    if (is_main_thread()) return "the main thread";
    return "a thread that is neither the main nor the audio thread";
}

SoakHost::Counts SoakHost::counts() const {
    Counts c;
    c.latency_changes = latency_changes_.load();
    c.rescans = rescans_.load();
    c.flush_requests = flush_requests_.load();
    c.callback_requests = callback_requests_.load();
    c.restart_requests = restart_requests_.load();
    // Each counter is loaded on its own, so counts taken while callbacks run need not form one
    // consistent snapshot.
    for (std::size_t i = 0; i < c.log_by_severity.size(); ++i) c.log_by_severity[i] = log_counts_[i].load();
    return c;
}

std::string SoakHost::last_misbehaving_log() const {
    // Returned by copy under the lock, since the log callback may rewrite the string from another
    // thread.
    const std::lock_guard lock(log_mutex_);
    return last_misbehaving_log_;
}

}  // namespace soak
