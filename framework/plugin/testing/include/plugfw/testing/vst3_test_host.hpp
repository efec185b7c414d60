#pragma once
// A small VST3 host for tests, on vst3_abi and the host library's UTF-16 reader: it loads a
// built module as a host does and drives one instance through its component, processor and
// controller. Everything the host side hands the plug-in (streams, parameter changes, events,
// the component handler) lives on the test's stack, uncounted. Blocks are stereo, FRAMES
// long, of ones, in place.

#include <host/vst3_text.hpp>
#include <plugfw/param_id.hpp>

#include <vst3_abi/vst3.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace plugfw::testing {

using namespace vst3_abi;

inline constexpr std::int32_t FRAMES = 64;

// The module, opened and entered as a host does. It stays loaded until the program ends, as
// hosts keep a module whose instances may still be alive.
class Vst3Module {
public:
    explicit Vst3Module(const char* path) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path);
        if (!handle_) return;
        // Through void (*)(), the one function type any other may be cast from without a warning.
        const auto symbol = [&](const char* name) {
            return reinterpret_cast<void (*)()>(GetProcAddress(handle_, name));
        };
        auto entry = reinterpret_cast<bool (*)()>(symbol("InitDll"));
        factory_proc_ = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
        entered_ = entry && entry();
#else
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        factory_proc_ = reinterpret_cast<GetFactoryProc>(dlsym(handle_, "GetPluginFactory"));
        entered_ = entry && entry(handle_);
#endif
    }
    IPluginFactory* factory() const { return entered_ && factory_proc_ ? factory_proc_() : nullptr; }

private:
#if defined(_WIN32)
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    GetFactoryProc factory_proc_ = nullptr;
    bool entered_ = false;
};

// Host-side objects live on the test's stack: their counts are not the plug-in's business.
template <class Interface>
constexpr FUnknown::Vtbl uncounted() {
    return {[](void*, const TUID, void** object) {
                *object = nullptr;
                return kNoInterface;
            },
            [](void*) -> uint32 { return 1; }, [](void*) -> uint32 { return 1; }};
}

// A byte stream over a vector, moving at most `chunk` bytes a call so that callers must loop.
struct MemoryStream {
    IBStream iface;
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::int32_t chunk = 1 << 20;

    static MemoryStream& of(void* self) { return *static_cast<MemoryStream*>(self); }
    static constexpr IBStream::Vtbl vtbl{
        uncounted<IBStream>(),
        [](void* self, void* buffer, int32 size, int32* done) {
            auto& s = of(self);
            const auto n =
                static_cast<std::size_t>(std::min({size, s.chunk, static_cast<int32>(s.bytes.size() - s.position)}));
            std::memcpy(buffer, s.bytes.data() + s.position, n);
            s.position += n;
            if (done) *done = static_cast<int32>(n);
            return kResultOk;
        },
        [](void* self, void* buffer, int32 size, int32* done) {
            auto& s = of(self);
            const auto n = static_cast<std::size_t>(std::min(size, s.chunk));
            const auto* b = static_cast<const std::uint8_t*>(buffer);
            s.bytes.insert(s.bytes.end(), b, b + n);
            s.position = s.bytes.size();
            if (done) *done = static_cast<int32>(n);
            return kResultOk;
        },
        [](void*, int64, int32, int64*) { return kNotImplemented; },
        [](void* self, int64* position) {
            *position = static_cast<int64>(of(self).position);
            return kResultOk;
        },
    };
    explicit MemoryStream(std::vector<std::uint8_t> b = {}, std::int32_t c = 1 << 20)
        : iface{&vtbl}, bytes(std::move(b)), chunk(c) {}
};

struct Queue {
    IParamValueQueue iface;
    ParamID id;
    std::vector<std::pair<int32, double>> points;

    static constexpr IParamValueQueue::Vtbl vtbl{
        uncounted<IParamValueQueue>(),
        [](void* self) { return static_cast<Queue*>(self)->id; },
        [](void* self) { return static_cast<int32>(static_cast<Queue*>(self)->points.size()); },
        [](void* self, int32 index, int32* offset, double* value) {
            const auto& q = *static_cast<Queue*>(self);
            if (index < 0 || static_cast<std::size_t>(index) >= q.points.size()) return kInvalidArgument;
            *offset = q.points[static_cast<std::size_t>(index)].first;
            *value = q.points[static_cast<std::size_t>(index)].second;
            return kResultOk;
        },
        [](void*, int32, double, int32*) { return kNotImplemented; },
    };
    Queue(ParamID i, std::vector<std::pair<int32, double>> p) : iface{&vtbl}, id(i), points(std::move(p)) {}
};

struct Changes {
    IParameterChanges iface{&vtbl};
    std::vector<Queue> queues;

    static constexpr IParameterChanges::Vtbl vtbl{
        uncounted<IParameterChanges>(),
        [](void* self) { return static_cast<int32>(static_cast<Changes*>(self)->queues.size()); },
        [](void* self, int32 index) -> IParamValueQueue* {
            auto& c = *static_cast<Changes*>(self);
            if (index < 0 || static_cast<std::size_t>(index) >= c.queues.size()) return nullptr;
            return &c.queues[static_cast<std::size_t>(index)].iface;
        },
        [](void*, const ParamID*, int32*) -> IParamValueQueue* { return nullptr; },
    };
};

