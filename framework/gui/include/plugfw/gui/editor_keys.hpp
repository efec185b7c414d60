#pragma once
// Which keys an editor uses, as the window layer learns it from the editor: through the
// window's ImGui context, frame by frame.
//
// A key the editor does not use belongs to the host: Space plays, Ctrl+S saves, whether
// the pointer is over the host's own widgets or over the plug-in. So the window takes a
// key only while the editor has a use for it:
// - every key while a text field is being typed into (ImGui's io.WantTextInput), or while
//   the editor asks ImGui for the keyboard (ImGui::CaptureKeyboardFromApp, as a popup that
//   closes on Escape does);
// - otherwise only the keys the editor claims in the frame, with claim_key() (the arrows
//   that step a focused control); a claim holds for the frame it is made in and the next.
// Everything else reaches the host's window.
//
// Header-only, for editors and their headless tests without the window layer.

#include <imgui.h>

#include <cstdint>

namespace plugfw::gui {

struct EditorKeys {
    // Bit k: ImGuiKey k, claimed in the frame being built.
    std::uint32_t claimed = 0;
};
static_assert(ImGuiKey_COUNT <= 32, "a claim is one bit per ImGui named key");

// The window layer (or a test standing in for it), on a fresh context. `keys` outlives the context.
inline void set_editor_keys(ImGuiIO& io, EditorKeys& keys) { io.UserData = &keys; }

// Inside the editor's update: `key` (an ImGuiKey_ named key) is the editor's in this frame.
// Without a window layer it does nothing.
inline void claim_key(ImGuiKey key) {
    if (auto* keys = static_cast<EditorKeys*>(ImGui::GetIO().UserData))
        keys->claimed |= std::uint32_t{1} << static_cast<unsigned>(key);
}

}  // namespace plugfw::gui
