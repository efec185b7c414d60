/*
 * Provides the host-side IHostApplication and IComponentHandler objects that a VST3 plug-in talks
 * to. Each object is a vtable pointer plus a back-pointer to the owning services, which is how
 * owner_of finds them. Both objects share one query function, one reference counter and a
 * mutex-guarded record of the plug-in's calls: edits, restartComponent flags, createInstance
 * requests, and notes on calls made off the host's UI thread. The UI thread is the one that
 * constructed the services, but while an AudioThreadRole is alive on that thread it counts as the
 * audio thread instead. calls() copies the record out under the lock, and clear_calls empties it.
 */
#include <host/vst3_host_services.hpp>

#include <utility>

#include <host/vst3_message.hpp>
#include <host/vst3_text.hpp>

namespace host {

using namespace vst3_abi;

Vst3HostServices::Vst3HostServices(std::string_view name)
    : application_{{&application_vtbl}, this},
      handler_{{&handler_vtbl}, this},
      name_(name),
      main_thread_(std::this_thread::get_id()),
      live_messages_(std::make_shared<std::atomic<int>>(0)) {}

Vst3HostCalls Vst3HostServices::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void Vst3HostServices::clear_calls() {
    const std::lock_guard lock(mutex_);
    calls_ = {};
}

bool Vst3HostServices::is_main_thread() const {
    const auto self = std::this_thread::get_id();
    // Both tests are needed. A call on the constructing thread made during process, inside an
    // AudioThreadRole, still counts as off the UI thread.
    return self == main_thread_ && audio_thread_.load() != self;
}

Vst3HostServices::AudioThreadRole::AudioThreadRole(Vst3HostServices& services)
    : services_(services), previous_(services.audio_thread_.exchange(std::this_thread::get_id())) {}

Vst3HostServices::AudioThreadRole::~AudioThreadRole() { services_.audio_thread_.store(previous_); }

tresult Vst3HostServices::query(Vst3HostServices& s, const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    void* found = nullptr;
    // Either object answers for both interfaces: asking the component handler for IHostApplication
    // returns the application object, and the other way round. Every successful query bumps the
    // one shared counter.
    if (FUnknown::iid.matches(iid) || IHostApplication::iid.matches(iid)) {
        found = &s.application_;
    } else if (IComponentHandler::iid.matches(iid)) {
        found = &s.handler_;
    }
    *object = found;
    if (found == nullptr) return kNoInterface;
    ++s.held_references_;
    return kResultOk;
}

void Vst3HostServices::record_edit(Vst3Edit::Kind kind, ParamID id, double value, const char* function) {
    // The thread is decided before the lock is taken. The edit is recorded either way and is
    // flagged only when it comes off the UI thread; for example, performEdit for parameter 5 from
    // the audio thread yields an edit with main set to false plus one rule-break line.
    const bool main = is_main_thread();
    const std::lock_guard lock(mutex_);
    calls_.edits.push_back({kind, id, value, main});
    if (!main) {
        calls_.rule_breaks.push_back(std::string("IComponentHandler::") + function + " for parameter " +
                                     std::to_string(id) + " called off the host's UI thread");
    }
}

// The objects belong to the services: a count reaching zero frees nothing.
const IHostApplication::Vtbl Vst3HostServices::application_vtbl = {
    {[](void* self, const TUID iid, void** object)
         VST3_ABI_CALL { return query(owner_of<IHostApplication>(self), iid, object); },
     [](void* self) VST3_ABI_CALL -> uint32 {
         return static_cast<uint32>(++owner_of<IHostApplication>(self).held_references_ + 1);
     },
     [](void* self) VST3_ABI_CALL -> uint32 {
         return static_cast<uint32>(--owner_of<IHostApplication>(self).held_references_ + 1);
     }},
    [](void* self, String128 name) VST3_ABI_CALL -> tresult {
        if (name == nullptr) return kInvalidArgument;
        // Writes the host's name into the plug-in's 128-unit buffer.
        copy_utf16(owner_of<IHostApplication>(self).name_, name, 128);
        return kResultOk;
    },
    // Messages and attribute lists, the only classes a host makes for a plug-in.
    [](void* self, TUID class_id, TUID interface_id, void** object) VST3_ABI_CALL -> tresult {
        if (object == nullptr) return kInvalidArgument;
        *object = nullptr;
        Vst3HostServices& s = owner_of<IHostApplication>(self);
        {
            const std::lock_guard lock(s.mutex_);
            // Counted before the class check, so refused requests appear in the record too.
            ++s.calls_.create_instance_requests;
        }
        // Both class ids produce the same kind of object, a Vst3Message, which is then asked for
        // the requested interface; live_messages_ is shared with every message made here.
        if (!IMessage::iid.matches(class_id) && !IAttributeList::iid.matches(class_id)) return kNoInterface;
        Vst3Message* message = Vst3Message::create(s.live_messages_);
        if (message == nullptr) return kOutOfMemory;
        auto* unknown = reinterpret_cast<FUnknown*>(message->message());
        const tresult result = unknown->vtbl->queryInterface(unknown, interface_id, object);
        unknown->vtbl->release(unknown);  // the caller's reference, if any, is the one left
        return result;
    },
};

// The handler's methods only record what they are told, and each returns kResultOk whatever the
// thread, so breaking the thread rule never fails the plug-in's call.
const IComponentHandler::Vtbl Vst3HostServices::handler_vtbl = {
    {[](void* self, const TUID iid, void** object)
         VST3_ABI_CALL { return query(owner_of<IComponentHandler>(self), iid, object); },
     [](void* self) VST3_ABI_CALL -> uint32 {
         return static_cast<uint32>(++owner_of<IComponentHandler>(self).held_references_ + 1);
     },
     [](void* self) VST3_ABI_CALL -> uint32 {
         return static_cast<uint32>(--owner_of<IComponentHandler>(self).held_references_ + 1);
     }},
    [](void* self, ParamID id) VST3_ABI_CALL -> tresult {
        owner_of<IComponentHandler>(self).record_edit(Vst3Edit::Kind::begin, id, 0.0, "beginEdit");
        return kResultOk;
    },
    [](void* self, ParamID id, ParamValue value) VST3_ABI_CALL -> tresult {
        owner_of<IComponentHandler>(self).record_edit(Vst3Edit::Kind::perform, id, value, "performEdit");
        return kResultOk;
    },
    [](void* self, ParamID id) VST3_ABI_CALL -> tresult {
        owner_of<IComponentHandler>(self).record_edit(Vst3Edit::Kind::end, id, 0.0, "endEdit");
        return kResultOk;
    },
    [](void* self, int32 flags) VST3_ABI_CALL -> tresult {
        Vst3HostServices& s = owner_of<IComponentHandler>(self);
        const bool main = s.is_main_thread();
        const std::lock_guard lock(s.mutex_);
        // The flags are kept as the raw int32 the plug-in passed, without decoding.
        s.calls_.restart_flags.push_back(flags);
        if (!main)
            s.calls_.rule_breaks.emplace_back("IComponentHandler::restartComponent called off the host's UI thread");
        return kResultOk;
    },
};

}  // namespace host
