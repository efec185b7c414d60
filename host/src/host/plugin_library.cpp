/*
 * Loads a CLAP library from disk and checks it step by step, returning either a shared handle or
 * an error that names the file and the first check that failed. The checks run in this order: the
 * file exists, it is not a directory, it loads as a shared library, it exports the entry symbol,
 * its version is compatible, its function table is complete, and it accepts init. The handle keeps
 * the dynamic library, the entry pointer and the absolute path, and its destructor calls deinit.
 * descriptors() walks the plug-in factory and copies each descriptor into owned strings through
 * copy_descriptor.
 */
#include <host/plugin_library.hpp>

#include <string>
#include <system_error>
#include <utility>

namespace host {

namespace {

// For example, major 1, minor 2 and revision 0 give "1.2.0".
std::string version_text(const clap_abi::clap_version_t& v) {
    return std::to_string(v.major) + '.' + std::to_string(v.minor) + '.' + std::to_string(v.revision);
}

// CLAP passes paths as UTF-8, whatever the OS's native path encoding.
std::string utf8_path(const std::filesystem::path& path) {
    // u8string yields char8_t, which std::string cannot take directly, so the bytes are copied
    // unchanged.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string quoted(const std::filesystem::path& path) { return "'" + utf8_path(path) + "'"; }

}  // namespace

std::expected<std::shared_ptr<const PluginLibrary>, std::string> PluginLibrary::load(
    const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overloads report failures without throwing, and a failure here is reported as
    // a missing file.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::exists(absolute, ec)) {
        return std::unexpected("no such file: " + quoted(path));
    }
    if (std::filesystem::is_directory(absolute, ec)) {
        return std::unexpected(quoted(absolute) + " is a directory, not a CLAP library");
    }

    // The same UTF-8 absolute path both opens the library and is passed to init.
    const std::string plugin_path = utf8_path(absolute);
    auto library = DynamicLibrary::open(plugin_path);
    if (!library) {
        return std::unexpected("cannot load " + quoted(absolute) + " as a shared library: " + library.error());
    }

    // A missing symbol gives null, which separates a shared library that is not a plug-in from one
    // that cannot be loaded at all.
    const auto* entry = static_cast<const clap_abi::clap_plugin_entry_t*>(library->symbol(clap_abi::entry_symbol_name));
    if (entry == nullptr) {
        return std::unexpected(quoted(absolute) +
                               " is a shared library but not a CLAP plug-in: "
                               "it exports no '" +
                               clap_abi::entry_symbol_name + "'");
    }
    // The version is checked before any function in the entry is called.
    if (!clap_abi::version_is_compatible(entry->clap_version)) {
        return std::unexpected(quoted(absolute) + " was built for CLAP " + version_text(entry->clap_version) +
                               ", which is not binary compatible with CLAP " + version_text(clap_abi::version));
    }
    // All three functions are needed: init and get_factory are called from here on, and deinit is
    // called by the destructor.
    if (entry->init == nullptr || entry->deinit == nullptr || entry->get_factory == nullptr) {
        return std::unexpected(quoted(absolute) + " has an incomplete clap_entry (null function)");
    }
    // A refused init() forbids any further call, deinit() included.
    if (!entry->init(plugin_path.c_str())) {
        return std::unexpected(quoted(absolute) + " refused to initialise (clap_entry.init returned false)");
    }
    // The handle is built only after init has succeeded, so the destructor's deinit always pairs
    // with one accepted init. The DynamicLibrary moves into the handle, so its lifetime follows
    // the shared handle's.
    return std::shared_ptr<const PluginLibrary>(new PluginLibrary(std::move(*library), entry, absolute));
}

PluginLibrary::PluginLibrary(DynamicLibrary library, const clap_abi::clap_plugin_entry_t* entry,
                             std::filesystem::path path)
    : library_(std::move(library)), entry_(entry), path_(std::move(path)) {}

PluginLibrary::~PluginLibrary() { entry_->deinit(); }

// Returns whatever the entry gives, and the tests expect an unknown id to come back as null.
const void* PluginLibrary::factory(const char* factory_id) const { return entry_->get_factory(factory_id); }

const clap_abi::clap_plugin_factory_t* PluginLibrary::plugin_factory() const {
    return static_cast<const clap_abi::clap_plugin_factory_t*>(factory(clap_abi::plugin_factory_id));
}

std::expected<std::vector<PluginDescriptor>, std::string> PluginLibrary::descriptors() const {
    const auto* plugins = plugin_factory();
    if (plugins == nullptr || plugins->get_plugin_count == nullptr || plugins->get_plugin_descriptor == nullptr) {
        return std::unexpected(quoted(path_) + " provides no usable '" + clap_abi::plugin_factory_id + "'");
    }
    std::vector<PluginDescriptor> result;
    const std::uint32_t count = plugins->get_plugin_count(plugins);
    result.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The first bad descriptor aborts the whole listing, and the error names its index.
        auto descriptor = copy_descriptor(plugins->get_plugin_descriptor(plugins, i));
        if (!descriptor) {
            return std::unexpected(quoted(path_) + ", plug-in #" + std::to_string(i) + ": " + descriptor.error());
        }
        result.push_back(std::move(*descriptor));
    }
    return result;
}

std::expected<PluginDescriptor, std::string> copy_descriptor(const clap_abi::clap_plugin_descriptor_t* descriptor) {
    if (descriptor == nullptr) {
        return std::unexpected(std::string("null descriptor"));
    }
    PluginDescriptor copy;
    copy.clap_version = descriptor->clap_version;
    copy.id = text_of(descriptor->id);
    copy.name = text_of(descriptor->name);
    copy.vendor = text_of(descriptor->vendor);
    copy.url = text_of(descriptor->url);
    copy.manual_url = text_of(descriptor->manual_url);
    copy.support_url = text_of(descriptor->support_url);
    copy.version = text_of(descriptor->version);
    copy.description = text_of(descriptor->description);
    if (descriptor->features != nullptr) {
        // features is a null-terminated array, and a null array pointer means the plug-in has no
        // features.
        for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature) {
            copy.features.emplace_back(*feature);
        }
    }
    // An empty id or name after copying rejects the descriptor.
    if (copy.id.empty() || copy.name.empty()) {
        return std::unexpected(std::string("descriptor without the mandatory id and name"));
    }
    return copy;
}

}  // namespace host
