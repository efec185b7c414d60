/*
 * Turns one frame's edits into host parameter gestures: diff_settings compares the frame's
 * starting settings with the widgets' copy and lists Begin, Set and End edits, and send_edits
 * replays that list through the setter. gesture_open carries open float drags from one call to the
 * next.
 */
#include "edit_protocol.hpp"

#include <cmath>

namespace tarvo {
namespace {

// Non-float parameters change in one step, so their gesture opens and closes in the same frame.
void complete_gesture(EditList& edits, ParamField field, float plain) noexcept {
    edits.push({EditKind::Begin, field});
    edits.push({EditKind::Set, field, plain});
    edits.push({EditKind::End, field});
}

}  // namespace

EditList diff_settings(const Settings& current, const Settings& edited, bool pointer_down,
                       std::array<bool, FLOAT_FIELD_COUNT>& gesture_open) noexcept {
    EditList edits;
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) {
        const auto field = static_cast<ParamField>(i);
        const ParamInfo& param = param_info(field);
        const float before = param.load(current);
        const float after = param.load(edited);
        const bool changed = before != after || std::isnan(before) || std::isnan(after);
        if (param.kind != plugfw::ParamKind::Float) {
            if (changed) complete_gesture(edits, field, after);
            continue;
        }
        // Float fields come first, so i is within gesture_open here.
        bool& open = gesture_open[i];
        // Example: frame 1 held and changed gives Begin, Set; frame 2 held and unchanged gives
        // nothing; frame 3 released and unchanged gives End.
        if (pointer_down) {
            if (!changed) continue;
            if (!open) edits.push({EditKind::Begin, field});
            open = true;
            edits.push({EditKind::Set, field, after});
        } else if (changed) {
            if (!open) edits.push({EditKind::Begin, field});
            edits.push({EditKind::Set, field, after});
            edits.push({EditKind::End, field});
            open = false;
        } else if (open) {
            // The pointer went up without a last change: the drag is over.
            edits.push({EditKind::End, field});
            open = false;
        }
    }
    return edits;
}

void send_edits(const EditList& edits, TarvoParams& params, plugfw::ParamSetter& setter) {
    for (const Edit& edit : edits) {
        plugfw::Param& param = params[edit.field];
        switch (edit.kind) {
            case EditKind::Begin: setter.begin_gesture(param); break;
            // Set converts the plain value with the parameter's own normalize before sending;
            // Begin and End carry no value.
            case EditKind::Set: setter.set_normalized(param, static_cast<float>(param.normalize(edit.plain))); break;
            case EditKind::End: setter.end_gesture(param); break;
        }
    }
}

}  // namespace tarvo
