#include "gui_thread_window.hpp"

#include "gl_prototypes.hpp"

#include <imgui.h>

#include <utility>

namespace plugfw::gui {

namespace {

using std::chrono::milliseconds;

// GL context creation on a software rasteriser under load can take a while.
constexpr milliseconds setup_timeout{10000};
constexpr milliseconds call_timeout{3000};
// How often the host's thread looks up from waiting for the GUI thread, to
// answer what that thread needs from it meanwhile.
constexpr milliseconds answer_period{10};

// The ImGui renderer needs OpenGL 3.0 (vertex arrays, glGetStringi). Some
// drivers offer 3.x only as a core profile, others no profiles at all; a
// system's default context may still be 3.0 or later.
constexpr std::optional<GlVersion> gl_preference[] = {GlVersion{3, 3, true}, GlVersion{3, 0, false}, std::nullopt};

}  // namespace

GuiThreadWindow::GuiThreadWindow(EditorWindowCore& core, std::unique_ptr<PlatformWindow> platform)
    : core_(core), platform_(std::move(platform)), cursor_(ImGuiMouseCursor_Arrow) {
    platform_->report_to(*this);
}

GuiThreadWindow::~GuiThreadWindow() {
    stop_thread();
    if (abandoned_) platform_->abandon(status_ && status_->faulted());
}

bool GuiThreadWindow::attach(const clap_abi::clap_window_t& parent) {
    if (abandoned_ || !platform_->names_a_window(parent)) return false;
    if (attached_) {
        return mailbox_->call([this, parent] { return platform_->usable() && platform_->reparent(parent); }, *status_,
                              call_timeout, [this] { platform_->answer_host_messages(); });
    }

    status_ = std::make_shared<GuiThreadStatus>();
    mailbox_ = std::make_unique<Mailbox>([this] { platform_->wake(); });
    stop_ = false;
    std::promise<bool> ready;
    std::future<bool> opened = ready.get_future();
    thread_ = std::thread(&GuiThreadWindow::thread_main, this, parent, std::move(ready), status_);
    if (wait_ready(opened)) {
        attached_ = true;
        return true;
    }
    stop_thread();
    return false;
}

bool GuiThreadWindow::wait_ready(std::future<bool>& ready) {
    const auto deadline = Clock::now() + setup_timeout;
    while (ready.wait_for(answer_period) != std::future_status::ready) {
        if (status_->faulted() || Clock::now() >= deadline) return false;
        platform_->answer_host_messages();
    }
    return ready.get();
}

void GuiThreadWindow::stop_thread() {
    if (!thread_.joinable()) return;
    stop_ = true;
    platform_->wake();
    // A thread that is still running, however slowly (an OpenGL context made on a software
    // rasteriser, a machine under load, valgrind), still uses this object and the editor: it
    // is waited for, never left behind, or it would run on in freed memory and corrupt the
    // host's heap. Only a thread that faulted has parked for good and touches nothing more.
    auto outcome = status_->wait(answer_period);
    while (outcome == GuiThreadStatus::Outcome::TimedOut) {
        platform_->answer_host_messages();
        outcome = status_->wait(answer_period);
    }
    if (outcome == GuiThreadStatus::Outcome::Finished) {
        thread_.join();
    } else {
        thread_.detach();
        abandoned_ = true;
    }
    mailbox_->close();
    attached_ = false;
}

void GuiThreadWindow::set_visible(bool visible) {
    if (attached_) mailbox_->post([this, visible] { show(visible); });
}

void GuiThreadWindow::resize(WindowSize size) {
    if (attached_) mailbox_->post([this, size] { core_.apply_size(size, *this); });
}

void GuiThreadWindow::thread_main(clap_abi::clap_window_t parent, std::promise<bool> ready,
                                  std::shared_ptr<GuiThreadStatus> status) {
    GuiThreadMark mark(status);
    // Named for whoever reads a host's thread list or a crash report.
    platform_->name_thread("plugfw-editor");
    bool ok = false;
    try {
        ok = setup(parent);
    } catch (...) {
        ok = false;
    }
    ready.set_value(ok);
    if (ok) {
        try {
            run_loop();
        } catch (...) {
            core_.log(clap_abi::log_error, "the editor window's thread stopped on an exception");
        }
    }
    teardown();
    status->finish();
}

bool GuiThreadWindow::setup(const clap_abi::clap_window_t& parent) {
    size_ = core_.reported_size();
    if (!platform_->create(parent, size_) || !create_gl_context()) return false;
    bool opened = false;
    platform_->guarded([&] { opened = core_.open(glsl_version()); });
    if (!opened) {
        core_.log(clap_abi::log_error, "the editor could not be opened in its window");
        return false;
    }
    return true;
}

bool GuiThreadWindow::create_gl_context() {
    bool created = false;
    for (const std::optional<GlVersion>& version : gl_preference) {
        if (platform_->create_gl_context(version)) {
            core_profile_ = version && version->core_profile;
            created = true;
            break;
        }
    }
    if (!created) {
        core_.log(clap_abi::log_warning, "no OpenGL context could be created; the editor window is unavailable");
        return false;
    }
    if (!platform_->prepare_gl()) return false;
    // Contexts older than 3.0 leave GL_MAJOR_VERSION unanswered.
    GLint gl_major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &gl_major);
    if (gl_major < 3) {
        core_.log(clap_abi::log_warning, "OpenGL 3.0 or later is needed for the editor window");
        return false;
    }
    return true;
}

