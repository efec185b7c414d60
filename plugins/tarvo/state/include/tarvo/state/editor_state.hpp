#pragma once
// The editor's own settings, kept as one string in the saved state's "fields"
// so the parameter codec never needs to know them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::state {

inline constexpr std::string_view EDITOR_FIELD = "editor";

struct EditorState {
    // Logical pixels of the editor window.
    std::uint32_t width = 980, height = 716;

    friend bool operator==(const EditorState&, const EditorState&) = default;
};

// {"size":[width,height]}
std::string serialize_editor_state(const EditorState& editor);

// Only the shape serialize_editor_state writes (white space aside): anything
// else is an editor of some other version, and the defaults serve better than
// a guess.
std::optional<EditorState> parse_editor_state(std::string_view text) noexcept;

}  // namespace tarvo::state
