#include "edit_protocol.hpp"

#include <cmath>

namespace tarvo {
namespace {

constexpr std::array<float Settings::*, FLOAT_FIELD_COUNT> FLOAT_FIELDS = {
    &Settings::depth, &Settings::low_cut, &Settings::width, &Settings::phase, &Settings::gate, &Settings::output};

void complete_gesture(EditList& edits, ParamField field, float plain) noexcept {
    edits.push({EditKind::Begin, field});
    edits.push({EditKind::Set, field, plain});
    edits.push({EditKind::End, field});
}

template <class T>
void stepped(EditList& edits, ParamField field, T current, T edited) noexcept {
    if (current != edited) complete_gesture(edits, field, static_cast<float>(edited));
}

}  // namespace

EditList diff_settings(const Settings& current, const Settings& edited, bool pointer_down,
                       std::array<bool, FLOAT_FIELD_COUNT>& gesture_open) noexcept {
    EditList edits;
    for (std::size_t i = 0; i < FLOAT_FIELD_COUNT; ++i) {
        const auto field = static_cast<ParamField>(i);
        const float before = current.*FLOAT_FIELDS[i];
        const float after = edited.*FLOAT_FIELDS[i];
        const bool changed = before != after || std::isnan(before) || std::isnan(after);
        bool& open = gesture_open[i];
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

    stepped(edits, ParamField::Harmonic, current.harmonic, edited.harmonic);
    stepped(edits, ParamField::Rate, static_cast<unsigned>(current.rate), static_cast<unsigned>(edited.rate));
    stepped(edits, ParamField::Snap, current.snap, edited.snap);
    stepped(edits, ParamField::Bypass, current.bypass, edited.bypass);
    stepped(edits, ParamField::Source, static_cast<unsigned>(current.source), static_cast<unsigned>(edited.source));
    stepped(edits, ParamField::Note, unsigned{current.pitch.root}, unsigned{edited.pitch.root});
    stepped(edits, ParamField::Scale, static_cast<unsigned>(current.pitch.scale),
            static_cast<unsigned>(edited.pitch.scale));
    stepped(edits, ParamField::Bends, current.pitch.bends, edited.pitch.bends);
    return edits;
}

clapfw::Param& param_of(TarvoParams& params, ParamField field) noexcept {
    switch (field) {
        case ParamField::Depth: return params.depth;
        case ParamField::LowCut: return params.low_cut;
        case ParamField::Width: return params.width;
        case ParamField::Phase: return params.phase;
        case ParamField::Gate: return params.gate;
        case ParamField::Output: return params.output;
        case ParamField::Harmonic: return params.harmonic;
        case ParamField::Rate: return params.rate;
        case ParamField::Snap: return params.snap;
        case ParamField::Bypass: return params.bypass;
        case ParamField::Source: return params.source;
        case ParamField::Note: return params.pitch.note;
        case ParamField::Scale: return params.pitch.scale;
        case ParamField::Bends: return params.pitch.bends;
    }
    return params.depth;
}

void send_edits(const EditList& edits, TarvoParams& params, clapfw::ParamSetter& setter) {
    for (const Edit& edit : edits) {
        clapfw::Param& param = param_of(params, edit.field);
        switch (edit.kind) {
            case EditKind::Begin: setter.begin_gesture(param); break;
            case EditKind::Set: setter.set_normalized(param, static_cast<float>(param.normalize(edit.plain))); break;
            case EditKind::End: setter.end_gesture(param); break;
        }
    }
}

}  // namespace tarvo