struct Events {
    IEventList iface{&vtbl};
    std::vector<Event> events;

    static constexpr IEventList::Vtbl vtbl{
        uncounted<IEventList>(),
        [](void* self) { return static_cast<int32>(static_cast<Events*>(self)->events.size()); },
        [](void* self, int32 index, Event* event) {
            auto& e = *static_cast<Events*>(self);
            if (index < 0 || static_cast<std::size_t>(index) >= e.events.size()) return kInvalidArgument;
            *event = e.events[static_cast<std::size_t>(index)];
            return kResultOk;
        },
        [](void*, Event*) { return kNotImplemented; },
    };
};

inline Event note_on(int32 bus, int32 offset, int16 pitch, float velocity) {
    Event e{};
    e.busIndex = bus;
    e.sampleOffset = offset;
    e.type = Event::kNoteOnEvent;
    e.noteOn = NoteOnEvent{0, pitch, 0.0f, velocity, 0, -1};
    return e;
}

struct Handler {
    IComponentHandler iface{&vtbl};
    std::vector<int32> restarts;

    static constexpr IComponentHandler::Vtbl vtbl{
        uncounted<IComponentHandler>(),
        [](void*, ParamID) { return kResultOk; },
        [](void*, ParamID, ParamValue) { return kResultOk; },
        [](void*, ParamID) { return kResultOk; },
        [](void* self, int32 flags) {
            static_cast<Handler*>(self)->restarts.push_back(flags);
            return kResultOk;
        },
    };
};

template <class Interface>
Interface* query(FUnknown* object) {
    void* out = nullptr;
    if (object->vtbl->queryInterface(object, Interface::iid.bytes, &out) != kResultOk) return nullptr;
    return static_cast<Interface*>(out);
}

inline void release(void* object) {
    if (object) static_cast<FUnknown*>(object)->vtbl->release(object);
}

// One instance with the faces a host uses, released at the end.
struct Vst3TestInstance {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;

    Vst3TestInstance(IPluginFactory* f, const Uid& cid) {
        if (!f) return;
        void* object = nullptr;
        if (f->vtbl->createInstance(f, cid.bytes, IComponent::iid.bytes, &object) != kResultOk) return;
        component = static_cast<IComponent*>(object);
        component->vtbl->plugin_base.initialize(component, nullptr);
        processor = query<IAudioProcessor>(reinterpret_cast<FUnknown*>(component));
        controller = query<IEditController>(reinterpret_cast<FUnknown*>(component));
    }
    Vst3TestInstance(const Vst3TestInstance&) = delete;
    Vst3TestInstance& operator=(const Vst3TestInstance&) = delete;
    // Taken down in the order a host takes an instance down.
    ~Vst3TestInstance() {
        if (processor) processor->vtbl->setProcessing(processor, 0);
        if (component) component->vtbl->setActive(component, 0);
        if (component) component->vtbl->plugin_base.terminate(component);
        release(controller);
        release(processor);
        release(component);
    }
    bool ok() const { return component && processor && controller; }

    tresult start(int32 mode = kRealtime) {
        ProcessSetup setup{mode, kSample32, FRAMES, 48000.0};
        if (const tresult r = processor->vtbl->setupProcessing(processor, &setup); r != kResultOk) return r;
        if (const tresult r = component->vtbl->setActive(component, 1); r != kResultOk) return r;
        return processor->vtbl->setProcessing(processor, 1);
    }

    // One stereo block of ones, in place; returns the two channels.
    std::pair<std::vector<float>, std::vector<float>> run(Changes* changes, Events* events,
                                                          vst3_abi::ProcessContext* context,
                                                          tresult* result = nullptr) {
        std::vector<float> left(FRAMES, 1.0f), right(FRAMES, 1.0f);
        float* channels[2] = {left.data(), right.data()};
        AudioBusBuffers in{}, out{};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = out.channelBuffers32 = channels;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = FRAMES;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = changes ? &changes->iface : nullptr;
        data.inputEvents = events ? &events->iface : nullptr;
        data.processContext = context;
        const tresult r = processor->vtbl->process(processor, &data);
        if (result) *result = r;
        return {left, right};
    }

    // Read back through a stream that takes three bytes a write, as a host's may.
    // Empty when the plug-in refused.
    std::vector<std::uint8_t> state() {
        MemoryStream stream({}, 3);
        if (component->vtbl->getState(component, &stream.iface) != kResultOk) return {};
        return stream.bytes;
    }
};

// A UTF-16 text of the ABI as UTF-8, for comparing with the framework's own texts: read by
// the host library's converter, apart from the front's, so a slip in one does not hide in the
// other.
inline std::string narrow(const char16_t* text) {
    return host::utf8_from_utf16(text, std::numeric_limits<std::size_t>::max());
}

}  // namespace plugfw::testing
