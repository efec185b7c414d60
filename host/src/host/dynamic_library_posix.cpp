#include <dlfcn.h>

#include <host/dynamic_library.hpp>

namespace host {

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const std::string& path) {
    // RTLD_NOW: an unresolved symbol should fail here, not in the middle of process().
    // RTLD_LOCAL: two plug-ins bundling different builds of one library must not mix them.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return std::unexpected(reason != nullptr ? std::string(reason) : std::string("unknown loader error"));
    }
    return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }

void DynamicLibrary::close() noexcept {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace host
