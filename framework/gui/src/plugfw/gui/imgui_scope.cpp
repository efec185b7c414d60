/*
 * Serialises all ImGui use behind one static mutex: a scope locks it, registers as a held
 * resource, then sets the context.
 */
#include "imgui_scope.hpp"

#include <imgui.h>

namespace plugfw::gui {

namespace {

std::mutex& imgui_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

ImGuiScope::ImGuiScope(ImGuiContext* context) : lock_(imgui_mutex()), held_(&ImGuiScope::release, this) {
    ImGui::SetCurrentContext(context);
}

ImGuiScope::~ImGuiScope() {
    // Skipped when release() already cleared the context and unlocked during a contained failure.
    if (lock_.owns_lock()) ImGui::SetCurrentContext(nullptr);
}

void ImGuiScope::make_current(ImGuiContext* context) { ImGui::SetCurrentContext(context); }

void ImGuiScope::release(void* self) noexcept {
    auto& scope = *static_cast<ImGuiScope*>(self);
    ImGui::SetCurrentContext(nullptr);
    scope.lock_.unlock();
}

}  // namespace plugfw::gui