void GuiThreadWindow::teardown() {
    if (core_.is_open()) platform_->guarded([this] { core_.close(); });
    platform_->destroy();
}

void GuiThreadWindow::run_loop() {
    last_frame_ = Clock::now() - EditorWindowCore::idle_frame_period;
    while (!stop_.load()) {
        mailbox_->run_pending();
        if (stop_.load()) break;
        platform_->pump();
        if (new_density_) follow_density();

        std::optional<milliseconds> timeout;  // none while hidden: only input and requests wake the thread
        if (core_.visible() && platform_->usable()) {
            const auto now = Clock::now();
            const auto period = redraw_ || core_.input_pending() ? EditorWindowCore::busy_frame_period
                                                                 : EditorWindowCore::idle_frame_period;
            const auto since = now - last_frame_;
            if (since >= period) {
                draw_frame(now);
                continue;
            }
            timeout = std::chrono::ceil<milliseconds>(period - since);
        }
        platform_->wait(timeout);
    }
}

void GuiThreadWindow::draw_frame(Clock::time_point now) {
    const float delta = std::chrono::duration<float>(now - last_frame_).count();
    last_frame_ = now;
    redraw_ = false;
    platform_->guarded([&] {
        const FrameResult result = core_.frame({size_, delta});
        platform_->swap();
        follow_frame(result);
    });
    core_.negotiate_size(*this);
}

void GuiThreadWindow::follow_frame(const FrameResult& result) {
    int cursor = result.cursor;
    if (cursor < ImGuiMouseCursor_None || cursor >= ImGuiMouseCursor_COUNT) cursor = ImGuiMouseCursor_Arrow;
    if (cursor != cursor_) {
        cursor_ = cursor;
        platform_->set_cursor(cursor);
    }
    // A text field being edited takes the keyboard for as long as the edit lasts.
    if (result.wants_text_input != text_focus_) {
        text_focus_ = result.wants_text_input;
        platform_->set_text_focus(text_focus_);
    }
    if (result.keys != keys_) {
        keys_ = result.keys;
        platform_->claim_keys(keys_);
    }
}

void GuiThreadWindow::show(bool visible) {
    if (platform_->usable()) platform_->show(visible);
    core_.set_visible(visible);
    redraw_ = true;
}

void GuiThreadWindow::resize_surface(WindowSize size) {
    size_ = size;
    redraw_ = true;
    if (platform_->usable()) platform_->resize(size);
}

void GuiThreadWindow::input(const InputEvent& event) { core_.push_input(event); }

void GuiThreadWindow::modifiers(Modifiers mods) {
    if (mods == mods_) return;
    mods_ = mods;
    core_.push_input(InputEvent::modifiers(mods));
}

void GuiThreadWindow::resized(WindowSize size) {
    size_ = size;
    redraw_ = true;
}

void GuiThreadWindow::exposed() { redraw_ = true; }

void GuiThreadWindow::density_changed(double scale) {
    // Followed from the loop, not from inside the window system's event handling.
    if (core_.follows_screen()) new_density_ = scale;
}

void GuiThreadWindow::follow_density() {
    const double scale = *std::exchange(new_density_, std::nullopt);
    if (!core_.changes_scale(scale) || !platform_->usable()) return;
    // The editor's fonts are baked for one scale: it closes and opens again at the new one,
    // as it would for a host that reopened it there.
    const bool visible = core_.visible();
    bool opened = false;
    platform_->guarded([&] {
        core_.close();
        core_.set_scale(scale);
        opened = core_.open(glsl_version());
        if (opened) core_.set_visible(visible);
    });
    if (!opened) {
        // The window stays, empty, until the host closes it.
        core_.log(clap_abi::log_error, "the editor could not be opened again at the screen's new density");
        return;
    }
    core_.take_scaled_size(*this);
    redraw_ = true;
}

const char* GuiThreadWindow::glsl_version() const {
    // GLSL 1.30 runs on every 3.0+ compatibility context; a core profile wants its own version.
    return core_profile_ ? "#version 330 core" : "#version 130";
}

}  // namespace plugfw::gui
