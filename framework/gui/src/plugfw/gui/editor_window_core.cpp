#include "editor_window_core.hpp"

#include "gl_prototypes.hpp"
#include "imgui_scope.hpp"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>

namespace plugfw::gui {

namespace {

// A host handing no setter still gets an editor that draws; its edits go nowhere.
class IgnoringSetter final : public ParamSetter {
public:
    void begin_gesture(const Param&) override {}
    void set_normalized(Param&, float) override {}
    void end_gesture(const Param&) override {}
};

IgnoringSetter ignoring_setter;

// Past this many the log would fill at frame rate with the same complaint.
constexpr int max_failures_reported = 8;

// Once the atlas is on the GPU, the window never builds it again: what it was
// built from can go. That is the CPU's images of the texture (an alpha and an
// RGBA one, five bytes a texel) and the copy of its TrueType file that ImGui
// 1.86 makes for every font it bakes, whoever owns the original. The configs
// stay, with the names editors find their fonts by.
void release_font_sources(ImFontAtlas& atlas) {
    atlas.ClearTexData();
    for (ImFontConfig& config : atlas.ConfigData) {
        if (config.FontDataOwnedByAtlas && config.FontData) {
            IM_FREE(config.FontData);
            config.FontData = nullptr;
            config.FontDataSize = 0;
        }
    }
}

}  // namespace

EditorWindowCore::EditorWindowCore(const GuiHostContext& context)
    : host_(context.host),
      host_gui_(context.host_gui),
      host_log_(context.host && context.host->get_extension
                    ? static_cast<const clap_abi::clap_host_log_t*>(
                          context.host->get_extension(context.host, clap_abi::ext_log))
                    : nullptr),
      editor_(*context.editor),
      setter_(context.setter ? *context.setter : ignoring_setter) {}

EditorWindowCore::~EditorWindowCore() = default;

void EditorWindowCore::set_scale(double scale) {
    if (!std::isfinite(scale)) return;
    scale_.factor = static_cast<float>(std::clamp(scale, min_scale, max_scale));
    factor_.store(scale_.factor);
}

bool EditorWindowCore::changes_scale(double scale) const {
    return std::isfinite(scale) && static_cast<float>(std::clamp(scale, min_scale, max_scale)) != factor_.load();
}

WindowSize EditorWindowCore::to_pixels(WindowSize logical) const {
    const float factor = factor_.load();
    const auto side = [factor](std::uint32_t v) {
        return static_cast<std::uint32_t>(std::lround(static_cast<double>(v) * factor));
    };
    return {side(logical.width), side(logical.height)};
}

WindowSize EditorWindowCore::to_logical(WindowSize pixels) const {
    // Rounded, so that a size in pixels of a logical size maps back to it at every scale.
    const float factor = factor_.load();
    const auto side = [factor](std::uint32_t v) {
        const double logical = std::round(static_cast<double>(v) / factor);
        return static_cast<std::uint32_t>(std::min(logical, static_cast<double>(max_side)));
    };
    return {side(pixels.width), side(pixels.height)};
}

WindowSize EditorWindowCore::clamp_logical(WindowSize logical) const {
    const WindowSize min = editor_.min_size();
    // The largest logical side whose pixels still fit the window system's limit.
    const auto max = static_cast<std::uint32_t>(std::floor(static_cast<double>(max_side) / factor_.load()));
    return {std::max(min.width, std::min(logical.width, max)), std::max(min.height, std::min(logical.height, max))};
}

WindowSize EditorWindowCore::adjust(WindowSize proposed) const {
    return to_pixels(clamp_logical(to_logical(proposed)));
}

WindowSize EditorWindowCore::reported_size() const {
    {
        std::lock_guard lock(size_mutex_);
        if (pending_size_) return *pending_size_;
    }
    return to_pixels(clamp_logical(editor_.size()));
}

void EditorWindowCore::expect_size(WindowSize size) {
    std::lock_guard lock(size_mutex_);
    pending_size_ = size;
}

void EditorWindowCore::settle(WindowSize size) {
    std::lock_guard lock(size_mutex_);
    if (pending_size_ == size) pending_size_.reset();
}

void EditorWindowCore::log(clap_abi::clap_log_severity severity, const char* message) const {
    if (host_log_ && host_log_->log) {
        host_log_->log(host_, severity, message);
    } else {
        std::fprintf(stderr, "plugfw gui: %s\n", message);
    }
}

void EditorWindowCore::set_size_now(WindowSize size) {
    editor_.set_size(to_logical(size));
    settle(size);
}

bool EditorWindowCore::open(const char* glsl_version) {
    if (context_) return true;
    ImGuiScope scope(nullptr);
    ImGuiContext* context = ImGui::CreateContext();
    scope.make_current(context);

    ImGuiIO& io = ImGui::GetIO();
    // Several instances share the host's working directory, which may not even be writable.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendPlatformName = "plugfw_gui";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    set_editor_scale(io, scale_);
    set_editor_keys(io, keys_);
    // A drag starts after the same hand movement at every scale.
    io.MouseDragThreshold *= scale_.factor;
    InputQueue::install_key_map(io);

    bool renderer = false;
    bool ok = false;
    try {
        editor_.build();
        renderer = ImGui_ImplOpenGL3_Init(glsl_version);
        ok = renderer && upload_fonts();
    } catch (const std::exception& e) {
        log(clap_abi::log_error, (std::string("editor build failed: ") + e.what()).c_str());
    } catch (...) {
        log(clap_abi::log_error, "editor build failed");
    }
    if (!ok) {
        if (renderer) ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(context);
        return false;
    }
    context_ = context;
    return true;
}

bool EditorWindowCore::upload_fonts() {
    // The backend would build the atlas lazily in its first new-frame; doing it
    // here, right after the editor installed its fonts, lets a failed build be
    // caught before ImGui::NewFrame asserts on an atlas that isn't there.
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    if (io.Fonts->IsBuilt() && io.Fonts->Fonts[0]->IsLoaded()) {
        release_font_sources(*io.Fonts);
        return true;
    }

    log(clap_abi::log_warning, "the editor's fonts did not build; drawing with ImGui's default font");
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts->Clear();
    io.Fonts->AddFontDefault();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    release_font_sources(*io.Fonts);
    return io.Fonts->IsBuilt();
}

void EditorWindowCore::close() {
    if (!context_) return;
    ImGuiScope scope(context_);
    if (visible_) {
        visible_ = false;
        editor_.set_open(false);
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context_);
    context_ = nullptr;
}

void EditorWindowCore::set_visible(bool visible) {
    if (!context_ || visible == visible_) return;
    ImGuiScope scope(context_);
    visible_ = visible;
    // A window hidden mid-drag never sees the release.
    if (!visible) input_.release_all(ImGui::GetIO());
    editor_.set_open(visible);
}

FrameResult EditorWindowCore::frame(const FrameInput& input) {
    FrameResult result;
    if (!context_) return result;
    ImGuiScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();

    const auto width = static_cast<int>(std::clamp<std::uint32_t>(input.size.width, 1, max_side));
    const auto height = static_cast<int>(std::clamp<std::uint32_t>(input.size.height, 1, max_side));
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // NewFrame asserts on a DeltaTime that is not positive.
    io.DeltaTime = std::clamp(input.delta_seconds, 1e-4f, 0.5f);
    result.input_pending = input_.apply(io);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    keys_.claimed = 0;
    try {
        editor_.update(setter_);
    } catch (const std::exception& e) {
        report_editor_failure(e.what());
    } catch (...) {
        report_editor_failure("unknown exception");
    }
    try {
        if (auto requested = editor_.take_requested_size()) requested_size_ = *requested;
    } catch (...) {
        report_editor_failure("take_requested_size threw");
    }
    // An exception, or an editor's missing End()/Pop*(), leaves ImGui's stacks
    // unbalanced, on which EndFrame asserts. Close what is left open instead.
    ImGui::ErrorCheckEndFrameRecover(&EditorWindowCore::log_recovery, this);
    ImGui::Render();

    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    result.cursor = io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor();
    // What this frame's widgets asked for, which ImGui's io shows only from the next frame
    // on: the keys a click into a field is about to bring must already find the window taking them.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    result.wants_text_input = g.WantTextInputNextFrame > 0;
    result.keys.all = result.wants_text_input || g.WantCaptureKeyboardNextFrame > 0;
    result.keys.named = keys_.claimed;
    return result;
}

void EditorWindowCore::apply_size(WindowSize size, NativeSurface& surface) {
    surface.resize_surface(size);
    const WindowSize logical = to_logical(size);
    if (context_) {
        ImGuiScope scope(context_);
        editor_.set_size(logical);
    } else {
        editor_.set_size(logical);
    }
    settle(size);
}

void EditorWindowCore::negotiate_size(NativeSurface& surface) {
    if (!requested_size_) return;
    const WindowSize wanted = to_pixels(clamp_logical(*requested_size_));
    requested_size_.reset();
    if (wanted == reported_size()) return;

    // While the host decides, it may ask get_size() from its main thread and
    // must hear the size it is deciding on.
    expect_size(wanted);
    const bool accepted =
        host_gui_ && host_gui_->request_resize && host_gui_->request_resize(host_, wanted.width, wanted.height);
    if (accepted) {
        apply_size(wanted, surface);
    } else {
        settle(wanted);
    }
}

void EditorWindowCore::take_scaled_size(NativeSurface& surface) {
    const WindowSize size = to_pixels(clamp_logical(editor_.size()));
    surface.resize_surface(size);
    settle(size);
    // Whatever the host answers, the window keeps the editor's logical size: a host that
    // refuses clips it, as it would any other size it did not agree to.
    ask_host_for_size();
}

void EditorWindowCore::ask_host_for_size() const {
    const WindowSize size = reported_size();
    if (host_gui_ && host_gui_->request_resize) host_gui_->request_resize(host_, size.width, size.height);
}

void EditorWindowCore::report_editor_failure(const char* what) {
    if (failures_reported_ >= max_failures_reported) return;
    ++failures_reported_;
    log(clap_abi::log_error, (std::string("editor frame failed: ") + what).c_str());
}

void EditorWindowCore::log_recovery(void* self, const char* format, ...) {
    auto& core = *static_cast<EditorWindowCore*>(self);
    if (core.failures_reported_ >= max_failures_reported) return;
    ++core.failures_reported_;
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    core.log(clap_abi::log_warning, (std::string("editor frame left ImGui unbalanced: ") + message).c_str());
}

}  // namespace plugfw::gui
