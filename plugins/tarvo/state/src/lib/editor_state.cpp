/*
 * Writes the editor's size as {"size":[w,h]} and reads back only that shape, with EditorReader
 * handling the events of nlohmann's SAX parser. Each event calls one handler method, which moves a
 * state machine one step along Document, Key, Array, Width, Height, ArrayEnd, ObjectEnd, Done. Any
 * event out of turn returns false and stops the parse, so parse_editor_state yields nullopt rather
 * than a partly read size.
 */
#include <tarvo/state/editor_state.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>

namespace tarvo::state {
namespace {

using nlohmann::json;

// Accepts exactly {"size":[u32,u32]}; every other event ends the parse, which
// also caps nesting at two levels.
class EditorReader {
public:
    EditorState editor;

    bool complete() const { return at_ == At::Done; }

    bool start_object(std::size_t) { return advance(At::Document, At::Key); }
    // A key other than "size" fails before advance is called. A second key arrives at ObjectEnd
    // and fails there too.
    bool key(std::string& name) { return name == "size" && advance(At::Key, At::Array); }
    bool start_array(std::size_t) { return advance(At::Array, At::Width); }
    // Only non-negative integers arrive here. Negative numbers reach number_integer and numbers
    // with a fraction or exponent reach number_float, and both are refused. 4294967296 is refused
    // before the cast could wrap it to 0.
    bool number_unsigned(json::number_unsigned_t value) {
        if (value > std::numeric_limits<std::uint32_t>::max()) return false;
        if (at_ == At::Width) {
            editor.width = static_cast<std::uint32_t>(value);
            return advance(At::Width, At::Height);
        }
        if (at_ == At::Height) {
            editor.height = static_cast<std::uint32_t>(value);
            return advance(At::Height, At::ArrayEnd);
        }
        return false;
    }
    bool end_array() { return advance(At::ArrayEnd, At::ObjectEnd); }
    bool end_object() { return advance(At::ObjectEnd, At::Done); }

    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(json::number_integer_t) { return false; }
    bool number_float(json::number_float_t, const std::string&) { return false; }
    bool string(std::string&) { return false; }
    bool binary(json::binary_t&) { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class At { Document, Key, Array, Width, Height, ArrayEnd, ObjectEnd, Done };

    bool advance(At expected, At next) {
        if (at_ != expected) return false;
        at_ = next;
        return true;
    }

    At at_ = At::Document;
};

}  // namespace

std::string serialize_editor_state(const EditorState& editor) {
    return "{\"size\":[" + std::to_string(editor.width) + "," + std::to_string(editor.height) + "]}";
}

std::optional<EditorState> parse_editor_state(std::string_view text) noexcept {
    try {
        EditorReader reader;
        // Besides a successful parse, complete() requires the closing brace of the object to have
        // been seen. editor keeps the 980 x 716 defaults until Width and Height are reached.
        if (!json::sax_parse(text.begin(), text.end(), &reader) || !reader.complete()) return std::nullopt;
        return reader.editor;
    } catch (...) {
        // Only allocation can throw here, and a missing editor size is no
        // reason to fail loading the rest of the state.
        return std::nullopt;
    }
}

}  // namespace tarvo::state
