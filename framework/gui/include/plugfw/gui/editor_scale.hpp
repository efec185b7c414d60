#pragma once
// The scale an editor window opens at, as the window layer hands it to the
// editor: through the window's ImGui context, in which the window layer is the
// platform backend.
//
// At scale s the window is the editor's logical size times s in the window
// system's pixels, and ImGui's display size, item positions and pointer are in
// those pixels. The editor bakes its fonts at their sizes times s and draws
// every length times s; the sizes it reports and asks for (Editor::size,
// Editor::take_requested_size) stay logical, so a project saved on a dense
// screen opens at the same size on any other. The scale is chosen before the
// window opens and holds until it closes: the editor reads it in build() and
// in every update().
//
// Header-only, for editors and their headless tests without the window layer.

#include <imgui.h>

namespace plugfw::gui {

struct EditorScale {
    float factor = 1.0f;
};

// The window layer (or a test standing in for it), on a fresh context before the
// editor's build(). `scale` outlives the context.
inline void set_editor_scale(ImGuiIO& io, EditorScale& scale) { io.BackendPlatformUserData = &scale; }

// The current context's scale: 1 where no window layer set one.
inline float editor_scale() {
    const auto* scale = static_cast<const EditorScale*>(ImGui::GetIO().BackendPlatformUserData);
    return scale != nullptr ? scale->factor : 1.0f;
}

}  // namespace plugfw::gui
