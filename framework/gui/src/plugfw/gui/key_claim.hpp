#pragma once
// The keys an editor window takes from its window system until its next frame, as the
// frame leaves them (editor_keys.hpp says how an editor makes them its own); every other
// key goes on to the host's window.

#include <cstdint>

namespace plugfw::gui {

struct KeyClaim {
    bool all = false;         // a text field is being typed into, or the editor took the keyboard
    std::uint32_t named = 0;  // bit k: ImGuiKey k, claimed by the editor

    bool any() const { return all || named != 0; }
    // `imgui_key`: the ImGuiKey a key stands for, or -1 for one ImGui has no name for.
    bool takes(int imgui_key) const {
        return all || (imgui_key >= 0 && imgui_key < 32 && ((named >> static_cast<unsigned>(imgui_key)) & 1u) != 0);
    }
    friend bool operator==(const KeyClaim&, const KeyClaim&) = default;
};

}  // namespace plugfw::gui
