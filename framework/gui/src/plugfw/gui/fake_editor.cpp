/*
 * An editor for the GUI tests: build() installs a font and style into the current ImGui context,
 * and update() draws one full-window frame with a click-counting button, a gain slider, a text
 * field and a filled rectangle, forwarding slider gestures to the ParamSetter. Each frame records
 * what it saw (scale, display size, keys, typed text, item rects, timestamps) for tests to read
 * from another thread; mutex_ guards the vectors, strings and rects, while sizes travel as packed
 * 64-bit words. build() must come before update(): update() marks the contract broken unless the
 * 18-pixel font is built and drawing. A Misbehaviour setting makes update() break ImGui's
 * Begin/End pairing or throw.
 */
#include "fake_editor.hpp"

#include <plugfw/gui/editor_keys.hpp>
#include <plugfw/gui/editor_scale.hpp>

#include <imgui.h>

#include <stdexcept>

namespace plugfw::gui::testing {

namespace {

// Width goes in the high 32 bits and height in the low, so a whole size is one 64-bit word; a
// packed 0 is read as no request, so a 0 x 0 request cannot be told from none.
std::uint64_t pack(WindowSize size) { return (std::uint64_t{size.width} << 32) | size.height; }
WindowSize unpack(std::uint64_t packed) {
    return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed & 0xffffffffu)};
}

// Installed by build() and checked in update() to tell that font from any other.
constexpr float font_size = 18.0f;
// With a 0 ... 1 range, the slider's value is passed on unchanged as the normalized value.
constexpr ParamSpec GAIN = ParamSpec::linear("gain", "Gain", 0.0f, 1.0f, 0.25f, "");

// Rect of the most recently submitted ImGui item, taken from its min and max corners.
Rect last_item() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return {min.x, min.y, max.x, max.y};
}

}  // namespace

// The editor starts at its minimum size.
FakeEditor::FakeEditor() : gain_(GAIN), size_(pack(minimum)) {}

void FakeEditor::build() {
    // A missing context is recorded rather than crashing, so a test can assert the contract held.
    if (!ImGui::GetCurrentContext()) contract_broken_ = true;
    ++builds_;
    // Tests compare this with drawn_scale_ from update() to see whether a build matched the scale
    // that drew.
    built_scale_ = editor_scale();
    // A font of its own, as real editors install: the window layer must build the atlas after this.
    ImFontConfig config;
    config.SizePixels = font_size;
    ImGui::GetIO().Fonts->AddFontDefault(&config);
    ImGui::StyleColorsDark();
}

