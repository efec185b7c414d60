#pragma once
// How the editor's changes reach the host. Each frame the widgets change a
// copy of the settings; comparing it with the frame's starting point gives
// the parameter gestures to send. A drag keeps its gesture open while the
// pointer is held, so the host sees one undo step however many frames it lasts.

#include <tarvo/ui/editor_ui_state.hpp>

#include <tarvo/core/settings.hpp>
#include <tarvo/model/tarvo_params.hpp>

#include <plugfw/editor.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvo {

enum class EditKind : std::uint8_t { Begin, Set, End };

struct Edit {
    EditKind kind;
    ParamField field;
    float plain = 0.0f;  // for Set: the parameter's plain value (an index for choices)
    friend bool operator==(const Edit&, const Edit&) = default;
};

// At most three edits for each parameter.
class EditList {
public:
    static constexpr std::size_t capacity = PARAM_COUNT * 3;

    void push(const Edit& edit) noexcept {
        if (size_ < capacity) edits_[size_++] = edit;
    }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const Edit& operator[](std::size_t i) const noexcept { return edits_[i]; }
    const Edit* begin() const noexcept { return edits_.data(); }
    const Edit* end() const noexcept { return edits_.data() + size_; }

private:
    std::array<Edit, capacity> edits_{};
    std::size_t size_ = 0;
};

// The edits that turn `current` into `edited`, in ParamField's order, updating
// `gesture_open` (indexed by the float fields, which come first).
EditList diff_settings(const Settings& current, const Settings& edited, bool pointer_down,
                       std::array<bool, FLOAT_FIELD_COUNT>& gesture_open) noexcept;

// Sends each edit through the setter; values go as the parameter's own normalization.
void send_edits(const EditList& edits, TarvoParams& params, plugfw::ParamSetter& setter);

}  // namespace tarvo
