#pragma once
// The platform-neutral half of one editor window: its ImGui context, its
// frames, its input, and the size the host and the editor agree on.
//
// Threads: the size bookkeeping may be called from any thread; everything that
// touches ImGui or OpenGL runs on the window's GUI thread with the window
// system's GL context current there, and each such call makes the window's
// ImGui context current under the process-wide ImGui lock (see ImGuiScope).

#include "input_queue.hpp"
#include "native_window.hpp"

#include <clapfw/editor.hpp>
#include <clapfw/gui_host.hpp>

#include <clap_abi/clap.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

struct ImGuiContext;

namespace clapfw::gui {

struct FrameInput {
    WindowSize size;  // the window's current size in pixels
    float delta_seconds = 0.0f;
};

struct FrameResult {
    int cursor = 0;  // ImGuiMouseCursor the frame asks for
    bool wants_text_input = false;
    bool input_pending = false;  // input left for the next frame: draw it soon
};

class EditorWindowCore {
public:
    // X11 sizes are 16-bit, and GL drivers commonly cap framebuffers at 16384.
    static constexpr std::uint32_t max_side = 16384;
    // A shown window draws at least this often without input (meters, the
    // editor's own animations), and as often as this while input comes in.
    static constexpr std::chrono::milliseconds idle_frame_period{25};
    static constexpr std::chrono::milliseconds busy_frame_period{12};

    explicit EditorWindowCore(const GuiHostContext& context);
    ~EditorWindowCore();
    EditorWindowCore(const EditorWindowCore&) = delete;
    EditorWindowCore& operator=(const EditorWindowCore&) = delete;

    // Any thread.
    WindowSize adjust(WindowSize proposed) const;
    // The size on its way to the window while one is, else the editor's own.
    WindowSize reported_size() const;
    // Announces a size on its way to the window: reported until it arrives.
    void expect_size(WindowSize size);
    void log(clap_abi::clap_log_severity severity, const char* message) const;

    // Main thread, while no GUI thread runs: the editor takes `size` at once.
    void set_size_now(WindowSize size);

    // GUI thread, GL context current. Creates the ImGui context, lets the
    // editor build its fonts and style, and uploads the font atlas.
    bool open(const char* glsl_version);
    void close();
    bool is_open() const { return context_ != nullptr; }
    void set_visible(bool visible);
    bool visible() const { return visible_; }
    void push_input(const InputEvent& event) { input_.push(event); }
    bool input_pending() const { return !input_.empty(); }
    FrameResult frame(const FrameInput& input);
    // A size the host decided: the window and the editor take it.
    void apply_size(WindowSize size, NativeSurface& surface);
    // Forwards the size the editor asked for in the last frame to the host.
    void negotiate_size(NativeSurface& surface);

private:
    static void log_recovery(void* self, const char* format, ...);
    bool upload_fonts();
    void settle(WindowSize size);
    void report_editor_failure(const char* what);

    const clap_abi::clap_host_t* host_;
    const clap_abi::clap_host_gui_t* host_gui_;
    const clap_abi::clap_host_log_t* host_log_;
    Editor& editor_;
    ParamSetter& setter_;

    mutable std::mutex size_mutex_;
    std::optional<WindowSize> pending_size_;

    // GUI thread.
    ImGuiContext* context_ = nullptr;
    InputQueue input_;
    bool visible_ = false;
    std::optional<WindowSize> requested_size_;
    int failures_reported_ = 0;
};

}  // namespace clapfw::gui
