// Holds our hand-written ABI declarations against an independent copy of the official C
// headers (the one Debian's dpf-source installs, CLAP 1.1.1). Layout faults surface as
// compile errors naming the struct and field; constant and id mismatches as test failures.
//
// Everything added to CLAP after 1.1.1 is absent from that copy and is checked at the end
// of this file against the published 1.2 layout instead.

#include <clap/audio-buffer.h>
#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/fixedpoint.h>
#include <clap/host.h>
#include <clap/id.h>
#include <clap/plugin-factory.h>
#include <clap/plugin-features.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>
#include <clap/string-sizes.h>
#include <clap/version.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <clap_abi/clap.hpp>

namespace {

// ---------------------------------------------------------------------------------------
// Type shapes
//
// Two field types agree when they would be passed and stored identically: the same scalar,
// pointers to agreeing types, arrays of the same extent, functions with agreeing return and
// parameter lists, or a pair of structs registered as counterparts below. Qualifiers are
// ignored because they do not change layout (1.1.1 still had `const char**` features).

template <class Ours, class Theirs>
struct counterpart : std::false_type {};

// Primary template, false for every pair. A function type that the partial specialization's
// pattern `RA(A...)` does not match, such as one ending in a C-style ellipsis or marked noexcept,
// lands here.
template <class A, class B>
struct same_function_shape : std::false_type {};

// Recursive compile-time comparison that peels one layer per call. Example: `const char**` against
// `const char* const*`: both are pointers, so compare `const char*` with `const char* const`.
// remove_cv makes both `const char*`, which is_same accepts. Had the pointees differed in
// constness (`char` against `const char`), the next pointer step would strip it the same way.
template <class A, class B>
constexpr bool same_shape() {
    using a = std::remove_cv_t<A>;
    using b = std::remove_cv_t<B>;
    // Identical types after dropping top-level const/volatile end the recursion. This covers
    // scalars, enums and a struct compared with itself.
    if constexpr (std::is_same_v<a, b>) {
        // This base case is what lets every pointer, array and function branch below terminate.
        return true;
    } else if constexpr (std::is_pointer_v<a> && std::is_pointer_v<b>) {
        // Pointers are compared by their pointees, so constness at any depth is dropped when
        // remove_cv runs again on the next call.
        return same_shape<std::remove_pointer_t<a>, std::remove_pointer_t<b>>();
    } else if constexpr (std::is_array_v<a> && std::is_array_v<b>) {
        // extent_v is the first dimension, so `char[256]` against `char[128]` fails here before
        // the element types are looked at. Multi-dimensional arrays recurse one dimension per
        // call.
        return std::extent_v<a> == std::extent_v<b> && same_shape<std::remove_extent_t<a>, std::remove_extent_t<b>>();
    } else if constexpr (std::is_function_v<a> && std::is_function_v<b>) {
        // Delegated to a class template because the return type and parameter pack of a function
        // type can only be pulled apart by partial specialization.
        return same_function_shape<a, b>::value;
    } else if constexpr (std::is_class_v<a> && std::is_class_v<b>) {
        // Two distinct struct types agree only when DECLARE_COUNTERPART has specialized
        // counterpart for that exact pair. An unregistered pair reads the false primary template.
        // A specialization declared after this has been instantiated for the pair would make the
        // program ill-formed.
        return counterpart<a, b>::value;
    } else {
        // Mixed kinds disagree even when their sizes match: a pointer against an integer, an array
        // against a pointer, or an enum against a different integer type.
        return false;
    }
}

// Matches two ordinary function types and exposes each one's return type and parameter list as a
// pack.
template <class RA, class... A, class RB, class... B>
struct same_function_shape<RA(A...), RB(B...)> {
    // The immediately invoked lambda gives the if constexpr a body to choose in. The pack
    // expansion below is only formed when both packs have the same length, because expanding packs
    // of different lengths together would not compile.
    static constexpr bool value = [] {
        // Example: `void(const clap_plugin_t*)` against `void(const clap_plugin_t*, uint32_t)` has
        // counts 1 and 2. The answer is false without ever pairing the parameters.
        if constexpr (sizeof...(A) != sizeof...(B)) {
            return false;
        } else {
            // The fold pairs the i-th parameter of each side. Two empty packs fold to true, so two
            // functions with no parameters are compared on return type alone.
            return same_shape<RA, RB>() && (same_shape<A, B>() && ...);
        }
    }();
};

// ---------------------------------------------------------------------------------------
// Field coverage
//
// Matching offsets only prove something for the fields that are listed. Requiring the listed
// fields to tile the struct (each one starting where natural alignment puts it after the
// previous, members of an anonymous union sharing an offset, the struct ending right after
// the last) proves that none was left out of a list.

struct FieldSpan {
    // Byte offset of the field from the start of the struct, as offsetof reports it.
    std::size_t offset;
    // sizeof the member. For an array member this is the whole array, not one element.
    std::size_t size;
    // alignof the member's type. align_up uses it to work out where the field must start after the
    // previous one ends.
    std::size_t align;
};

// Rounds up to the next multiple of the alignment. Example: value 5, alignment 8 gives (5+7)/8*8 =
// 8, while value 8 stays 8. The alignment must be nonzero, which alignof always guarantees.
constexpr std::size_t align_up(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Walks the fields in list order, keeping the furthest byte reached. Example: three 4-byte,
// 4-aligned fields at 0, 4 and 8 in a 12-byte, 4-aligned struct take end through 4, 8 and 12, and
// align_up(12, 4) = 12 passes. If the list drops the middle one, the third sits at 8 but
// align_up(4, 4) is 4, so the check fails.
template <std::size_t N>
constexpr bool fields_tile(std::size_t struct_size, std::size_t struct_align, const FieldSpan (&fields)[N]) {
    // One past the last byte covered so far. It starts at 0, so the first field must sit at
    // align_up(0, a) = 0.
    std::size_t end = 0;
    // Offset of the last field that opened a new slot. Later fields at this same offset are taken
    // as members of one union.
    std::size_t previous_offset = 0;
    // N is the length of the braced list STRUCT_FIELDS_TILE builds, so every listed field is
    // visited exactly once.
    for (std::size_t i = 0; i < N; ++i) {
        // Binding by reference keeps this loop a constant expression, because it only reads the
        // array passed in.
        const FieldSpan& f = fields[i];
        // The i > 0 guard stops the first field from counting as a union member. That holds even
        // though previous_offset starts at 0, which equals the first field's offset.
        const bool shares_union_slot = i > 0 && f.offset == previous_offset;
        // Only a field that opens a slot is held to the alignment rule. A union member is just
        // allowed to sit on top of the one before it.
        if (!shares_union_slot) {
            // A field that starts after the aligned end means something between them was left out
            // of the list. One that starts before it means the fields are out of order or overlap.
            if (f.offset != align_up(end, f.align)) return false;
            // Only slot-opening fields update this, so every member of a union is compared against
            // the union's first member, not against its immediate neighbour.
            previous_offset = f.offset;
        }
        // max rather than plain assignment, so a short union member listed after a long one cannot
        // pull end back.
        end = std::max(end, f.offset + f.size);
    }
    // Trailing padding is accepted only up to the struct's own alignment. Example: end 12 with
    // alignment 8 rounds to 16, which must equal sizeof. A hidden trailing field of 8 bytes would
    // make sizeof 24 and fail.
    return align_up(end, struct_align) == struct_size;
}

// ---------------------------------------------------------------------------------------
// Macro plumbing: apply a per-field macro to every name in a field list.

#define CROSSCHECK_PARENS ()
// Each level nests the one below it four times, and the preprocessor rescans every argument. Each
// rescan advances CROSSCHECK_FOR_EACH_HELPER by one field, so the nesting depth bounds the longest
// list. The longest list here is clap_plugin_gui_t with 15 fields.
#define CROSSCHECK_EXPAND(...) \
    CROSSCHECK_EXPAND3(CROSSCHECK_EXPAND3(CROSSCHECK_EXPAND3(CROSSCHECK_EXPAND3(__VA_ARGS__))))
#define CROSSCHECK_EXPAND3(...) \
    CROSSCHECK_EXPAND2(CROSSCHECK_EXPAND2(CROSSCHECK_EXPAND2(CROSSCHECK_EXPAND2(__VA_ARGS__))))
#define CROSSCHECK_EXPAND2(...) \
    CROSSCHECK_EXPAND1(CROSSCHECK_EXPAND1(CROSSCHECK_EXPAND1(CROSSCHECK_EXPAND1(__VA_ARGS__))))
// Innermost level. Substituting its argument forces one more rescan and does nothing else.
#define CROSSCHECK_EXPAND1(...) __VA_ARGS__
// __VA_OPT__ makes an empty field list expand to nothing instead of calling the helper with its
// field argument missing.
#define CROSSCHECK_FOR_EACH_FIELD(macro, type, ...) \
    __VA_OPT__(CROSSCHECK_EXPAND(CROSSCHECK_FOR_EACH_HELPER(macro, type, __VA_ARGS__)))
// Emits `macro(type, field)` for the first field. If more fields remain, it leaves
// CROSSCHECK_FOR_EACH_AGAIN separated from its parentheses, so it is not invoked during this scan.
// The next rescan, done by the CROSSCHECK_EXPAND levels, turns it into a fresh helper call. A
// direct self-call would be blocked as recursion and left unexpanded.
#define CROSSCHECK_FOR_EACH_HELPER(macro, type, field, ...) \
    macro(type, field) __VA_OPT__(CROSSCHECK_FOR_EACH_AGAIN CROSSCHECK_PARENS(macro, type, __VA_ARGS__))
// Yields only the helper's name. It runs on the rescan after CROSSCHECK_PARENS has supplied its
// `()`.
#define CROSSCHECK_FOR_EACH_AGAIN() CROSSCHECK_FOR_EACH_HELPER

// The trailing comma lets consecutive expansions form one braced initializer list. alignof needs a
// type, hence the decltype, while sizeof takes the member expression directly.
#define FIELD_SPAN(type, field) \
    FieldSpan{offsetof(clap_abi::type, field), sizeof(clap_abi::type::field), alignof(decltype(clap_abi::type::field))},

// Three separate assertions, so the failure text says whether the offset, the size or the type
// differs. `::type` is the C header's global struct; `clap_abi::type` is ours.
#define FIELD_MATCHES(type, field)                                                        \
    static_assert(offsetof(clap_abi::type, field) == offsetof(::type, field),             \
                  #type "::" #field ": offset differs from the C header");                \
    static_assert(sizeof(clap_abi::type::field) == sizeof(::type::field),                 \
                  #type "::" #field ": size differs from the C header");                  \
    static_assert(same_shape<decltype(clap_abi::type::field), decltype(::type::field)>(), \
                  #type "::" #field ": type differs from the C header");

// Accepts the field list and ignores it, so the same struct lists can drive both this and
// STRUCT_MATCHES.
#define DECLARE_COUNTERPART(type, ...) \
    template <>                        \
    struct counterpart<clap_abi::type, ::type> : std::true_type {};

// offsetof is only guaranteed on standard-layout classes, so this must hold before the offset
// checks mean anything. Trivial copyability lets the struct be copied as raw bytes across the C
// boundary.
#define STRUCT_IS_PLAIN_C(type)                                                                                      \
    static_assert(std::is_standard_layout_v<clap_abi::type>, #type ": must be standard-layout to be shared with C"); \
    static_assert(std::is_trivially_copyable_v<clap_abi::type>,                                                      \
                  #type ": must be trivially copyable to be shared with C");

// The braced list binds to fields_tile's `const FieldSpan (&)[N]` parameter, with N deduced from
// how many fields were listed.
#define STRUCT_FIELDS_TILE(type, ...)                                                      \
    static_assert(fields_tile(sizeof(clap_abi::type), alignof(clap_abi::type),             \
                              {CROSSCHECK_FOR_EACH_FIELD(FIELD_SPAN, type, __VA_ARGS__)}), \
                  #type ": the field list misses a field or has them out of order");

// Together these checks establish four things. Both structs have the same size and alignment. Our
// listed fields cover ours with nothing skipped. Each listed field has the same offset and size in
// the C struct. Each field's type agrees under same_shape.
#define STRUCT_MATCHES(type, ...)                                                                             \
    STRUCT_IS_PLAIN_C(type)                                                                                   \
    static_assert(sizeof(clap_abi::type) == sizeof(::type), #type ": size differs from the C header");        \
    static_assert(alignof(clap_abi::type) == alignof(::type), #type ": alignment differs from the C header"); \
    STRUCT_FIELDS_TILE(type, __VA_ARGS__)                                                                     \
    CROSSCHECK_FOR_EACH_FIELD(FIELD_MATCHES, type, __VA_ARGS__)

// ---------------------------------------------------------------------------------------
// Every struct the 1.1.1 copy declares, with all of its fields in declaration order.

#define CORE_STRUCTS(X)                                                                                                \
    X(clap_version_t, major, minor, revision)                                                                          \
    X(clap_plugin_entry_t, clap_version, init, deinit, get_factory)                                                    \
    X(clap_plugin_factory_t, get_plugin_count, get_plugin_descriptor, create_plugin)                                   \
    X(clap_plugin_descriptor_t, clap_version, id, name, vendor, url, manual_url, support_url, version, description,    \
      features)                                                                                                        \
    X(clap_plugin_t, desc, plugin_data, init, destroy, activate, deactivate, start_processing, stop_processing, reset, \
      process, get_extension, on_main_thread)                                                                          \
    X(clap_host_t, clap_version, host_data, name, vendor, url, version, get_extension, request_restart,                \
      request_process, request_callback)                                                                               \
    X(clap_audio_buffer_t, data32, data64, channel_count, latency, constant_mask)                                      \
    X(clap_process_t, steady_time, frames_count, transport, audio_inputs, audio_outputs, audio_inputs_count,           \
      audio_outputs_count, in_events, out_events)                                                                      \
    X(clap_istream_t, ctx, read)                                                                                       \
    X(clap_ostream_t, ctx, write)

// Every event struct lists header as an ordinary field. Its type is compared through the
// counterpart registration of clap_event_header_t, whose own fields are checked on the first line
// of this list.
#define EVENT_STRUCTS(X)                                                                                           \
    X(clap_event_header_t, size, time, space_id, type, flags)                                                      \
    X(clap_event_note_t, header, note_id, port_index, channel, key, velocity)                                      \
    X(clap_event_note_expression_t, header, expression_id, note_id, port_index, channel, key, value)               \
    X(clap_event_param_value_t, header, param_id, cookie, note_id, port_index, channel, key, value)                \
    X(clap_event_param_mod_t, header, param_id, cookie, note_id, port_index, channel, key, amount)                 \
    X(clap_event_param_gesture_t, header, param_id)                                                                \
    X(clap_event_transport_t, header, flags, song_pos_beats, song_pos_seconds, tempo, tempo_inc, loop_start_beats, \
      loop_end_beats, loop_start_seconds, loop_end_seconds, bar_start, bar_number, tsig_num, tsig_denom)           \
    X(clap_event_midi_t, header, port_index, data)                                                                 \
    X(clap_event_midi_sysex_t, header, port_index, buffer, size)                                                   \
    X(clap_event_midi2_t, header, port_index, data)                                                                \
    X(clap_input_events_t, ctx, size, get)                                                                         \
    X(clap_output_events_t, ctx, try_push)

// clap_window_t lists the window-handle alternatives right after api. If they share one offset,
// fields_tile treats them as a single union slot, and they must all follow one another in this
// list for that to work.
#define EXTENSION_STRUCTS(X)                                                                                    \
    X(clap_audio_port_info_t, id, name, flags, channel_count, port_type, in_place_pair)                         \
    X(clap_plugin_audio_ports_t, count, get)                                                                    \
    X(clap_host_audio_ports_t, is_rescan_flag_supported, rescan)                                                \
    X(clap_note_port_info_t, id, supported_dialects, preferred_dialect, name)                                   \
    X(clap_plugin_note_ports_t, count, get)                                                                     \
    X(clap_host_note_ports_t, supported_dialects, rescan)                                                       \
    X(clap_param_info_t, id, flags, cookie, name, module, min_value, max_value, default_value)                  \
    X(clap_plugin_params_t, count, get_info, get_value, value_to_text, text_to_value, flush)                    \
    X(clap_host_params_t, rescan, clear, request_flush)                                                         \
    X(clap_plugin_state_t, save, load)                                                                          \
    X(clap_host_state_t, mark_dirty)                                                                            \
    X(clap_plugin_latency_t, get)                                                                               \
    X(clap_host_latency_t, changed)                                                                             \
    X(clap_window_t, api, cocoa, x11, win32, ptr)                                                               \
    X(clap_gui_resize_hints_t, can_resize_horizontally, can_resize_vertically, preserve_aspect_ratio,           \
      aspect_ratio_width, aspect_ratio_height)                                                                  \
    X(clap_plugin_gui_t, is_api_supported, get_preferred_api, create, destroy, set_scale, get_size, can_resize, \
      get_resize_hints, adjust_size, set_size, set_parent, set_transient, suggest_title, show, hide)            \
    X(clap_host_gui_t, resize_hints_changed, request_resize, request_show, request_hide, closed)                \
    X(clap_host_thread_check_t, is_main_thread, is_audio_thread)                                                \
    X(clap_plugin_timer_support_t, on_timer)                                                                    \
    X(clap_host_timer_support_t, register_timer, unregister_timer)

// All pairs must be known before any field comparison, since fields point across structs.
CORE_STRUCTS(DECLARE_COUNTERPART)
EVENT_STRUCTS(DECLARE_COUNTERPART)
EXTENSION_STRUCTS(DECLARE_COUNTERPART)

CORE_STRUCTS(STRUCT_MATCHES)
EVENT_STRUCTS(STRUCT_MATCHES)
EXTENSION_STRUCTS(STRUCT_MATCHES)

// ---------------------------------------------------------------------------------------
// Constants and ids present in both.

struct NumberCase {
    // Label printed with a failing comparison. It is the C macro's name, spelled out by #theirs.
    const char* c_name;
    // long long holds any 32-bit unsigned id or flag and any 64-bit signed value unchanged. Equal
    // constants therefore compare equal whatever their declared types.
    long long ours;
    // Value of the C macro, converted the same way as ours.
    long long theirs;
};

// # applies to the unexpanded argument, so c_name is the macro's name, not its value.
#define SAME_NUMBER(ours, theirs) \
    NumberCase { #theirs, static_cast < long long>(clap_abi::ours), static_cast < long long>(theirs) }

// Holds only constants present in both declarations. Later additions are checked in the
// ClapAbiPublished test against written-out numbers instead.
constexpr NumberCase shared_numbers[] = {
    SAME_NUMBER(name_size, CLAP_NAME_SIZE),
    SAME_NUMBER(path_size, CLAP_PATH_SIZE),
    SAME_NUMBER(invalid_id, CLAP_INVALID_ID),
    SAME_NUMBER(beattime_factor, CLAP_BEATTIME_FACTOR),
    SAME_NUMBER(sectime_factor, CLAP_SECTIME_FACTOR),
    SAME_NUMBER(core_event_space_id, CLAP_CORE_EVENT_SPACE_ID),

    SAME_NUMBER(event_is_live, CLAP_EVENT_IS_LIVE),
    SAME_NUMBER(event_dont_record, CLAP_EVENT_DONT_RECORD),
    SAME_NUMBER(event_note_on, CLAP_EVENT_NOTE_ON),
    SAME_NUMBER(event_note_off, CLAP_EVENT_NOTE_OFF),
    SAME_NUMBER(event_note_choke, CLAP_EVENT_NOTE_CHOKE),
    SAME_NUMBER(event_note_end, CLAP_EVENT_NOTE_END),
    SAME_NUMBER(event_note_expression, CLAP_EVENT_NOTE_EXPRESSION),
    SAME_NUMBER(event_param_value, CLAP_EVENT_PARAM_VALUE),
    SAME_NUMBER(event_param_mod, CLAP_EVENT_PARAM_MOD),
    SAME_NUMBER(event_param_gesture_begin, CLAP_EVENT_PARAM_GESTURE_BEGIN),
    SAME_NUMBER(event_param_gesture_end, CLAP_EVENT_PARAM_GESTURE_END),
    SAME_NUMBER(event_transport, CLAP_EVENT_TRANSPORT),
    SAME_NUMBER(event_midi, CLAP_EVENT_MIDI),
    SAME_NUMBER(event_midi_sysex, CLAP_EVENT_MIDI_SYSEX),
    SAME_NUMBER(event_midi2, CLAP_EVENT_MIDI2),

    SAME_NUMBER(note_expression_volume, CLAP_NOTE_EXPRESSION_VOLUME),
    SAME_NUMBER(note_expression_pan, CLAP_NOTE_EXPRESSION_PAN),
    SAME_NUMBER(note_expression_tuning, CLAP_NOTE_EXPRESSION_TUNING),
    SAME_NUMBER(note_expression_vibrato, CLAP_NOTE_EXPRESSION_VIBRATO),
    SAME_NUMBER(note_expression_expression, CLAP_NOTE_EXPRESSION_EXPRESSION),
    SAME_NUMBER(note_expression_brightness, CLAP_NOTE_EXPRESSION_BRIGHTNESS),
    SAME_NUMBER(note_expression_pressure, CLAP_NOTE_EXPRESSION_PRESSURE),

    SAME_NUMBER(transport_has_tempo, CLAP_TRANSPORT_HAS_TEMPO),
    SAME_NUMBER(transport_has_beats_timeline, CLAP_TRANSPORT_HAS_BEATS_TIMELINE),
    SAME_NUMBER(transport_has_seconds_timeline, CLAP_TRANSPORT_HAS_SECONDS_TIMELINE),
    SAME_NUMBER(transport_has_time_signature, CLAP_TRANSPORT_HAS_TIME_SIGNATURE),
    SAME_NUMBER(transport_is_playing, CLAP_TRANSPORT_IS_PLAYING),
    SAME_NUMBER(transport_is_recording, CLAP_TRANSPORT_IS_RECORDING),
    SAME_NUMBER(transport_is_loop_active, CLAP_TRANSPORT_IS_LOOP_ACTIVE),
    SAME_NUMBER(transport_is_within_pre_roll, CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL),

    SAME_NUMBER(process_error, CLAP_PROCESS_ERROR),
    SAME_NUMBER(process_continue, CLAP_PROCESS_CONTINUE),
    SAME_NUMBER(process_continue_if_not_quiet, CLAP_PROCESS_CONTINUE_IF_NOT_QUIET),
    SAME_NUMBER(process_tail, CLAP_PROCESS_TAIL),
    SAME_NUMBER(process_sleep, CLAP_PROCESS_SLEEP),

    SAME_NUMBER(audio_port_is_main, CLAP_AUDIO_PORT_IS_MAIN),
    SAME_NUMBER(audio_port_supports_64bits, CLAP_AUDIO_PORT_SUPPORTS_64BITS),
    SAME_NUMBER(audio_port_prefers_64bits, CLAP_AUDIO_PORT_PREFERS_64BITS),
    SAME_NUMBER(audio_port_requires_common_sample_size, CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE),
    SAME_NUMBER(audio_ports_rescan_names, CLAP_AUDIO_PORTS_RESCAN_NAMES),
    SAME_NUMBER(audio_ports_rescan_flags, CLAP_AUDIO_PORTS_RESCAN_FLAGS),
    SAME_NUMBER(audio_ports_rescan_channel_count, CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT),
    SAME_NUMBER(audio_ports_rescan_port_type, CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE),
    SAME_NUMBER(audio_ports_rescan_in_place_pair, CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR),
    SAME_NUMBER(audio_ports_rescan_list, CLAP_AUDIO_PORTS_RESCAN_LIST),

    SAME_NUMBER(note_dialect_clap, CLAP_NOTE_DIALECT_CLAP),
    SAME_NUMBER(note_dialect_midi, CLAP_NOTE_DIALECT_MIDI),
    SAME_NUMBER(note_dialect_midi_mpe, CLAP_NOTE_DIALECT_MIDI_MPE),
    SAME_NUMBER(note_dialect_midi2, CLAP_NOTE_DIALECT_MIDI2),
    SAME_NUMBER(note_ports_rescan_all, CLAP_NOTE_PORTS_RESCAN_ALL),
    SAME_NUMBER(note_ports_rescan_names, CLAP_NOTE_PORTS_RESCAN_NAMES),

    SAME_NUMBER(param_is_stepped, CLAP_PARAM_IS_STEPPED),
    SAME_NUMBER(param_is_periodic, CLAP_PARAM_IS_PERIODIC),
    SAME_NUMBER(param_is_hidden, CLAP_PARAM_IS_HIDDEN),
    SAME_NUMBER(param_is_readonly, CLAP_PARAM_IS_READONLY),
    SAME_NUMBER(param_is_bypass, CLAP_PARAM_IS_BYPASS),
    SAME_NUMBER(param_is_automatable, CLAP_PARAM_IS_AUTOMATABLE),
    SAME_NUMBER(param_is_automatable_per_note_id, CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID),
    SAME_NUMBER(param_is_automatable_per_key, CLAP_PARAM_IS_AUTOMATABLE_PER_KEY),
    SAME_NUMBER(param_is_automatable_per_channel, CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL),
    SAME_NUMBER(param_is_automatable_per_port, CLAP_PARAM_IS_AUTOMATABLE_PER_PORT),
    SAME_NUMBER(param_is_modulatable, CLAP_PARAM_IS_MODULATABLE),
    SAME_NUMBER(param_is_modulatable_per_note_id, CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID),
    SAME_NUMBER(param_is_modulatable_per_key, CLAP_PARAM_IS_MODULATABLE_PER_KEY),
    SAME_NUMBER(param_is_modulatable_per_channel, CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL),
    SAME_NUMBER(param_is_modulatable_per_port, CLAP_PARAM_IS_MODULATABLE_PER_PORT),
    SAME_NUMBER(param_requires_process, CLAP_PARAM_REQUIRES_PROCESS),
    SAME_NUMBER(param_rescan_values, CLAP_PARAM_RESCAN_VALUES),
    SAME_NUMBER(param_rescan_text, CLAP_PARAM_RESCAN_TEXT),
    SAME_NUMBER(param_rescan_info, CLAP_PARAM_RESCAN_INFO),
    SAME_NUMBER(param_rescan_all, CLAP_PARAM_RESCAN_ALL),
    SAME_NUMBER(param_clear_all, CLAP_PARAM_CLEAR_ALL),
    SAME_NUMBER(param_clear_automations, CLAP_PARAM_CLEAR_AUTOMATIONS),
    SAME_NUMBER(param_clear_modulations, CLAP_PARAM_CLEAR_MODULATIONS),
};

// String counterpart of NumberCase, covering extension ids, port types, window API names and
// feature keywords.
struct TextCase {
    // C macro name printed when its entry fails.
    const char* c_name;
    // string_view makes EXPECT_EQ compare characters. Two `const char*` values would be compared
    // as addresses and could differ even when the text is equal.
    std::string_view ours;
    // C side of the pair, measured up to its first null character like ours.
    std::string_view theirs;
};

// Whether the clap_abi constant is a char array or a pointer, it converts to string_view.
#define SAME_TEXT(ours, theirs) \
    TextCase { #theirs, clap_abi::ours, theirs }

// Constructed at compile time, so each clap_abi string must be a constant expression.
constexpr TextCase shared_texts[] = {
    SAME_TEXT(plugin_factory_id, CLAP_PLUGIN_FACTORY_ID),
    SAME_TEXT(ext_audio_ports, CLAP_EXT_AUDIO_PORTS),
    SAME_TEXT(ext_note_ports, CLAP_EXT_NOTE_PORTS),
    SAME_TEXT(ext_params, CLAP_EXT_PARAMS),
    SAME_TEXT(ext_state, CLAP_EXT_STATE),
    SAME_TEXT(ext_latency, CLAP_EXT_LATENCY),
    SAME_TEXT(ext_gui, CLAP_EXT_GUI),
    SAME_TEXT(ext_thread_check, CLAP_EXT_THREAD_CHECK),
    SAME_TEXT(ext_timer_support, CLAP_EXT_TIMER_SUPPORT),
    SAME_TEXT(port_mono, CLAP_PORT_MONO),
    SAME_TEXT(port_stereo, CLAP_PORT_STEREO),
    SAME_TEXT(window_api_win32, CLAP_WINDOW_API_WIN32),
    SAME_TEXT(window_api_cocoa, CLAP_WINDOW_API_COCOA),
    SAME_TEXT(window_api_x11, CLAP_WINDOW_API_X11),
    SAME_TEXT(window_api_wayland, CLAP_WINDOW_API_WAYLAND),

    SAME_TEXT(feature_instrument, CLAP_PLUGIN_FEATURE_INSTRUMENT),
    SAME_TEXT(feature_audio_effect, CLAP_PLUGIN_FEATURE_AUDIO_EFFECT),
    SAME_TEXT(feature_note_effect, CLAP_PLUGIN_FEATURE_NOTE_EFFECT),
    SAME_TEXT(feature_analyzer, CLAP_PLUGIN_FEATURE_ANALYZER),
    SAME_TEXT(feature_synthesizer, CLAP_PLUGIN_FEATURE_SYNTHESIZER),
    SAME_TEXT(feature_sampler, CLAP_PLUGIN_FEATURE_SAMPLER),
    SAME_TEXT(feature_drum, CLAP_PLUGIN_FEATURE_DRUM),
    SAME_TEXT(feature_drum_machine, CLAP_PLUGIN_FEATURE_DRUM_MACHINE),
    SAME_TEXT(feature_filter, CLAP_PLUGIN_FEATURE_FILTER),
    SAME_TEXT(feature_phaser, CLAP_PLUGIN_FEATURE_PHASER),
    SAME_TEXT(feature_equalizer, CLAP_PLUGIN_FEATURE_EQUALIZER),
    SAME_TEXT(feature_deesser, CLAP_PLUGIN_FEATURE_DEESSER),
    SAME_TEXT(feature_phase_vocoder, CLAP_PLUGIN_FEATURE_PHASE_VOCODER),
    SAME_TEXT(feature_granular, CLAP_PLUGIN_FEATURE_GRANULAR),
    SAME_TEXT(feature_frequency_shifter, CLAP_PLUGIN_FEATURE_FREQUENCY_SHIFTER),
    SAME_TEXT(feature_pitch_shifter, CLAP_PLUGIN_FEATURE_PITCH_SHIFTER),
    SAME_TEXT(feature_distortion, CLAP_PLUGIN_FEATURE_DISTORTION),
    SAME_TEXT(feature_transient_shaper, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER),
    SAME_TEXT(feature_compressor, CLAP_PLUGIN_FEATURE_COMPRESSOR),
    SAME_TEXT(feature_limiter, CLAP_PLUGIN_FEATURE_LIMITER),
    SAME_TEXT(feature_flanger, CLAP_PLUGIN_FEATURE_FLANGER),
    SAME_TEXT(feature_chorus, CLAP_PLUGIN_FEATURE_CHORUS),
    SAME_TEXT(feature_delay, CLAP_PLUGIN_FEATURE_DELAY),
    SAME_TEXT(feature_reverb, CLAP_PLUGIN_FEATURE_REVERB),
    SAME_TEXT(feature_tremolo, CLAP_PLUGIN_FEATURE_TREMOLO),
    SAME_TEXT(feature_glitch, CLAP_PLUGIN_FEATURE_GLITCH),
    SAME_TEXT(feature_utility, CLAP_PLUGIN_FEATURE_UTILITY),
    SAME_TEXT(feature_pitch_correction, CLAP_PLUGIN_FEATURE_PITCH_CORRECTION),
    SAME_TEXT(feature_restoration, CLAP_PLUGIN_FEATURE_RESTORATION),
    SAME_TEXT(feature_multi_effects, CLAP_PLUGIN_FEATURE_MULTI_EFFECTS),
    SAME_TEXT(feature_mixing, CLAP_PLUGIN_FEATURE_MIXING),
    SAME_TEXT(feature_mastering, CLAP_PLUGIN_FEATURE_MASTERING),
    SAME_TEXT(feature_mono, CLAP_PLUGIN_FEATURE_MONO),
    SAME_TEXT(feature_stereo, CLAP_PLUGIN_FEATURE_STEREO),
    SAME_TEXT(feature_surround, CLAP_PLUGIN_FEATURE_SURROUND),
    SAME_TEXT(feature_ambisonic, CLAP_PLUGIN_FEATURE_AMBISONIC),
};

// EXPECT rather than ASSERT, so one run reports every mismatching constant rather than stopping at
// the first.
TEST(ClapAbiCrosscheck, NumericConstantsMatchTheCHeaders) {
    // Walks every entry of shared_numbers in table order.
    for (const NumberCase& c : shared_numbers) {
        // The C macro name is streamed in, so a failure says which constant differs.
        EXPECT_EQ(c.ours, c.theirs) << c.c_name;
    }
}

// Same pattern as the numeric test, for the string constants.
TEST(ClapAbiCrosscheck, IdsAndKeywordsMatchTheCHeaders) {
    // Walks every entry of shared_texts.
    for (const TextCase& c : shared_texts) {
        // Compares string contents through string_view.
        EXPECT_EQ(c.ours, c.theirs) << c.c_name;
    }
}

// The C copy is older (1.1.1) than what we declare (1.2.2). Within major version 1 every
// minor release only adds, so what matters is that we are not older and that each side
// accepts the other's version.
TEST(ClapAbiCrosscheck, OurVersionIsOneTwoTwoAndCompatibleWithTheCHeaders) {
    // These three lines pin our version exactly, so changing it fails here until the expectation
    // is updated.
    EXPECT_EQ(clap_abi::version.major, 1u);
    // Expected minor of our declared version.
    EXPECT_EQ(clap_abi::version.minor, 2u);
    // Expected revision of our declared version.
    EXPECT_EQ(clap_abi::version.revision, 2u);

    // Majors must be equal, because the comparison below only makes sense within one major
    // version.
    EXPECT_EQ(clap_abi::version.major, CLAP_VERSION.major);
    // Ours as a tuple, so the three parts compare in order of significance.
    const auto ours = std::tuple(clap_abi::version.major, clap_abi::version.minor, clap_abi::version.revision);
    // The C copy's version as a tuple, built the same way.
    const auto theirs = std::tuple(CLAP_VERSION.major, CLAP_VERSION.minor, CLAP_VERSION.revision);
    // Tuples compare lexicographically. (1,2,2) against (1,1,1) is settled at the minor, 2 > 1,
    // and the revision is never consulted.
    EXPECT_GE(ours, theirs);

    // Built as the C struct type, because the header's inline check takes `clap_version_t` by
    // value, not our type.
    const ::clap_version_t ours_as_c{clap_abi::version.major, clap_abi::version.minor, clap_abi::version.revision};
    // C header's check applied to our version.
    EXPECT_TRUE(clap_version_is_compatible(ours_as_c));
    // Reverse direction: our check applied to the C copy's version.
    EXPECT_TRUE(clap_abi::version_is_compatible({CLAP_VERSION.major, CLAP_VERSION.minor, CLAP_VERSION.revision}));
}

// Runs a fixed table through our version_is_compatible and the C header's
// clap_version_is_compatible.
TEST(ClapAbiCrosscheck, VersionCompatibilityRejectsDevelopmentReleases) {
    // One row: a version and the answer expected from our check.
    struct Case {
        // Version under test, in our struct type.
        clap_abi::clap_version_t version;
        // Expected result for that version.
        bool compatible;
    };
    // The two rows with major 0 are expected to be rejected; 1.0.0, 1.2.2 and 2.0.0 are expected
    // to be accepted.
    constexpr Case cases[] = {
        {{0, 26, 0}, false}, {{0, 0, 0}, false}, {{1, 0, 0}, true}, {{1, 2, 2}, true}, {{2, 0, 0}, true},
    };
    // Visits every row, and each row runs both checks.
    for (const Case& c : cases) {
        // Same numbers copied into the C struct for the C function.
        const ::clap_version_t as_c{c.version.major, c.version.minor, c.version.revision};
        // The version is streamed so a failure names the row.
        EXPECT_EQ(clap_abi::version_is_compatible(c.version), c.compatible)
            << c.version.major << '.' << c.version.minor << '.' << c.version.revision;
        // Our check must agree with the C header's check on each row, independently of the
        // expected column.
        EXPECT_EQ(clap_abi::version_is_compatible(c.version), clap_version_is_compatible(as_c));
    }
}

// ---------------------------------------------------------------------------------------
// Additions after 1.1.1, checked against the published 1.2 headers instead.
//
// The offsets and sizes below are the x86-64 System V (LP64) numbers of the published
// declarations: 4-byte clap_id/uint32_t, 1-byte bool, 8-byte pointers aligned to 8. On
// other ABIs only the tiling check applies.

#define PUBLISHED_STRUCTS(X)                                                                      \
    X(clap_audio_ports_config_t, id, name, input_port_count, output_port_count, has_main_input,   \
      main_input_channel_count, main_input_port_type, has_main_output, main_output_channel_count, \
      main_output_port_type)                                                                      \
    X(clap_plugin_audio_ports_config_t, count, get, select)                                       \
    X(clap_host_audio_ports_config_t, rescan)                                                     \
    X(clap_plugin_tail_t, get)                                                                    \
    X(clap_host_tail_t, changed)                                                                  \
    X(clap_plugin_render_t, has_hard_realtime_requirement, set)                                   \
    X(clap_host_log_t, log)                                                                       \
    X(clap_voice_info_t, voice_count, voice_capacity, flags)                                      \
    X(clap_plugin_voice_info_t, get)                                                              \
    X(clap_host_voice_info_t, changed)                                                            \
    X(clap_remote_controls_page_t, section_name, page_id, page_name, param_ids, is_for_preset)    \
    X(clap_plugin_remote_controls_t, count, get)                                                  \
    X(clap_host_remote_controls_t, changed, suggest_page)                                         \
    X(clap_plugin_posix_fd_support_t, on_fd)                                                      \
    X(clap_host_posix_fd_support_t, register_fd, modify_fd, unregister_fd)

// These structs have no C counterpart, so only the plain-C and tiling checks apply. Offsets are
// checked below against fixed numbers, and only on x86-64.
#define STRUCT_IS_COMPLETE(type, ...) \
    STRUCT_IS_PLAIN_C(type)           \
    STRUCT_FIELDS_TILE(type, __VA_ARGS__)

// Runs both checks over each of the 15 structs in PUBLISHED_STRUCTS.
PUBLISHED_STRUCTS(STRUCT_IS_COMPLETE)

#if defined(__x86_64__) && defined(__LP64__)

#define LAYOUT_IS(type, size)                             \
    static_assert(sizeof(clap_abi::type) == (size), #type \
                  ": size differs from the published "    \
                  "x86-64 layout");
#define OFFSET_IS(type, field, offset)                         \
    static_assert(offsetof(clap_abi::type, field) == (offset), \
                  #type "::" #field ": offset differs from the published x86-64 layout");

LAYOUT_IS(clap_audio_ports_config_t, 304)
OFFSET_IS(clap_audio_ports_config_t, name, 4)
OFFSET_IS(clap_audio_ports_config_t, input_port_count, 260)
OFFSET_IS(clap_audio_ports_config_t, output_port_count, 264)
OFFSET_IS(clap_audio_ports_config_t, has_main_input, 268)
OFFSET_IS(clap_audio_ports_config_t, main_input_channel_count, 272)
OFFSET_IS(clap_audio_ports_config_t, main_input_port_type, 280)
OFFSET_IS(clap_audio_ports_config_t, has_main_output, 288)
OFFSET_IS(clap_audio_ports_config_t, main_output_channel_count, 292)
OFFSET_IS(clap_audio_ports_config_t, main_output_port_type, 296)

LAYOUT_IS(clap_remote_controls_page_t, 552)
OFFSET_IS(clap_remote_controls_page_t, page_id, 256)
OFFSET_IS(clap_remote_controls_page_t, page_name, 260)
OFFSET_IS(clap_remote_controls_page_t, param_ids, 516)
OFFSET_IS(clap_remote_controls_page_t, is_for_preset, 548)

LAYOUT_IS(clap_voice_info_t, 16)
OFFSET_IS(clap_voice_info_t, voice_capacity, 4)
OFFSET_IS(clap_voice_info_t, flags, 8)

LAYOUT_IS(clap_plugin_audio_ports_config_t, 24)
LAYOUT_IS(clap_plugin_render_t, 16)
LAYOUT_IS(clap_plugin_remote_controls_t, 16)
LAYOUT_IS(clap_host_remote_controls_t, 16)
LAYOUT_IS(clap_host_posix_fd_support_t, 24)

#endif

// Parameter lists copied from the published headers, so that an argument slip in a table of
// function pointers (which the size checks cannot see) is caught.
template <class Member, class Published>
constexpr bool signature_is = std::is_same_v<Member, Published*>;

using clap_abi::clap_host_t;
using clap_abi::clap_id;
using clap_abi::clap_plugin_t;

// The using-declarations above make the unqualified clap_plugin_t and clap_host_t in these
// signatures name clap_abi's types, not the C header's global ones. is_same is exact, so unlike
// same_shape, a dropped const on a parameter fails here.
static_assert(signature_is<decltype(clap_abi::clap_plugin_audio_ports_config_t::get),
                           bool(const clap_plugin_t*, std::uint32_t, clap_abi::clap_audio_ports_config_t*)>);
// select takes the configuration id as clap_id.
static_assert(
    signature_is<decltype(clap_abi::clap_plugin_audio_ports_config_t::select), bool(const clap_plugin_t*, clap_id)>);
// get returns the tail length as uint32_t.
static_assert(signature_is<decltype(clap_abi::clap_plugin_tail_t::get), std::uint32_t(const clap_plugin_t*)>);
// The int32_t argument carries render_realtime or render_offline.
static_assert(signature_is<decltype(clap_abi::clap_plugin_render_t::set), bool(const clap_plugin_t*, std::int32_t)>);
// The int32_t severity carries the log_* values checked in the test below.
static_assert(
    signature_is<decltype(clap_abi::clap_host_log_t::log), void(const clap_host_t*, std::int32_t, const char*)>);
// get fills a caller-provided clap_voice_info_t.
static_assert(signature_is<decltype(clap_abi::clap_plugin_voice_info_t::get),
                           bool(const clap_plugin_t*, clap_abi::clap_voice_info_t*)>);
// The uint32_t is the page index, and the page struct is filled by the plugin.
static_assert(signature_is<decltype(clap_abi::clap_plugin_remote_controls_t::get),
                           bool(const clap_plugin_t*, std::uint32_t, clap_abi::clap_remote_controls_page_t*)>);
// Second entry of clap_host_remote_controls_t, after changed.
static_assert(
    signature_is<decltype(clap_abi::clap_host_remote_controls_t::suggest_page), void(const clap_host_t*, clap_id)>);
// register_fd takes a POSIX descriptor and a uint32_t flag mask made from the posix_fd_* values.
static_assert(signature_is<decltype(clap_abi::clap_host_posix_fd_support_t::register_fd),
                           bool(const clap_host_t*, int, std::uint32_t)>);

// Ids and constants added after the C copy, compared against values written out here.
TEST(ClapAbiPublished, IdsAndConstantsAddedAfterTheCHeadersCopy) {
    // Pairs our string constant with the published text.
    struct Text {
        // Our constant, read as a string_view.
        std::string_view ours;
        // Published text, written out in the table.
        std::string_view published;
    };
    // All compared by content. A failure prints both strings, which identifies the entry without a
    // separate label.
    constexpr Text texts[] = {
        {clap_abi::ext_audio_ports_config, "clap.audio-ports-config"},
        {clap_abi::ext_tail, "clap.tail"},
        {clap_abi::ext_render, "clap.render"},
        {clap_abi::ext_log, "clap.log"},
        {clap_abi::ext_voice_info, "clap.voice-info"},
        {clap_abi::ext_remote_controls, "clap.remote-controls/2"},
        {clap_abi::ext_remote_controls_compat, "clap.remote-controls.draft/2"},
        {clap_abi::ext_posix_fd_support, "clap.posix-fd-support"},
        {clap_abi::feature_note_detector, "note-detector"},
    };
    // Visits every text entry.
    for (const Text& t : texts) {
        // string_view equality compares characters, not addresses.
        EXPECT_EQ(t.ours, t.published);
    }

    // Numeric pair with a label, since bare numbers would not identify the failing entry.
    struct Number {
        // Label printed on failure.
        const char* name;
        // Our constant, widened to long long.
        long long ours;
        // Published value, written out in the table.
        long long published;
    };
    // Flags are written as shifts, and enumerations as their listed integers.
    constexpr Number numbers[] = {
        {"param_is_enum", clap_abi::param_is_enum, 1 << 16},
        {"render_realtime", clap_abi::render_realtime, 0},
        {"render_offline", clap_abi::render_offline, 1},
        {"log_debug", clap_abi::log_debug, 0},
        {"log_info", clap_abi::log_info, 1},
        {"log_warning", clap_abi::log_warning, 2},
        {"log_error", clap_abi::log_error, 3},
        {"log_fatal", clap_abi::log_fatal, 4},
        {"log_host_misbehaving", clap_abi::log_host_misbehaving, 5},
        {"log_plugin_misbehaving", clap_abi::log_plugin_misbehaving, 6},
        {"remote_controls_count", clap_abi::remote_controls_count, 8},
        {"voice_info_supports_overlapping_notes",
         static_cast<long long>(clap_abi::voice_info_supports_overlapping_notes), 1},
        {"posix_fd_read", clap_abi::posix_fd_read, 1},
        {"posix_fd_write", clap_abi::posix_fd_write, 2},
        {"posix_fd_error", clap_abi::posix_fd_error, 4},
    };
    // Visits every numeric entry.
    for (const Number& n : numbers) {
        // The label is streamed so the failing constant is named.
        EXPECT_EQ(n.ours, n.published) << n.name;
    }
}

}  // namespace
