#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <host/dynamic_library.hpp>
#include <host/records.hpp>
#include <vst3_abi/vst3.hpp>

namespace host {

// Plain copies of what a VST3 factory reports, so that callers never hold pointers into a
// module that may be unloaded.

struct Vst3FactoryInfo {
    std::string vendor;
    std::string url;
    std::string email;
    std::int32_t flags = 0;
};

// One exported class. PClassInfo gives the first four fields; the rest are filled from
// PClassInfoW (IPluginFactory3) or else PClassInfo2 (IPluginFactory2) when the factory offers
// one, and `info_level` says which: 1, 2 or 3.
struct Vst3ClassInfo {
    vst3_abi::Uid class_id{};
    std::int32_t cardinality = 0;
    std::string category;  // "Audio Module Class", "Component Controller Class", ...
    std::string name;
    int info_level = 1;
    std::uint32_t class_flags = 0;
    std::vector<std::string> subcategories;  // "Fx", "Bass", ... split at '|'
    std::string vendor;                      // empty: the factory's vendor
    std::string version;
    std::string sdk_version;
};

// One loaded VST3 module: its entry is initialised and its factory held for as long as this
// object lives. Instances share ownership, so the code they run cannot be unloaded under them.
class Vst3Module {
public:
    // `path` is a bundle folder (X.vst3, whose binary for this platform is looked up inside it)
    // or the module's binary itself. Calls the platform's entry function (ModuleEntry on Linux,
    // InitDll on Windows) and GetPluginFactory. On failure the message names the file and the
    // step that went wrong; nothing stays loaded.
    static Expected<std::shared_ptr<const Vst3Module>> load(const std::filesystem::path& path);

    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;
    ~Vst3Module();

    // What load() was given, made absolute, and the binary actually loaded.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] const std::filesystem::path& binary_path() const { return binary_path_; }

    // The factory, counted by this object; never null.
    [[nodiscard]] vst3_abi::IPluginFactory* factory() const { return factory_; }
    // Which factory interfaces beyond the first the module offers: 1, 2 or 3.
    [[nodiscard]] int factory_level() const;

    [[nodiscard]] Expected<Vst3FactoryInfo> factory_info() const;
    // Every class the factory exports, in its order.
    [[nodiscard]] Expected<std::vector<Vst3ClassInfo>> classes() const;
    // The audio module class (the component a host instantiates) named `name_or_id`: its name or
    // its id as uid_text writes it. The one place a test names a VST3 plug-in, as a CLAP test
    // names one by its plug-in id.
    [[nodiscard]] Expected<Vst3ClassInfo> find_component_class(std::string_view name_or_id) const;

    // Where a bundle keeps its binary for the platform this host was built for.
    static std::filesystem::path bundle_binary(const std::filesystem::path& bundle);

private:
    Vst3Module(DynamicLibrary library, vst3_abi::IPluginFactory* factory, std::filesystem::path path,
               std::filesystem::path binary_path);

    DynamicLibrary library_;
    vst3_abi::IPluginFactory* factory_;
    std::filesystem::path path_;
    std::filesystem::path binary_path_;
};

// Calls queryInterface for T and returns the counted pointer, or null.
template <class T>
T* query_interface(void* object) {
    if (object == nullptr) return nullptr;
    auto* unknown = static_cast<vst3_abi::FUnknown*>(object);
    void* result = nullptr;
    if (unknown->vtbl->queryInterface(unknown, T::iid.bytes, &result) != vst3_abi::kResultOk) return nullptr;
    return static_cast<T*>(result);
}

// Releases one reference; null is fine.
inline void release(void* object) {
    if (object != nullptr) {
        auto* unknown = static_cast<vst3_abi::FUnknown*>(object);
        unknown->vtbl->release(unknown);
    }
}

// The id in the published four-word form ("E831FF31F2D54301928EBBEE25697802" on Linux), so that
// messages and logs name classes the way their vendors do.
std::string uid_text(const vst3_abi::Uid& uid);

}  // namespace host
