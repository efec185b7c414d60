/*
 * Loads a VST3 module, from a bundle folder or from its binary directly, and reads what its
 * factory offers. load finds the platform's binary inside a bundle, opens it, requires the factory
 * export, runs the platform's entry function and fetches the factory. It also gives a version-3
 * factory a process-wide host context. Each failing step yields a message naming the file and the
 * step. The resulting object holds the library and one factory reference; when the last shared
 * owner lets go, it releases the factory and then calls the exit function. classes merges each
 * class's basic record with the richest extra record the factory answers, and find_component_class
 * and uid_text search and print those records.
 */
#include <host/vst3_module.hpp>

#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <host/vst3_host_services.hpp>
#include <host/vst3_text.hpp>

namespace host {

namespace {

// Default calling convention, not the interfaces' COM one: these are plain C exports.
using ModuleEntryProc = bool (*)(void* library_handle);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();

// Export names are looked up as plain C symbols in the opened library.
constexpr char get_factory_name[] = "GetPluginFactory";
#if defined(_WIN32)
constexpr char entry_name[] = "InitDll";
constexpr char exit_name[] = "ExitDll";
// Windows hosts treat InitDll as optional: modules built without it load as plain DLLs.
constexpr bool entry_required = false;
#else
constexpr char entry_name[] = "ModuleEntry";
constexpr char exit_name[] = "ModuleExit";
// Linux hosts refuse a module without ModuleEntry: it is where the module learns its own
// handle and sets up whatever a plain dlopen leaves undone.
constexpr bool entry_required = true;
#endif

// u8string gives the path's UTF-8 bytes whatever the native encoding, and they are copied into a
// std::string for messages and for opening the library.
std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string quoted(const std::filesystem::path& path) { return "'" + utf8_path(path) + "'"; }

// Calls the entry function the platform's hosts call after loading, handing over the library's
// own handle where the platform passes one.
bool call_entry(void* symbol, void* handle) {
#if defined(_WIN32)
    (void)handle;
    return reinterpret_cast<InitDllProc>(symbol)();
#else
    return reinterpret_cast<ModuleEntryProc>(symbol)(handle);
#endif
}

void call_exit(void* symbol) {
#if defined(_WIN32)
    (void)reinterpret_cast<ExitDllProc>(symbol)();
#else
    (void)reinterpret_cast<ModuleExitProc>(symbol)();
#endif
}

// Splits on '|' and drops empty pieces. "Fx|Bass" gives Fx and Bass, "Fx||Bass|" gives the same,
// and "" gives nothing.
std::vector<std::string> split_subcategories(const std::string& joined) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size() && !joined.empty()) {
        const std::size_t bar = joined.find('|', start);
        const std::size_t end = bar == std::string::npos ? joined.size() : bar;
        if (end > start) parts.push_back(joined.substr(start, end - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

// Copies the 16 bytes unchanged, keeping the module's byte order.
vst3_abi::Uid uid_of(const vst3_abi::TUID bytes) {
    vst3_abi::Uid uid{};
    std::memcpy(uid.bytes, bytes, sizeof(vst3_abi::TUID));
    return uid;
}

}  // namespace

std::filesystem::path Vst3Module::bundle_binary(const std::filesystem::path& bundle) {
#if defined(_WIN32)
    constexpr char architecture[] = "x86_64-win";
    constexpr char extension[] = ".vst3";
#elif defined(__aarch64__)
    constexpr char architecture[] = "aarch64-linux";
    constexpr char extension[] = ".so";
#else
    constexpr char architecture[] = "x86_64-linux";
    constexpr char extension[] = ".so";
#endif
    // "X/Tarvo.vst3" on x86_64 Linux gives X/Tarvo.vst3/Contents/x86_64-linux/Tarvo.so. On Windows
    // the binary keeps the .vst3 extension.
    std::filesystem::path name = bundle.filename();
    if (name.empty()) name = bundle.parent_path().filename();  // a trailing separator
    name.replace_extension(extension);
    return bundle / "Contents" / architecture / name;
}

Expected<std::shared_ptr<const Vst3Module>> Vst3Module::load(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // A path that cannot be made absolute is also reported as missing, since ec from either call
    // leads here.
    if (ec || !std::filesystem::exists(absolute, ec)) {
        return fail("no such file: " + quoted(path));
    }
    std::filesystem::path binary = absolute;
    // A directory is taken as a bundle; any other existing path is opened directly as the binary.
    if (std::filesystem::is_directory(absolute, ec)) {
        binary = bundle_binary(absolute);
        // The message shows where the binary was expected, relative to the bundle.
        if (!std::filesystem::is_regular_file(binary, ec)) {
            return fail(quoted(absolute) + " is a folder but not a VST3 bundle for this platform: it has no " +
                        quoted(std::filesystem::relative(binary, absolute, ec)));
        }
    }

    auto library = DynamicLibrary::open(utf8_path(binary));
    if (!library) {
        return fail("cannot load " + quoted(binary) + " as a shared library: " + library.error());
    }
    // The factory export is required before the entry function runs, so a plain shared library
    // never has its entry called.
    auto* get_factory = reinterpret_cast<vst3_abi::GetFactoryProc>(library->symbol(get_factory_name));
    if (get_factory == nullptr) {
        return fail(quoted(binary) + " is a shared library but not a VST3 module: it exports no '" + get_factory_name +
                    "'");
    }
    void* entry = library->symbol(entry_name);
    if (entry == nullptr && entry_required) {
        return fail(quoted(binary) + " exports no '" + entry_name + "', which hosts on this platform call first");
    }
    // A refused entry forbids any further call, the exit function included.
    if (entry != nullptr && !call_entry(entry, library->native_handle())) {
        return fail(quoted(binary) + " refused to initialise (" + entry_name + " returned false)");
    }
    // exit is looked up only after a successful entry, so every later failure can pair that entry
    // with an exit call.
    void* exit = library->symbol(exit_name);
    vst3_abi::IPluginFactory* factory = get_factory();
    // A null factory still gets the exit call, because the entry already succeeded.
    if (factory == nullptr) {
        if (exit != nullptr) call_exit(exit);
        return fail(quoted(binary) + " gave no factory (" + get_factory_name + " returned null)");
    }
    if (auto* factory3 = query_interface<vst3_abi::IPluginFactory3>(factory)) {
        // The factory may keep its context for as long as the module is loaded, longer than any
        // one instance's host services live: it gets one that lives as long as the process.
        static Vst3HostServices* const module_context = new Vst3HostServices;
        factory3->vtbl->setHostContext(factory3, module_context->host_application());
        // Drops only the reference the query took; the factory itself stays held through factory.
        release(factory3);
    }
    // The module takes over the library and the factory reference. It keeps absolute as its path
    // and binary as the file actually opened.
    return std::shared_ptr<const Vst3Module>(new Vst3Module(std::move(*library), factory, absolute, binary));
}

Vst3Module::Vst3Module(DynamicLibrary library, vst3_abi::IPluginFactory* factory, std::filesystem::path path,
                       std::filesystem::path binary_path)
    : library_(std::move(library)), factory_(factory), path_(std::move(path)), binary_path_(std::move(binary_path)) {}

Vst3Module::~Vst3Module() {
    // The factory is released before the exit function runs, so the module shuts down with none of
    // its objects held by the host.
    release(factory_);
    void* exit = library_.symbol(exit_name);
    if (exit != nullptr) call_exit(exit);
}

int Vst3Module::factory_level() const {
    // The richest interface answered wins, tried from 3 down; each probe's reference is dropped at
    // once.
    if (auto* f3 = query_interface<vst3_abi::IPluginFactory3>(factory_)) {
        release(f3);
        return 3;
    }
    if (auto* f2 = query_interface<vst3_abi::IPluginFactory2>(factory_)) {
        release(f2);
        return 2;
    }
    return 1;
}

Expected<Vst3FactoryInfo> Vst3Module::factory_info() const {
    vst3_abi::PFactoryInfo raw{};
    const vst3_abi::tresult result = factory_->vtbl->getFactoryInfo(factory_, &raw);
    if (result != vst3_abi::kResultOk) {
        return fail(quoted(binary_path_) + ": getFactoryInfo failed (result " + std::to_string(result) + ")");
    }
    return Vst3FactoryInfo{text_of(raw.vendor), text_of(raw.url), text_of(raw.email), raw.flags};
}

Expected<std::vector<Vst3ClassInfo>> Vst3Module::classes() const {
    // Both extended interfaces are requested once, before the loop, and released after it. Either
    // may be null, and then its records are never read.
    auto* f2 = query_interface<vst3_abi::IPluginFactory2>(factory_);
    auto* f3 = query_interface<vst3_abi::IPluginFactory3>(factory_);
    std::vector<Vst3ClassInfo> result;
    std::string error;
    const vst3_abi::int32 count = factory_->vtbl->countClasses(factory_);
    // A count of zero or less yields an empty list. The first failing class ends the loop and
    // fails the whole call.
    for (vst3_abi::int32 i = 0; i < count && error.empty(); ++i) {
        const std::string where = quoted(binary_path_) + ", class #" + std::to_string(i) + ": ";
        vst3_abi::PClassInfo raw{};
        if (const auto r = factory_->vtbl->getClassInfo(factory_, i, &raw); r != vst3_abi::kResultOk) {
            error = where + "getClassInfo failed (result " + std::to_string(r) + ")";
            break;
        }
        Vst3ClassInfo info;
        info.class_id = uid_of(raw.cid);
        info.cardinality = raw.cardinality;
        info.category = text_of(raw.category);
        info.name = text_of(raw.name);
        // The richer records repeat the first four fields; where they disagree, the richest wins,
        // as it is the one hosts show.
        vst3_abi::PClassInfoW wide{};
        vst3_abi::PClassInfo2 narrow{};
        // Records are tried richest first. A version-3 record replaces the basic category and name
        // and has its names read from UTF-16. A version-2 record is used only when the version-3
        // call is absent or fails.
        if (f3 != nullptr && f3->vtbl->getClassInfoUnicode(f3, i, &wide) == vst3_abi::kResultOk) {
            info.info_level = 3;
            info.category = text_of(wide.category);
            info.name = utf8_from_utf16(wide.name);
            info.class_flags = wide.classFlags;
            info.subcategories = split_subcategories(text_of(wide.subCategories));
            info.vendor = utf8_from_utf16(wide.vendor);
            info.version = utf8_from_utf16(wide.version);
            info.sdk_version = utf8_from_utf16(wide.sdkVersion);
        } else if (f2 != nullptr && f2->vtbl->getClassInfo2(f2, i, &narrow) == vst3_abi::kResultOk) {
            info.info_level = 2;
            info.category = text_of(narrow.category);
            info.name = text_of(narrow.name);
            info.class_flags = narrow.classFlags;
            info.subcategories = split_subcategories(text_of(narrow.subCategories));
            info.vendor = text_of(narrow.vendor);
            info.version = text_of(narrow.version);
            info.sdk_version = text_of(narrow.sdkVersion);
        }
        // The check runs after merging, so a class is refused only if the record finally used has
        // no name.
        if (info.name.empty()) {
            error = where + "a class without a name";
            break;
        }
        result.push_back(std::move(info));
    }
    release(f3);
    release(f2);
    if (!error.empty()) return fail(error);
    return result;
}

Expected<Vst3ClassInfo> Vst3Module::find_component_class(std::string_view name_or_id) const {
    auto all = classes();
    if (!all) return std::unexpected(all.error());
    std::string offered;
    for (Vst3ClassInfo& info : *all) {
        if (info.category != vst3_abi::kVstAudioEffectClass) continue;
        // Only audio-module classes match, by exact name or by the 32-digit form that uid_text
        // prints. The first match in class order is returned.
        if (info.name == name_or_id || uid_text(info.class_id) == name_or_id) return std::move(info);
        // Each audio class that did not match is listed with its name and id, so the error shows
        // what would have matched.
        offered += (offered.empty() ? "" : ", ") + ("'" + info.name + "' (" + uid_text(info.class_id) + ")");
    }
    return fail(quoted(binary_path_) + " offers no audio module class '" + std::string(name_or_id) + "'; it offers " +
                (offered.empty() ? std::string("none") : offered));
}

std::string uid_text(const vst3_abi::Uid& uid) {
    // COM keeps the first three fields little-endian; show them as written.
    static constexpr int com_order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // With any other native order the bytes print as stored. Either way the result is 32
        // uppercase hex digits with no separators.
        const int index = vst3_abi::native_uid_byte_order == vst3_abi::UidByteOrder::com ? com_order[i] : i;
        const auto byte = static_cast<unsigned char>(uid.bytes[index]);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace host
