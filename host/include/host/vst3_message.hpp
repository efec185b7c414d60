#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <vst3_abi/vst3.hpp>

namespace host {

// A message as the host makes them for a plug-in (IHostApplication::createInstance): one object
// that is both the IMessage and its IAttributeList, counted, freed at its last release. The
// processor and controller of a plug-in whose halves are objects of their own talk only
// through these.
class Vst3Message {
public:
    // `live` counts the messages not yet freed, so that a host can tell a plug-in that leaks
    // them; it may outlive its host. Returned with one reference, the caller's.
    static Vst3Message* create(std::shared_ptr<std::atomic<int>> live);

    Vst3Message(const Vst3Message&) = delete;
    Vst3Message& operator=(const Vst3Message&) = delete;

    [[nodiscard]] vst3_abi::IMessage* message() { return &message_.iface; }
    [[nodiscard]] vst3_abi::IAttributeList* attributes() { return &attributes_.iface; }

private:
    explicit Vst3Message(std::shared_ptr<std::atomic<int>> live);
    ~Vst3Message();

    template <class I>
    struct Face {
        I iface;
        Vst3Message* owner;
    };
    template <class I>
    static Vst3Message& owner_of(void* self) {
        return *static_cast<Face<I>*>(self)->owner;
    }
    static vst3_abi::tresult query(Vst3Message& m, const vst3_abi::TUID iid, void** object);
    static vst3_abi::uint32 add_ref(Vst3Message& m);
    static vst3_abi::uint32 release_ref(Vst3Message& m);

    static const vst3_abi::IMessage::Vtbl message_vtbl;
    static const vst3_abi::IAttributeList::Vtbl attributes_vtbl;

    using Value = std::variant<std::int64_t, double, std::u16string, std::vector<std::uint8_t>>;

    Face<vst3_abi::IMessage> message_;
    Face<vst3_abi::IAttributeList> attributes_;
    std::atomic<vst3_abi::uint32> references_{1};
    std::shared_ptr<std::atomic<int>> live_;
    std::string id_;
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace host
