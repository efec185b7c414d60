#pragma once
// The platform-neutral half of one editor window: its ImGui context, its
// frames, its input, its scale, and the size the host and the editor agree on.
//
// Sizes. The editor's size is logical (what a project saves); the host, the
// window system and ImGui see the window's pixels: the logical size times the
// scale, rounded. The scale is chosen while no window is open (the host's
// set_scale, else the density of the host's window or of the screen, else 1);
// the editor reads it from its ImGui context (editor_scale.hpp). It holds for
// the whole opening, unless the host set none and the window moves to a screen
// of another density: the GUI thread then opens the editor again at that one.
//
// Threads: the size bookkeeping may be called from any thread; everything that
// touches ImGui or OpenGL runs on the window's GUI thread with the window
// system's GL context current there, and each such call makes the window's
// ImGui context current under the process-wide ImGui lock (see ImGuiScope).

#include <plugfw/gui/editor_keys.hpp>
#include <plugfw/gui/editor_scale.hpp>
#include "input_queue.hpp"
#include "key_claim.hpp"
#include "native_window.hpp"

#include <plugfw/editor.hpp>
#include <plugfw/gui_host.hpp>

#include <clap_abi/clap.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

struct ImGuiContext;

namespace plugfw::gui {

struct FrameInput {
    WindowSize size;  // the window's current size in the window system's pixels
    float delta_seconds = 0.0f;
};

struct FrameResult {
    int cursor = 0;  // ImGuiMouseCursor the frame asks for
    bool wants_text_input = false;
    KeyClaim keys;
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
    // Scales outside these are taken as the nearer end: below 1 the smallest
    // text would be unreadable, above 4 the minimum size outgrows any screen.
    static constexpr double min_scale = 1.0;
    static constexpr double max_scale = 4.0;

    explicit EditorWindowCore(const GuiHostContext& context);
    ~EditorWindowCore();
    EditorWindowCore(const EditorWindowCore&) = delete;
    EditorWindowCore& operator=(const EditorWindowCore&) = delete;

    // Main thread while no GUI thread runs, or the GUI thread while the editor is
    // closed: the scale of the next opening, within min_scale ... max_scale.
    void set_scale(double scale);
    // Main thread, while no GUI thread runs: whether the opening follows the density
    // of the screen its window is on (the host set no scale).
    void follow_screen(bool follow) { follows_screen_ = follow; }
    bool follows_screen() const { return follows_screen_.load(); }
    // Whether `scale` (before clamping) would change the current one.
    bool changes_scale(double scale) const;

    // Any thread; sizes in the window system's pixels.
    float scale() const { return factor_.load(); }
    // The nearest size the editor can take: at least its minimum, at most max_side.
    WindowSize adjust(WindowSize proposed) const;
    // The size on its way to the window while one is, else the editor's own.
    WindowSize reported_size() const;
    // Announces a size on its way to the window: reported until it arrives.
    void expect_size(WindowSize size);
    void log(clap_abi::clap_log_severity severity, const char* message) const;

    // Main thread, while no GUI thread runs: the editor takes `size` (adjusted) at once.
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
    // A size the host decided (adjusted): the window and the editor take it.
    void apply_size(WindowSize size, NativeSurface& surface);
    // Forwards the size the editor asked for in the last frame to the host.
    void negotiate_size(NativeSurface& surface);
    // After the scale changed under an open window: the window takes the pixels of the
    // editor's logical size at the new scale, and the host is asked for them.
    void take_scaled_size(NativeSurface& surface);

    // Main thread: asks the host for the window's size at the scale chosen (see set_scale).
    void ask_host_for_size() const;

private:
    static void log_recovery(void* self, const char* format, ...);
    bool upload_fonts();
    WindowSize to_pixels(WindowSize logical) const;
    WindowSize to_logical(WindowSize pixels) const;
    WindowSize clamp_logical(WindowSize logical) const;
    void settle(WindowSize size);
    void report_editor_failure(const char* what);

    const clap_abi::clap_host_t* host_;
    const clap_abi::clap_host_gui_t* host_gui_;
    const clap_abi::clap_host_log_t* host_log_;
    Editor& editor_;
    ParamSetter& setter_;
    // What the editor reads, on the GUI thread; written while the editor is closed.
    EditorScale scale_;
    // The same, for the sizes any thread computes.
    std::atomic<float> factor_{1.0f};
    std::atomic<bool> follows_screen_{false};
    // GUI thread, inside frames: what the editor claims in the frame being built.
    EditorKeys keys_;

    mutable std::mutex size_mutex_;
    std::optional<WindowSize> pending_size_;

    // GUI thread.
    ImGuiContext* context_ = nullptr;
    InputQueue input_;
    bool visible_ = false;
    std::optional<WindowSize> requested_size_;  // logical
    int failures_reported_ = 0;
};

}  // namespace plugfw::gui
