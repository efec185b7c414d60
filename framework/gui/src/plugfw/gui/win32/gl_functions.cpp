/*
 * Loads the calling thread's table of OpenGL entry points from the context current on it, through
 * wglGetProcAddress, and hands that thread's table out; a thread that reads its table before
 * loading it finds only nulls.
 */
#include "gl_functions.hpp"

#include <cstdint>

namespace plugfw::gui::win32 {

namespace {

thread_local GlFunctions table;

// Some drivers answer a missing name with a small integer instead of null.
PROC lookup(const char* name) noexcept {
    const PROC proc = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(proc);
    return value >= -1 && value <= 3 ? nullptr : proc;
}

}  // namespace

GlFunctions& gl_functions() noexcept { return table; }

const char* load_gl_functions() noexcept {
    GlFunctions loaded;
    const char* missing = nullptr;
// Only the first required name that comes back null is reported; later misses leave `missing` as
// it is.
#define PLUGFW_GL_LOAD(type, name, required)                                           \
    loaded.name = reinterpret_cast<type>(reinterpret_cast<void*>(lookup("gl" #name))); \
    if (required && !loaded.name && !missing) missing = "gl" #name;
    PLUGFW_GL_FUNCTIONS(PLUGFW_GL_LOAD)
#undef PLUGFW_GL_LOAD
    table = loaded;
    return missing;
}

}  // namespace plugfw::gui::win32
