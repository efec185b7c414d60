#pragma once
// A stand-in for a plug-in's editor that records what the window layer does to
// it, and a ParamSetter that records the edits. The test thread reads the
// records while the GUI thread writes them.

#include <plugfw/editor.hpp>
#include <plugfw/param.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plugfw::gui::testing {

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int center_x() const { return static_cast<int>((x0 + x1) / 2); }
    int center_y() const { return static_cast<int>((y0 + y1) / 2); }
};

class FakeEditor final : public Editor {
public:
    // Ways to break ImGui's rules in update(), each a real editor bug.
    enum class Misbehaviour { Behaves, MissingEnd, Throws, ExtraEnd };

    static constexpr WindowSize minimum{900, 676};

    FakeEditor();

    void build() override;
    void update(ParamSetter& setter) override;
    WindowSize size() const override;
    void set_size(WindowSize size) override;
    WindowSize min_size() const override { return minimum; }
    std::optional<WindowSize> take_requested_size() override;
    void set_open(bool open) override;

    // Test side.
    void request_size(WindowSize size);
    void misbehave(Misbehaviour misbehaviour) { misbehaviour_ = misbehaviour; }
    // Claims the up arrow each frame, as a control with the keyboard focus does.
    void claim_up_arrow(bool claim) { claim_up_ = claim; }

    int builds() const { return builds_; }
    int updates() const { return updates_; }
    int clicks() const { return clicks_; }
    int enter_presses() const { return enter_presses_; }
    bool is_open() const { return open_; }
    int set_size_calls() const { return set_size_calls_; }
    // Every build and update ran with an ImGui context current and fonts ready.
    bool contract_kept() const { return !contract_broken_; }
    WindowSize display_size() const;
    // The scale its context carried (editor_scale.hpp) in the last build, and in the last update.
    float built_scale() const { return built_scale_; }
    float drawn_scale() const { return drawn_scale_; }
    Rect button_rect() const;
    Rect slider_rect() const;
    float slider_value() const { return slider_value_; }
    // A text field: a click puts it into typing, Enter ends that.
    Rect field_rect() const;
    bool field_typing() const { return field_typing_; }
    std::string field_text() const;
    std::u32string typed() const;
    // The ImGui named keys the editor saw go down, in order.
    std::vector<int> keys_pressed() const;
    // Steady-clock times of the updates, in order.
    std::vector<std::chrono::steady_clock::time_point> update_times() const;
    Param& gain() { return gain_; }

private:
    Param gain_;
    std::atomic<Misbehaviour> misbehaviour_{Misbehaviour::Behaves};
    std::atomic<std::uint64_t> size_;
    std::atomic<std::uint64_t> requested_{0};
    std::atomic<int> builds_{0};
    std::atomic<int> updates_{0};
    std::atomic<int> clicks_{0};
    std::atomic<int> enter_presses_{0};
    std::atomic<int> set_size_calls_{0};
    std::atomic<bool> open_{false};
    std::atomic<bool> contract_broken_{false};
    std::atomic<std::uint64_t> display_size_{0};
    std::atomic<float> built_scale_{0.0f};
    std::atomic<float> drawn_scale_{0.0f};
    std::atomic<float> slider_value_{0.25f};
    std::atomic<bool> claim_up_{false};
    std::atomic<bool> field_typing_{false};

    mutable std::mutex mutex_;
    Rect button_{};
    Rect slider_{};
    Rect field_{};
    char field_buffer_[64] = {};
    std::string field_text_;
    std::u32string typed_;
    std::vector<int> keys_pressed_;
    std::vector<std::chrono::steady_clock::time_point> update_times_;
};

class FakeSetter final : public ParamSetter {
public:
    struct Edit {
        enum class Kind { Begin, Set, End } kind;
        std::uint32_t param_id;
        float normalized;
    };
    void begin_gesture(const Param& param) override;
    void set_normalized(Param& param, float normalized) override;
    void end_gesture(const Param& param) override;
    std::vector<Edit> edits() const;

private:
    mutable std::mutex mutex_;
    std::vector<Edit> edits_;
};

}  // namespace plugfw::gui::testing
