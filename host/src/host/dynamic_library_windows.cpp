#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include <host/dynamic_library.hpp>

namespace host {

namespace {

// Paths cross the seam as UTF-8; the ANSI entry points would mangle anything
// outside the user's code page.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
    return wide;
}

std::string narrow(const wchar_t* wide, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? narrow(buffer, static_cast<int>(length)) : std::string();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return (text.empty() ? std::string("error") : text) + " (Windows error " + std::to_string(code) + ")";
}

}  // namespace

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const std::string& path) {
    const std::wstring wide = widen(path);
    if (wide.empty()) return std::unexpected(std::string("the path is empty or not valid UTF-8"));
    // A plug-in missing one of its DLLs must fail this call, not stop the process
    // on a message box nobody may be there to close.
    DWORD previous_mode = 0;
    const bool mode_set =
        ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode) != FALSE;
    // The plug-in's own folder is searched for the DLLs it depends on, as it would
    // be if a host had launched it from there.
    HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = module == nullptr ? ::GetLastError() : 0;
    if (mode_set) ::SetThreadErrorMode(previous_mode, nullptr);
    if (module == nullptr) return std::unexpected(system_message(error));
    return DynamicLibrary(static_cast<void*>(module));
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    // clap_entry is exported data, not a function: the address GetProcAddress
    // returns is the record itself.
    const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address));
}

void DynamicLibrary::close() noexcept {
    if (handle_ != nullptr) {
        ::FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace host
