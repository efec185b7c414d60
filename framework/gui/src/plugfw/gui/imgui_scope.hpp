#pragma once
// Dear ImGui keeps its current context in one process-wide pointer (GImGui in
// Debian's prebuilt library, not thread-local), and every editor window runs on
// its own GUI thread. So all ImGui use in this process goes through one lock,
// with the window's context made current inside it and cleared on the way out:
// no thread ever finds another window's context current.
//
// Editor::build, update, set_open, set_size and take_requested_size are called
// inside such a scope; an editor must not use ImGui from anywhere else (that
// includes destroying ImGui containers such as ImVector, which count their
// allocations in the current context).

#include "fault_containment.hpp"

#include <mutex>

struct ImGuiContext;

namespace plugfw::gui {

class ImGuiScope {
public:
    // Locks and makes `context` current (null: none, as for creating one).
    explicit ImGuiScope(ImGuiContext* context);
    ~ImGuiScope();
    ImGuiScope(const ImGuiScope&) = delete;
    ImGuiScope& operator=(const ImGuiScope&) = delete;

    void make_current(ImGuiContext* context);

private:
    static void release(void* self) noexcept;

    std::unique_lock<std::mutex> lock_;
    HeldResource held_;
};

}  // namespace plugfw::gui
