// What a loaded library does the same on every system: ownership moves, and the
// library closes with its last owner. Opening, symbols and closing are per system
// (dynamic_library_posix.cpp, dynamic_library_windows.cpp).

#include <host/dynamic_library.hpp>

#include <utility>

namespace host {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() { close(); }

}  // namespace host
