#pragma once

#include <expected>
#include <string>

namespace host {

// The only code that talks to the OS loader: dynamic_library_posix.cpp (dlopen) or
// dynamic_library_windows.cpp (LoadLibrary).
class DynamicLibrary {
public:
    // `path` is UTF-8. The error is the loader's own explanation (missing file, bad ELF
    // header, not a valid Win32 application, ...).
    static std::expected<DynamicLibrary, std::string> open(const std::string& path);

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // Null when the library has no such symbol.
    [[nodiscard]] void* symbol(const char* name) const;

    // The OS's own handle (dlopen's or the HMODULE), for entry points that are handed it, such
    // as a VST3 module's ModuleEntry.
    [[nodiscard]] void* native_handle() const { return handle_; }

private:
    explicit DynamicLibrary(void* handle) noexcept : handle_(handle) {}
    void close() noexcept;

    void* handle_ = nullptr;
};

}  // namespace host
