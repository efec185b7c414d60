#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <clap_abi/clap.hpp>
#include <host/dynamic_library.hpp>
#include <host/records.hpp>

namespace host {

// One loaded .clap file: its entry is initialised for as long as this object lives.
// Instances share ownership, so the code they run cannot be unloaded under them.
class PluginLibrary {
public:
    // Opens the file, finds clap_entry, checks its version and calls init(path). On failure the
    // message names the file and what went wrong; nothing stays loaded.
    static std::expected<std::shared_ptr<const PluginLibrary>, std::string> load(const std::filesystem::path& path);

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] clap_abi::clap_version_t entry_version() const { return entry_->clap_version; }

    // Null when the library does not provide the factory.
    [[nodiscard]] const void* factory(const char* factory_id) const;
    [[nodiscard]] const clap_abi::clap_plugin_factory_t* plugin_factory() const;

    // Every plug-in the library offers. Fails if the library has no plug-in factory or reports
    // a descriptor without the mandatory id and name.
    [[nodiscard]] std::expected<std::vector<PluginDescriptor>, std::string> descriptors() const;

private:
    PluginLibrary(DynamicLibrary library, const clap_abi::clap_plugin_entry_t* entry, std::filesystem::path path);

    DynamicLibrary library_;
    const clap_abi::clap_plugin_entry_t* entry_;
    std::filesystem::path path_;
};

// Copies a descriptor into owned strings; the id and name are mandatory.
std::expected<PluginDescriptor, std::string> copy_descriptor(const clap_abi::clap_plugin_descriptor_t* descriptor);

}  // namespace host