void FakeEditor::update(ParamSetter& setter) {
    // The font build() installed is the one drawing: the atlas was built after build(), not before.
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().Fonts->IsBuilt() || ImGui::GetFontSize() != font_size)
        contract_broken_ = true;
    const ImGuiIO& io = ImGui::GetIO();
    drawn_scale_ = editor_scale();
    // The display size is truncated to whole pixels.
    display_size_ = pack({static_cast<std::uint32_t>(io.DisplaySize.x), static_cast<std::uint32_t>(io.DisplaySize.y)});
    {
        // Locked because tests read these through the accessors while the window's thread calls
        // update().
        std::lock_guard lock(mutex_);
        update_times_.push_back(std::chrono::steady_clock::now());
        for (const ImWchar c : io.InputQueueCharacters) typed_.push_back(static_cast<char32_t>(c));
        for (int key = 0; key < ImGuiKey_COUNT; ++key)
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false)) keys_pressed_.push_back(key);
    }
    if (claim_up_) claim_key(ImGuiKey_UpArrow);

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("fake editor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::SetCursorPos(ImVec2(40, 40));
    if (ImGui::Button("Count clicks", ImVec2(220, 60))) ++clicks_;
    const Rect button = last_item();

    ImGui::SetCursorPos(ImVec2(40, 140));
    ImGui::SetNextItemWidth(400);
    // Drawn from a copy, so slider_value_ and the setter change only when the slider reports a
    // change.
    float value = slider_value_;
    const bool changed = ImGui::SliderFloat("Gain", &value, 0.0f, 1.0f);
    const Rect slider = last_item();
    // Begin, set and end follow ImGui's activation order, so a click that both activates and moves
    // the slider sends begin before set in the same frame.
    if (ImGui::IsItemActivated()) setter.begin_gesture(gain_);
    if (changed) {
        slider_value_ = value;
        setter.set_normalized(gain_, value);
    }
    if (ImGui::IsItemDeactivated()) setter.end_gesture(gain_);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) ++enter_presses_;

    ImGui::SetCursorPos(ImVec2(40, 360));
    ImGui::SetNextItemWidth(200);
    ImGui::InputText("Field", field_buffer_, sizeof field_buffer_);
    const Rect field = last_item();
    // True while the field has keyboard focus, for tests of typing.
    field_typing_ = ImGui::IsItemActive();

    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(40, 220), ImVec2(440, 320), IM_COL32(230, 120, 40, 255));
    {
        // The rects and text are published together under the lock so a reader never sees half a
        // frame.
        std::lock_guard lock(mutex_);
        button_ = button;
        slider_ = slider;
        field_ = field;
        field_text_ = field_buffer_;
    }

    // MissingEnd leaves an extra window open, Throws leaves one open and skips the rest of the
    // frame, and ExtraEnd adds End calls; each tests how the window layer copes.
    switch (misbehaviour_.load()) {
        case Misbehaviour::MissingEnd:
            ImGui::Begin("left open");
            ImGui::Text("no End() follows");
            break;
        case Misbehaviour::Throws: ImGui::Begin("thrown out of"); throw std::runtime_error("fake editor failure");
        case Misbehaviour::ExtraEnd:
            ImGui::End();
            ImGui::End();  // one too many: ImGui asserts
            break;
        case Misbehaviour::Behaves: break;
    }
    ImGui::End();
    // Counts only frames that got this far; a throw leaves it unchanged.
    ++updates_;
}

WindowSize FakeEditor::size() const { return unpack(size_); }

void FakeEditor::set_size(WindowSize size) {
    size_ = pack(size);
    // Counts calls so a test can tell whether the host wrote the size at all.
    ++set_size_calls_;
}

std::optional<WindowSize> FakeEditor::take_requested_size() {
    // exchange returns each request once; a second call finds 0 and answers none.
    const std::uint64_t requested = requested_.exchange(0);
    if (requested == 0) return std::nullopt;
    return unpack(requested);
}

void FakeEditor::set_open(bool open) {
    if (!ImGui::GetCurrentContext()) contract_broken_ = true;
    open_ = open;
}

// A new request before the last was taken replaces it.
void FakeEditor::request_size(WindowSize size) { requested_ = pack(size); }

WindowSize FakeEditor::display_size() const { return unpack(display_size_); }

Rect FakeEditor::button_rect() const {
    std::lock_guard lock(mutex_);
    return button_;
}

Rect FakeEditor::slider_rect() const {
    std::lock_guard lock(mutex_);
    return slider_;
}

Rect FakeEditor::field_rect() const {
    std::lock_guard lock(mutex_);
    return field_;
}

std::string FakeEditor::field_text() const {
    std::lock_guard lock(mutex_);
    return field_text_;
}

std::vector<int> FakeEditor::keys_pressed() const {
    std::lock_guard lock(mutex_);
    return keys_pressed_;
}

std::u32string FakeEditor::typed() const {
    std::lock_guard lock(mutex_);
    return typed_;
}

std::vector<std::chrono::steady_clock::time_point> FakeEditor::update_times() const {
    std::lock_guard lock(mutex_);
    return update_times_;
}

void FakeSetter::begin_gesture(const Param& param) {
    std::lock_guard lock(mutex_);
    // Edits are appended in call order under the lock; begin and end carry a value of 0.
    edits_.push_back({Edit::Kind::Begin, param.clap_id(), 0.0f});
}

void FakeSetter::set_normalized(Param& param, float normalized) {
    std::lock_guard lock(mutex_);
    edits_.push_back({Edit::Kind::Set, param.clap_id(), normalized});
}

void FakeSetter::end_gesture(const Param& param) {
    std::lock_guard lock(mutex_);
    edits_.push_back({Edit::Kind::End, param.clap_id(), 0.0f});
}

std::vector<FakeSetter::Edit> FakeSetter::edits() const {
    std::lock_guard lock(mutex_);
    return edits_;
}

}  // namespace plugfw::gui::testing
