#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

inline constexpr char ext_gui[] = "clap.gui";

// Values for the `api` arguments and clap_window::api. Win32 and X11 sizes are physical
// pixels; Cocoa sizes are logical, so set_scale() is not used there.
inline constexpr char window_api_win32[] = "win32";
inline constexpr char window_api_cocoa[] = "cocoa";
inline constexpr char window_api_x11[] = "x11";
inline constexpr char window_api_wayland[] = "wayland";

using clap_hwnd = void*;
using clap_nsview = void*;
using clap_xwnd = unsigned long;

struct clap_window {
    const char* api;
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;  // for window systems the ABI does not name
    };
};
using clap_window_t = clap_window;

// Lets the host constrain a user's drag-resize without a round trip per mouse move.
struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    // Only meaningful when both directions can resize.
    bool preserve_aspect_ratio;
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};
using clap_gui_resize_hints_t = clap_gui_resize_hints;

// [main-thread] throughout.
struct clap_plugin_gui {
    bool(CLAP_ABI_CALL* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    // `*api` must point at one of the window_api_* strings, not a copy.
    bool(CLAP_ABI_CALL* get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool(CLAP_ABI_CALL* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(CLAP_ABI_CALL* destroy)(const clap_plugin_t* plugin);
    bool(CLAP_ABI_CALL* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(CLAP_ABI_CALL* get_size)(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI_CALL* can_resize)(const clap_plugin_t* plugin);
    bool(CLAP_ABI_CALL* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Rounds a proposed size to the nearest one the editor can take, without applying it.
    bool(CLAP_ABI_CALL* adjust_size)(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI_CALL* set_size)(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI_CALL* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(CLAP_ABI_CALL* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(CLAP_ABI_CALL* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(CLAP_ABI_CALL* show)(const clap_plugin_t* plugin);
    bool(CLAP_ABI_CALL* hide)(const clap_plugin_t* plugin);
};
using clap_plugin_gui_t = clap_plugin_gui;

// [thread-safe] throughout.
struct clap_host_gui {
    void(CLAP_ABI_CALL* resize_hints_changed)(const clap_host_t* host);
    // True if the host accepted the size; it then need not call set_size() back.
    bool(CLAP_ABI_CALL* request_resize)(const clap_host_t* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI_CALL* request_show)(const clap_host_t* host);
    bool(CLAP_ABI_CALL* request_hide)(const clap_host_t* host);
    // With was_destroyed the host must answer with clap_plugin_gui::destroy().
    void(CLAP_ABI_CALL* closed)(const clap_host_t* host, bool was_destroyed);
};
using clap_host_gui_t = clap_host_gui;

}  // namespace clap_abi
