// Holds our hand-written VST3 declarations against an independent set of C declarations of the
// same ABI: "travesty", as Debian's dpf-source installs it. Layout, method-order and id faults
// surface as compile errors naming the struct, field or method; constants as test failures.
// Round trips then drive objects built on one side's declarations through the other's, as a
// host and a plug-in compiled apart do.
//
// Where travesty departs from the published declarations, ours follow the published ones and
// are checked against those on their own (at the end of this file): travesty's
// NoteExpressionTextEvent lacks its leading typeId, so its later fields sit 4 bytes early and
// the record is 8 bytes short; its IEventList::getEventCount returns uint32 where the published
// one returns int32; and it predates NoteExpressionIntValueEvent. It also spells a UTF-16 unit
// int16_t and an id byte uint8_t, which changes no bits.

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/events.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/message.h>
#include <travesty/unit.h>
#include <travesty/view.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

#include <vst3_abi/vst3.hpp>

namespace {

// ---------------------------------------------------------------------------------------
// Type shapes
//
// Two types agree when they are passed and stored identically: the same scalar (travesty's
// int16_t for a UTF-16 unit and uint8_t for an id byte included), pointers to agreeing types,
// arrays of one extent, functions with agreeing results and parameters, a pair of records
// registered below, or a pointer to one of our interface objects and travesty's pointer to a
// pointer to its table of the same interface (`IThing*` against `struct v3_thing**`).
// Qualifiers do not change layout and are ignored.

template <class Ours, class Theirs>
struct record_counterpart : std::false_type {};

// Left false for every pair except those that DECLARE_INTERFACE_COUNTERPART marks true, each
// pairing one of our interface object types with the travesty table it stands for. same_shape
// consults it only when our side is a pointer to a class and travesty's side is a pointer to a
// pointer.
template <class Ours, class Theirs>
struct interface_counterpart : std::false_type {};

// Only the partial specialization below, which pairs two plain function types, can yield true. Any
// other pair stays false, including function types that the specialization's pattern does not
// match.
template <class A, class B>
struct same_function_shape : std::false_type {};

// The two allowances run one way only, ours first: char16_t against int16_t agrees, int16_t
// against char16_t does not. int32 against uint32 fails is_same, so a signedness difference such
// as a getEventCount result is caught here.
template <class Ours, class Theirs>
constexpr bool same_scalar = std::is_same_v<Ours, Theirs> ||
                             (std::is_same_v<Ours, char16_t> && std::is_same_v<Theirs, std::int16_t>) ||
                             (std::is_same_v<Ours, char> && std::is_same_v<Theirs, std::uint8_t>);

// Recurses through both types one layer at a time, choosing a branch by the kind of both sides.
// Example: our IParamValueQueue* against v3_param_value_queue** takes the pointer branch, finds a
// class against a pointer, and answers from interface_counterpart. Pairs whose kinds differ, such
// as a pointer against an int, fall through to the last branch and fail.
template <class A, class B>
constexpr bool same_shape() {
    using a = std::remove_cv_t<A>;
    using b = std::remove_cv_t<B>;
    if constexpr (std::is_pointer_v<a> && std::is_pointer_v<b>) {
        using pa = std::remove_cv_t<std::remove_pointer_t<a>>;
        using pb = std::remove_cv_t<std::remove_pointer_t<b>>;
        // A class pointee on our side against a pointer pointee on travesty's marks an interface
        // object. A pointer to one of our records, such as AudioBusBuffers*, meets a class pointee
        // on travesty's side and so goes to the recursive branch.
        if constexpr (std::is_class_v<pa> && std::is_pointer_v<pb>) {
            return interface_counterpart<pa, std::remove_cv_t<std::remove_pointer_t<pb>>>::value;
        } else {
            // Example: float** against float** strips one pointer per call until float meets float
            // in the scalar branch.
            return same_shape<pa, pb>();
        }
    } else if constexpr (std::is_array_v<a> && std::is_array_v<b>) {
        // Both the extent and the element must agree, so char16_t[128] against int16_t[128]
        // passes, while the same element type at a different length fails.
        return std::extent_v<a> == std::extent_v<b> && same_shape<std::remove_extent_t<a>, std::remove_extent_t<b>>();
    } else if constexpr (std::is_function_v<a> && std::is_function_v<b>) {
        // Slots are pointers to functions, so they reach here after the pointer branch has
        // stripped the pointer.
        return same_function_shape<a, b>::value;
    } else if constexpr (std::is_class_v<a> && std::is_class_v<b>) {
        // A record pair agrees only when it is registered, which is why every counterpart is
        // declared before the first comparison runs.
        return record_counterpart<a, b>::value;
    } else if constexpr (std::is_arithmetic_v<a> && std::is_arithmetic_v<b>) {
        // Enumerations are not arithmetic, so they reach the last branch and agree only with
        // exactly the same type.
        return same_scalar<a, b>;
    } else {
        // Covers void, and any pair whose kinds differ, with an exact type match.
        return std::is_same_v<a, b>;
    }
}

template <class RA, class... A, class RB, class... B>
struct same_function_shape<RA(A...), RB(B...)> {
    // An immediately invoked lambda lets if constexpr guard the fold. Folding two packs of
    // different length is ill-formed, so the length check has to discard that branch rather than
    // just return early.
    static constexpr bool value = [] {
        if constexpr (sizeof...(A) != sizeof...(B)) {
            return false;
        } else {
            // The result type is compared first, then each parameter pairwise in order, ours
            // always on the left.
            return same_shape<RA, RB>() && (same_shape<A, B>() && ...);
        }
    }();
};

// A member agrees with travesty's when it has the same size and shape or, where travesty departs
// from the published declaration, when it is exactly the published type.
template <class Ours, class Theirs, class Published = void>
constexpr bool member_agrees() {
    if constexpr (std::is_void_v<Published>) {
        // The size check is added because record_counterpart says nothing about size. A registered
        // record pair of different sizes would otherwise pass as a member.
        return sizeof(Ours) == sizeof(Theirs) && same_shape<Ours, Theirs>();
    } else {
        // Travesty's type plays no part here. The member must be exactly the published type, for
        // example Event's noteExpressionText against NoteExpressionTextEvent, or getEventCount
        // against an int32-returning slot.
        return std::is_same_v<Ours, Published>;
    }
}

// Each of our bytes is cast to uint8_t before comparing, so that a byte read as signed char, such
// as -24, compares equal to travesty's 0xE8.
constexpr bool same_id(const vst3_abi::Uid& ours, const std::uint8_t (&theirs)[16]) {
    for (std::size_t i = 0; i < 16; ++i) {
        if (static_cast<std::uint8_t>(ours.bytes[i]) != theirs[i]) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Field coverage
//
// Matching offsets only prove something for the fields that are listed. Requiring the listed
// fields to tile the struct (each starting where natural alignment puts it after the previous,
// the members of an anonymous union sharing one offset aligned for the most demanding of them,
// the struct ending right after the last) proves that none was left out of a list. A table's
// slots are fields like any other, so the same check proves a table's list complete.

struct FieldSpan {
    // From offsetof on the member named in the list.
    std::size_t offset;
    std::size_t size;
    // The alignment of the member's declared type, which sets where the next group may start.
    std::size_t align;
};

// Rounds up to a multiple. For example align_up(12, 8) = 16 and align_up(16, 8) = 16. Alignments
// come from alignof, so the divisor is never zero.
constexpr std::size_t align_up(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Walks the list as groups of consecutive fields that share one offset. Union members therefore
// have to be listed next to each other, or each one would form its own group and fail the offset
// check.
template <std::size_t N>
constexpr bool fields_tile(std::size_t struct_size, std::size_t struct_align, const FieldSpan (&fields)[N]) {
    // Where the previous group ended, that is the first byte after its widest member.
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < N) {
        const std::size_t offset = fields[i].offset;
        // A group is aligned for its most demanding member and ends after its largest one.
        // Example: Event's noteOn, noteOff, data and the other union members share one offset and
        // count as a single span.
        std::size_t group_align = 1;
        std::size_t group_end = offset;
        for (; i < N && fields[i].offset == offset; ++i) {
            group_align = std::max(group_align, fields[i].align);
            group_end = std::max(group_end, fields[i].offset + fields[i].size);
        }
        // The group must start exactly at the next aligned position. Example: a 4-byte field at 0,
        // then a listed field at 8 with alignment 4, gives align_up(4, 4) = 4 ≠ 8, so a field left
        // out at 4 is caught. A field listed out of order starts below the expected offset and
        // fails the same way.
        if (offset != align_up(end, group_align)) return false;
        end = group_end;
    }
    // Tail padding is allowed only up to the struct's alignment, so a field left out at the end
    // makes the rounded end fall short of sizeof.
    return align_up(end, struct_align) == struct_size;
}

// ---------------------------------------------------------------------------------------
// Macro plumbing: apply a macro to every item of a list, with two fixed arguments. An item is a
// parenthesised (ours, theirs) or (ours, theirs, published type).

#define XCHECK_PARENS ()
// Four nested calls at each of three levels give 64 passes of the identity macro. Each pass is a
// rescan that lets the deferred recursion in XCHECK_FOR_EACH_HELPER take one more step.
#define XCHECK_EXPAND(...) XCHECK_EXPAND3(XCHECK_EXPAND3(XCHECK_EXPAND3(XCHECK_EXPAND3(__VA_ARGS__))))
#define XCHECK_EXPAND3(...) XCHECK_EXPAND2(XCHECK_EXPAND2(XCHECK_EXPAND2(XCHECK_EXPAND2(__VA_ARGS__))))
#define XCHECK_EXPAND2(...) XCHECK_EXPAND1(XCHECK_EXPAND1(XCHECK_EXPAND1(XCHECK_EXPAND1(__VA_ARGS__))))
#define XCHECK_EXPAND1(...) __VA_ARGS__
// __VA_OPT__ makes an empty list expand to nothing. first and second are passed unchanged to every
// item.
#define XCHECK_FOR_EACH(macro, first, second, ...) \
    __VA_OPT__(XCHECK_EXPAND(XCHECK_FOR_EACH_HELPER(macro, first, second, __VA_ARGS__)))
// After applying macro to the head item, emits XCHECK_FOR_EACH_AGAIN followed by the name
// XCHECK_PARENS. No '(' follows AGAIN during this scan, so it is not expanded while HELPER is
// still being replaced. The next rescan from XCHECK_EXPAND turns it into HELPER again, which gets
// round the rule that a macro cannot expand inside itself.
#define XCHECK_FOR_EACH_HELPER(macro, first, second, item, ...) \
    macro(first, second, item) __VA_OPT__(XCHECK_FOR_EACH_AGAIN XCHECK_PARENS(macro, first, second, __VA_ARGS__))
// Yields the helper's name only, so that the parentheses supplied one scan later complete the
// call.
#define XCHECK_FOR_EACH_AGAIN() XCHECK_FOR_EACH_HELPER
// Placed before a parenthesised item such as (mediaType, media_type), it forms a call and yields
// mediaType, media_type.
#define XCHECK_UNPAREN(...) __VA_ARGS__
// Arguments are split at commas before they expand, so macro(Rec, XCHECK_UNPAREN item) would see
// the item as one argument. Going through this macro expands the item first, then rescans
// macro(...) with its commas now separating arguments.
#define XCHECK_CALL(macro, ...) macro(__VA_ARGS__)

// Uses only our field name. The travesty name and any published type are swallowed by the variadic
// tail of FIELD_SPAN_OF.
#define FIELD_SPAN(Rec, unused, item) XCHECK_CALL(FIELD_SPAN_OF, Rec, XCHECK_UNPAREN item)
// alignof needs a type, hence decltype of the member. The trailing comma is allowed inside the
// braced list that STRUCT_FIELDS_TILE builds.
#define FIELD_SPAN_OF(Rec, ours, ...) \
    FieldSpan{offsetof(vst3_abi::Rec, ours), sizeof(vst3_abi::Rec::ours), alignof(decltype(vst3_abi::Rec::ours))},

// offsetof is defined only for standard-layout types, and trivial copyability lets a record be
// copied across the boundary as plain bytes, as getEvent copies an Event.
#define STRUCT_IS_PLAIN_C(Rec)                                                                             \
    static_assert(std::is_standard_layout_v<vst3_abi::Rec> && std::is_trivially_copyable_v<vst3_abi::Rec>, \
                  #Rec ": must be a plain C struct to cross the ABI");

// The braces form an array whose length N is deduced by fields_tile's reference-to-array
// parameter, so the list length needs no separate count.
#define STRUCT_FIELDS_TILE(Rec, ...)                                                    \
    static_assert(fields_tile(sizeof(vst3_abi::Rec), alignof(vst3_abi::Rec),            \
                              {XCHECK_FOR_EACH(FIELD_SPAN, Rec, unused, __VA_ARGS__)}), \
                  #Rec ": the list misses a field or has them out of order");

// Records: every field at travesty's offset, of travesty's shape.

#define FIELD_MATCHES(Rec, Their, item) XCHECK_CALL(FIELD_MATCHES_OF, Rec, Their, XCHECK_UNPAREN item)
// Offsets are compared by each name pair. __VA_OPT__(, ) inserts a comma only when the item
// carries a published type, which then becomes member_agrees' third argument.
#define FIELD_MATCHES_OF(Rec, Their, ours, theirs, ...)                                                       \
    static_assert(offsetof(vst3_abi::Rec, ours) == offsetof(::Their, theirs),                                 \
                  #Rec "::" #ours ": offset differs from travesty's " #Their "::" #theirs);                   \
    static_assert(                                                                                            \
        member_agrees<decltype(vst3_abi::Rec::ours), decltype(::Their::theirs) __VA_OPT__(, ) __VA_ARGS__>(), \
        #Rec "::" #ours ": type differs from travesty's " #Their "::" #theirs);

// Ignores the field list, so the same X-lists serve both the declaring pass and the comparing
// pass.
#define DECLARE_RECORD_COUNTERPART(Rec, Their, ...) \
    template <>                                     \
    struct record_counterpart<vst3_abi::Rec, ::Their> : std::true_type {};

// Our list must tile our struct, and each listed field must sit at travesty's offset with an
// agreeing type. Together with equal size and alignment, this leaves no field of ours unchecked.
#define RECORD_MATCHES(Rec, Their, ...)                                                                            \
    STRUCT_IS_PLAIN_C(Rec)                                                                                         \
    static_assert(sizeof(vst3_abi::Rec) == sizeof(::Their), #Rec ": size differs from travesty's " #Their);        \
    static_assert(alignof(vst3_abi::Rec) == alignof(::Their), #Rec ": alignment differs from travesty's " #Their); \
    STRUCT_FIELDS_TILE(Rec, __VA_ARGS__)                                                                           \
    XCHECK_FOR_EACH(FIELD_MATCHES, Rec, Their, __VA_ARGS__)

// Interfaces. travesty's C++ tables hold only an interface's own methods (its v3_component is
// the nine methods after IPluginBase's), so each of our slots must sit where travesty's table
// puts the method, counted from the end of the base's slots. An interface object is the one
// word that points at its table, and its id has travesty's bytes on the platform built for.

#define SLOT_MATCHES(Iface, Table, item) XCHECK_CALL(SLOT_MATCHES_OF, Iface, Table, XCHECK_UNPAREN item)
// Our table includes the base's slots and travesty's does not, so its slots are shifted by the
// size difference. Example for IComponent on 64-bit: our table is 5 + 9 = 14 pointers and
// travesty's is 9, so get_controller_class_id at 0 maps to 112 − 72 + 0 = 40, the sixth slot. For
// FUnknown the sizes are equal and the offsets must match directly.
#define SLOT_MATCHES_OF(Iface, Table, ours, theirs, ...)                                                              \
    static_assert(offsetof(vst3_abi::Iface::Vtbl, ours) ==                                                            \
                      sizeof(vst3_abi::Iface::Vtbl) - sizeof(::Table) + offsetof(::Table, theirs),                    \
                  #Iface "::" #ours ": not in the slot of travesty's " #Table "::" #theirs);                          \
    static_assert(                                                                                                    \
        member_agrees<decltype(vst3_abi::Iface::Vtbl::ours), decltype(::Table::theirs) __VA_OPT__(, ) __VA_ARGS__>(), \
        #Iface "::" #ours ": parameters or result differ from travesty's " #Table "::" #theirs);

// Pairs our interface object type with travesty's table type, because travesty holds an object as
// a pointer to a pointer to that table.
#define DECLARE_INTERFACE_COUNTERPART(Iface, Table, ...) \
    template <>                                          \
    struct interface_counterpart<vst3_abi::Iface, ::Table> : std::true_type {};

// The object must be nothing but its table pointer, of exactly the type pointer to const Vtbl, so
// a host's double pointer lands on the right word. The table itself must also be plain C.
#define INTERFACE_OBJECT_MATCHES(Iface, their_iid)                                                   \
    STRUCT_IS_PLAIN_C(Iface)                                                                         \
    static_assert(sizeof(vst3_abi::Iface) == sizeof(void*) &&                                        \
                      std::is_same_v<decltype(vst3_abi::Iface::vtbl), const vst3_abi::Iface::Vtbl*>, \
                  #Iface ": an interface object must be one pointer to its table");                  \
    static_assert(same_id(vst3_abi::Iface::iid, ::their_iid),                                        \
                  #Iface "::iid: bytes differ from travesty's " #their_iid " on this platform");     \
    STRUCT_IS_PLAIN_C(Iface::Vtbl)

// With no base, our table must be exactly as large as travesty's, which catches an extra or
// missing slot at the end.
#define ROOT_INTERFACE_MATCHES(Iface, Table, their_iid, ...)                           \
    INTERFACE_OBJECT_MATCHES(Iface, their_iid)                                         \
    static_assert(sizeof(vst3_abi::Iface::Vtbl) == sizeof(::Table),                    \
                  #Iface ": a method too many or too few against travesty's " #Table); \
    STRUCT_FIELDS_TILE(Iface::Vtbl, __VA_ARGS__)                                       \
    XCHECK_FOR_EACH(SLOT_MATCHES, Iface, Table, __VA_ARGS__)

// The base table is embedded by value as the first member, so its slots come first and need no
// list of their own. It heads the tiling list so that the first own slot must follow it directly.
// Example: IPluginFactory2's table must equal IPluginFactory's plus travesty's one-slot
// v3_plugin_factory_2.
#define INTERFACE_MATCHES(Iface, Table, their_iid, base_member, Base, ...)                              \
    INTERFACE_OBJECT_MATCHES(Iface, their_iid)                                                          \
    static_assert(std::is_same_v<decltype(vst3_abi::Iface::Vtbl::base_member), vst3_abi::Base::Vtbl> && \
                      offsetof(vst3_abi::Iface::Vtbl, base_member) == 0,                                \
                  #Iface ": the table must open with " #Base "'s");                                     \
    static_assert(sizeof(vst3_abi::Iface::Vtbl) == sizeof(vst3_abi::Base::Vtbl) + sizeof(::Table),      \
                  #Iface ": a method too many or too few against travesty's " #Table);                  \
    STRUCT_FIELDS_TILE(Iface::Vtbl, (base_member), __VA_ARGS__)                                         \
    XCHECK_FOR_EACH(SLOT_MATCHES, Iface, Table, __VA_ARGS__)

// ---------------------------------------------------------------------------------------
// Every record travesty declares that the plug-in uses, with all of its fields in order.

#define FACTORY_RECORDS(X)                                                                                           \
    X(PFactoryInfo, v3_factory_info, (vendor, vendor), (url, url), (email, email), (flags, flags))                   \
    X(PClassInfo, v3_class_info, (cid, class_id), (cardinality, cardinality), (category, category), (name, name))    \
    X(PClassInfo2, v3_class_info_2, (cid, class_id), (cardinality, cardinality), (category, category), (name, name), \
      (classFlags, class_flags), (subCategories, sub_categories), (vendor, vendor), (version, version),              \
      (sdkVersion, sdk_version))                                                                                     \
    X(PClassInfoW, v3_class_info_3, (cid, class_id), (cardinality, cardinality), (category, category), (name, name), \
      (classFlags, class_flags), (subCategories, sub_categories), (vendor, vendor), (version, version),              \
      (sdkVersion, sdk_version))

// Each item pairs our field name with travesty's, in our declaration order, which is the order the
// tiling check walks.
#define PROCESSING_RECORDS(X)                                                                                     \
    X(BusInfo, v3_bus_info, (mediaType, media_type), (direction, direction), (channelCount, channel_count),       \
      (name, bus_name), (busType, bus_type), (flags, flags))                                                      \
    X(RoutingInfo, v3_routing_info, (mediaType, media_type), (busIndex, bus_idx), (channel, channel))             \
    X(ProcessSetup, v3_process_setup, (processMode, process_mode), (symbolicSampleSize, symbolic_sample_size),    \
      (maxSamplesPerBlock, max_block_size), (sampleRate, sample_rate))                                            \
    X(AudioBusBuffers, v3_audio_bus_buffers, (numChannels, num_channels), (silenceFlags, channel_silence_bitset), \
      (channelBuffers32, channel_buffers_32), (channelBuffers64, channel_buffers_64))                             \
    X(FrameRate, v3_frame_rate, (framesPerSecond, fps), (flags, flags))                                           \
    X(Chord, v3_chord, (keyNote, key_note), (rootNote, root_note), (chordMask, chord_mask))                       \
    X(ProcessContext, v3_process_context, (state, state), (sampleRate, sample_rate),                              \
      (projectTimeSamples, project_time_in_samples), (systemTime, system_time_ns),                                \
      (continousTimeSamples, continuous_time_in_samples), (projectTimeMusic, project_time_quarters),              \
      (barPositionMusic, bar_position_quarters), (cycleStartMusic, cycle_start_quarters),                         \
      (cycleEndMusic, cycle_end_quarters), (tempo, bpm), (timeSigNumerator, time_sig_numerator),                  \
      (timeSigDenominator, time_sig_denom), (chord, chord), (smpteOffsetSubframes, smpte_offset_subframes),       \
      (frameRate, frame_rate), (samplesToNextClock, samples_to_next_clock))                                       \
    X(ProcessData, v3_process_data, (processMode, process_mode), (symbolicSampleSize, symbolic_sample_size),      \
      (numSamples, nframes), (numInputs, num_input_buses), (numOutputs, num_output_buses), (inputs, inputs),      \
      (outputs, outputs), (inputParameterChanges, input_params), (outputParameterChanges, output_params),         \
      (inputEvents, input_events), (outputEvents, output_events), (processContext, ctx))

// The noteExpressionText item carries a third element, the published type, so that member is held
// to NoteExpressionTextEvent instead of travesty's shorter record. The other union members share
// one offset and tile as one group.
#define EVENT_RECORDS(X)                                                                                              \
    X(NoteOnEvent, v3_event_note_on, (channel, channel), (pitch, pitch), (tuning, tuning), (velocity, velocity),      \
      (length, length), (noteId, note_id))                                                                            \
    X(NoteOffEvent, v3_event_note_off, (channel, channel), (pitch, pitch), (velocity, velocity), (noteId, note_id),   \
      (tuning, tuning))                                                                                               \
    X(DataEvent, v3_event_data, (size, size), (type, type), (bytes, bytes))                                           \
    X(PolyPressureEvent, v3_event_poly_pressure, (channel, channel), (pitch, pitch), (pressure, pressure),            \
      (noteId, note_id))                                                                                              \
    X(NoteExpressionValueEvent, v3_event_note_expression_value, (typeId, type_id), (noteId, note_id), (value, value)) \
    X(ChordEvent, v3_event_chord, (root, root), (bassNote, bass_note), (mask, mask), (textLen, text_len),             \
      (text, text))                                                                                                   \
    X(ScaleEvent, v3_event_scale, (root, root), (mask, mask), (textLen, text_len), (text, text))                      \
    X(LegacyMIDICCOutEvent, v3_event_legacy_midi_cc_out, (controlNumber, cc_number), (channel, channel),              \
      (value, value), (value2, value2))                                                                               \
    X(Event, v3_event, (busIndex, bus_index), (sampleOffset, sample_offset), (ppqPosition, ppq_position),             \
      (flags, flags), (type, type), (noteOn, note_on), (noteOff, note_off), (data, data),                             \
      (polyPressure, poly_pressure), (noteExpressionValue, note_exp_value),                                           \
      (noteExpressionText, note_exp_text, vst3_abi::NoteExpressionTextEvent), (chord, chord), (scale, scale),         \
      (midiCCOut, midi_cc_out))

// String fields such as title and units are char16_t arrays here and int16_t arrays in travesty,
// which same_scalar accepts element by element.
#define EDITOR_RECORDS(X)                                                                                             \
    X(ParameterInfo, v3_param_info, (id, param_id), (title, title), (shortTitle, short_title), (units, units),        \
      (stepCount, step_count), (defaultNormalizedValue, default_normalised_value), (unitId, unit_id), (flags, flags)) \
    X(ViewRect, v3_view_rect, (left, left), (top, top), (right, right), (bottom, bottom))                             \
    X(UnitInfo, v3_unit_info, (id, id), (parentUnitId, parent_unit_id), (name, name),                                 \
      (programListId, program_list_id))                                                                               \
    X(ProgramListInfo, v3_program_list_info, (id, id), (name, name), (programCount, programCount))

// Every interface, its travesty table and id, the table it extends and all of its own methods
// in order. FUnknown, the root, extends nothing.

#define ROOT_INTERFACE(X) \
    X(FUnknown, v3_funknown, v3_funknown_iid, (queryInterface, query_interface), (addRef, ref), (release, unref))

// Each entry gives our interface, travesty's table and id, the name and type of the base table we
// embed, and then our own slots. getEventCount's third element pins its slot to an int32 result,
// apart from travesty's uint32.
#define INTERFACES(X)                                                                                                  \
    X(IPluginBase, v3_plugin_base, v3_plugin_base_iid, unknown, FUnknown, (initialize, initialize),                    \
      (terminate, terminate))                                                                                          \
    X(IPluginFactory, v3_plugin_factory, v3_plugin_factory_iid, unknown, FUnknown, (getFactoryInfo, get_factory_info), \
      (countClasses, num_classes), (getClassInfo, get_class_info), (createInstance, create_instance))                  \
    X(IPluginFactory2, v3_plugin_factory_2, v3_plugin_factory_2_iid, factory, IPluginFactory,                          \
      (getClassInfo2, get_class_info_2))                                                                               \
    X(IPluginFactory3, v3_plugin_factory_3, v3_plugin_factory_3_iid, factory2, IPluginFactory2,                        \
      (getClassInfoUnicode, get_class_info_utf16), (setHostContext, set_host_context))                                 \
    X(IComponent, v3_component, v3_component_iid, plugin_base, IPluginBase,                                            \
      (getControllerClassId, get_controller_class_id), (setIoMode, set_io_mode), (getBusCount, get_bus_count),         \
      (getBusInfo, get_bus_info), (getRoutingInfo, get_routing_info), (activateBus, activate_bus),                     \
      (setActive, set_active), (setState, set_state), (getState, get_state))                                           \
    X(IAudioProcessor, v3_audio_processor, v3_audio_processor_iid, unknown, FUnknown,                                  \
      (setBusArrangements, set_bus_arrangements), (getBusArrangement, get_bus_arrangement),                            \
      (canProcessSampleSize, can_process_sample_size), (getLatencySamples, get_latency_samples),                       \
      (setupProcessing, setup_processing), (setProcessing, set_processing), (process, process),                        \
      (getTailSamples, get_tail_samples))                                                                              \
    X(IProcessContextRequirements, v3_process_context_requirements, v3_process_context_requirements_iid, unknown,      \
      FUnknown, (getProcessContextRequirements, get_process_context_requirements))                                     \
    X(IParamValueQueue, v3_param_value_queue, v3_param_value_queue_iid, unknown, FUnknown,                             \
      (getParameterId, get_param_id), (getPointCount, get_point_count), (getPoint, get_point), (addPoint, add_point))  \
    X(IParameterChanges, v3_param_changes, v3_param_changes_iid, unknown, FUnknown,                                    \
      (getParameterCount, get_param_count), (getParameterData, get_param_data), (addParameterData, add_param_data))    \
    X(IEventList, v3_event_list, v3_event_list_iid, unknown, FUnknown,                                                 \
      (getEventCount, get_event_count, vst3_abi::int32(VST3_ABI_CALL*)(void*)), (getEvent, get_event),                 \
      (addEvent, add_event))                                                                                           \
    X(IBStream, v3_bstream, v3_bstream_iid, unknown, FUnknown, (read, read), (write, write), (seek, seek),             \
      (tell, tell))                                                                                                    \
    X(IEditController, v3_edit_controller, v3_edit_controller_iid, plugin_base, IPluginBase,                           \
      (setComponentState, set_component_state), (setState, set_state), (getState, get_state),                          \
      (getParameterCount, get_parameter_count), (getParameterInfo, get_parameter_info),                                \
      (getParamStringByValue, get_parameter_string_for_value),                                                         \
      (getParamValueByString, get_parameter_value_for_string),                                                         \
      (normalizedParamToPlain, normalised_parameter_to_plain),                                                         \
      (plainParamToNormalized, plain_parameter_to_normalised), (getParamNormalized, get_parameter_normalised),         \
      (setParamNormalized, set_parameter_normalised), (setComponentHandler, set_component_handler),                    \
      (createView, create_view))                                                                                       \
    X(IComponentHandler, v3_component_handler, v3_component_handler_iid, unknown, FUnknown, (beginEdit, begin_edit),   \
      (performEdit, perform_edit), (endEdit, end_edit), (restartComponent, restart_component))                         \
    X(IUnitInfo, v3_unit_information, v3_unit_information_iid, unknown, FUnknown, (getUnitCount, get_unit_count),      \
      (getUnitInfo, get_unit_info), (getProgramListCount, get_program_list_count),                                     \
      (getProgramListInfo, get_program_list_info), (getProgramName, get_program_name),                                 \
      (getProgramInfo, get_program_info), (hasProgramPitchNames, has_program_pitch_names),                             \
      (getProgramPitchName, get_program_pitch_name), (getSelectedUnit, get_selected_unit), (selectUnit, select_unit),  \
      (getUnitByBus, get_unit_by_bus), (setUnitProgramData, set_unit_program_data))                                    \
    X(IPlugView, v3_plugin_view, v3_plugin_view_iid, unknown, FUnknown,                                                \
      (isPlatformTypeSupported, is_platform_type_supported), (attached, attached), (removed, removed),                 \
      (onWheel, on_wheel), (onKeyDown, on_key_down), (onKeyUp, on_key_up), (getSize, get_size), (onSize, on_size),     \
      (onFocus, on_focus), (setFrame, set_frame), (canResize, can_resize),                                             \
      (checkSizeConstraint, check_size_constraint))                                                                    \
    X(IPlugFrame, v3_plugin_frame, v3_plugin_frame_iid, unknown, FUnknown, (resizeView, resize_view))                  \
    X(IPlugViewContentScaleSupport, v3_plugin_view_content_scale, v3_plugin_view_content_scale_iid, unknown, FUnknown, \
      (setContentScaleFactor, set_content_scale_factor))                                                               \
    X(IEventHandler, v3_event_handler, v3_event_handler_iid, unknown, FUnknown, (onFDIsSet, on_fd_is_set))             \
    X(ITimerHandler, v3_timer_handler, v3_timer_handler_iid, unknown, FUnknown, (onTimer, on_timer))                   \
    X(IRunLoop, v3_run_loop, v3_run_loop_iid, unknown, FUnknown, (registerEventHandler, register_event_handler),       \
      (unregisterEventHandler, unregister_event_handler), (registerTimer, register_timer),                             \
      (unregisterTimer, unregister_timer))                                                                             \
    X(IAttributeList, v3_attribute_list, v3_attribute_list_iid, unknown, FUnknown, (setInt, set_int),                  \
      (getInt, get_int), (setFloat, set_float), (getFloat, get_float), (setString, set_string),                        \
      (getString, get_string), (setBinary, set_binary), (getBinary, get_binary))                                       \
    X(IMessage, v3_message, v3_message_iid, unknown, FUnknown, (getMessageID, get_message_id),                         \
      (setMessageID, set_message_id), (getAttributes, get_attributes))                                                 \
    X(IConnectionPoint, v3_connection_point, v3_connection_point_iid, unknown, FUnknown, (connect, connect),           \
      (disconnect, disconnect), (notify, notify))                                                                      \
    X(IHostApplication, v3_host_application, v3_host_application_iid, unknown, FUnknown, (getName, get_name),          \
      (createInstance, create_instance))

// All pairs must be known before any comparison, since fields and parameters point across them.
FACTORY_RECORDS(DECLARE_RECORD_COUNTERPART)
PROCESSING_RECORDS(DECLARE_RECORD_COUNTERPART)
EVENT_RECORDS(DECLARE_RECORD_COUNTERPART)
EDITOR_RECORDS(DECLARE_RECORD_COUNTERPART)
ROOT_INTERFACE(DECLARE_INTERFACE_COUNTERPART)
INTERFACES(DECLARE_INTERFACE_COUNTERPART)

FACTORY_RECORDS(RECORD_MATCHES)
PROCESSING_RECORDS(RECORD_MATCHES)
EVENT_RECORDS(RECORD_MATCHES)
EDITOR_RECORDS(RECORD_MATCHES)
ROOT_INTERFACE(ROOT_INTERFACE_MATCHES)
INTERFACES(INTERFACE_MATCHES)

// ---------------------------------------------------------------------------------------
// Constants present in both.

struct NumberCase {
    // Stringized travesty expression, printed when the values differ.
    const char* name;
    // Both sides are widened to long long, so unsigned enumerators and signed constants compare
    // without conversion. An all-ones 32-bit value stays distinct from −1.
    long long ours;
    long long theirs;
};

// Qualifies our name under vst3_abi, so nested names such as BusInfo::kDefaultActive resolve.
// #theirs spells a compound expression in full, for example "V3_SPEAKER_L | V3_SPEAKER_R".
#define SAME_NUMBER(ours, theirs) \
    NumberCase { #theirs, static_cast < long long>(vst3_abi::ours), static_cast < long long>(theirs) }

// SpeakerArr::kStereo is checked against the OR of the left and right bits, and kMono against the
// single mono bit, so the arrangements are tied to the speaker constants above them.
constexpr NumberCase shared_numbers[] = {
    SAME_NUMBER(kAudio, V3_AUDIO),
    SAME_NUMBER(kEvent, V3_EVENT),
    SAME_NUMBER(kInput, V3_INPUT),
    SAME_NUMBER(kOutput, V3_OUTPUT),
    SAME_NUMBER(kMain, V3_MAIN),
    SAME_NUMBER(kAux, V3_AUX),
    SAME_NUMBER(BusInfo::kDefaultActive, V3_DEFAULT_ACTIVE),
    SAME_NUMBER(BusInfo::kIsControlVoltage, V3_IS_CONTROL_VOLTAGE),
    SAME_NUMBER(kSimple, V3_SIMPLE),
    SAME_NUMBER(kAdvanced, V3_ADVANCED),
    SAME_NUMBER(kOfflineProcessing, V3_OFFLINE_PROCESSING),
    SAME_NUMBER(kDistributable, V3_DISTRIBUTABLE),
    SAME_NUMBER(kSimpleModeSupported, V3_SIMPLE_MODE),
    SAME_NUMBER(IBStream::kIBSeekSet, V3_SEEK_SET),
    SAME_NUMBER(IBStream::kIBSeekCur, V3_SEEK_CUR),
    SAME_NUMBER(IBStream::kIBSeekEnd, V3_SEEK_END),

    SAME_NUMBER(kSpeakerL, V3_SPEAKER_L),
    SAME_NUMBER(kSpeakerR, V3_SPEAKER_R),
    SAME_NUMBER(kSpeakerC, V3_SPEAKER_C),
    SAME_NUMBER(kSpeakerLfe, V3_SPEAKER_LFE),
    SAME_NUMBER(kSpeakerLs, V3_SPEAKER_LS),
    SAME_NUMBER(kSpeakerRs, V3_SPEAKER_RS),
    SAME_NUMBER(kSpeakerM, V3_SPEAKER_M),
    SAME_NUMBER(SpeakerArr::kMono, V3_SPEAKER_M),
    SAME_NUMBER(SpeakerArr::kStereo, V3_SPEAKER_L | V3_SPEAKER_R),

    SAME_NUMBER(kRealtime, V3_REALTIME),
    SAME_NUMBER(kPrefetch, V3_PREFETCH),
    SAME_NUMBER(kOffline, V3_OFFLINE),
    SAME_NUMBER(kSample32, V3_SAMPLE_32),
    SAME_NUMBER(kSample64, V3_SAMPLE_64),

    SAME_NUMBER(ProcessContext::kPlaying, V3_PROCESS_CTX_PLAYING),
    SAME_NUMBER(ProcessContext::kCycleActive, V3_PROCESS_CTX_CYCLE_ACTIVE),
    SAME_NUMBER(ProcessContext::kRecording, V3_PROCESS_CTX_RECORDING),
    SAME_NUMBER(ProcessContext::kSystemTimeValid, V3_PROCESS_CTX_SYSTEM_TIME_VALID),
    SAME_NUMBER(ProcessContext::kContTimeValid, V3_PROCESS_CTX_CONT_TIME_VALID),
    SAME_NUMBER(ProcessContext::kProjectTimeMusicValid, V3_PROCESS_CTX_PROJECT_TIME_VALID),
    SAME_NUMBER(ProcessContext::kBarPositionValid, V3_PROCESS_CTX_BAR_POSITION_VALID),
    SAME_NUMBER(ProcessContext::kCycleValid, V3_PROCESS_CTX_CYCLE_VALID),
    SAME_NUMBER(ProcessContext::kTempoValid, V3_PROCESS_CTX_TEMPO_VALID),
    SAME_NUMBER(ProcessContext::kTimeSigValid, V3_PROCESS_CTX_TIME_SIG_VALID),
    SAME_NUMBER(ProcessContext::kChordValid, V3_PROCESS_CTX_CHORD_VALID),
    SAME_NUMBER(ProcessContext::kSmpteValid, V3_PROCESS_CTX_SMPTE_VALID),
    SAME_NUMBER(ProcessContext::kClockValid, V3_PROCESS_CTX_NEXT_CLOCK_VALID),

    SAME_NUMBER(IProcessContextRequirements::kNeedSystemTime, V3_PROCESS_CTX_NEED_SYSTEM_TIME),
    SAME_NUMBER(IProcessContextRequirements::kNeedContinousTimeSamples, V3_PROCESS_CTX_NEED_CONTINUOUS_TIME),
    SAME_NUMBER(IProcessContextRequirements::kNeedProjectTimeMusic, V3_PROCESS_CTX_NEED_PROJECT_TIME),
    SAME_NUMBER(IProcessContextRequirements::kNeedBarPositionMusic, V3_PROCESS_CTX_NEED_BAR_POSITION),
    SAME_NUMBER(IProcessContextRequirements::kNeedCycleMusic, V3_PROCESS_CTX_NEED_CYCLE),
    SAME_NUMBER(IProcessContextRequirements::kNeedSamplesToNextClock, V3_PROCESS_CTX_NEED_NEXT_CLOCK),
    SAME_NUMBER(IProcessContextRequirements::kNeedTempo, V3_PROCESS_CTX_NEED_TEMPO),
    SAME_NUMBER(IProcessContextRequirements::kNeedTimeSignature, V3_PROCESS_CTX_NEED_TIME_SIG),
    SAME_NUMBER(IProcessContextRequirements::kNeedChord, V3_PROCESS_CTX_NEED_CHORD),
    SAME_NUMBER(IProcessContextRequirements::kNeedFrameRate, V3_PROCESS_CTX_NEED_FRAME_RATE),
    SAME_NUMBER(IProcessContextRequirements::kNeedTransportState, V3_PROCESS_CTX_NEED_TRANSPORT_STATE),

    SAME_NUMBER(Event::kIsLive, V3_EVENT_IS_LIVE),
    SAME_NUMBER(Event::kNoteOnEvent, V3_EVENT_NOTE_ON),
    SAME_NUMBER(Event::kNoteOffEvent, V3_EVENT_NOTE_OFF),
    SAME_NUMBER(Event::kDataEvent, V3_EVENT_DATA),
    SAME_NUMBER(Event::kPolyPressureEvent, V3_EVENT_POLY_PRESSURE),
    SAME_NUMBER(Event::kNoteExpressionValueEvent, V3_EVENT_NOTE_EXP_VALUE),
    SAME_NUMBER(Event::kNoteExpressionTextEvent, V3_EVENT_NOTE_EXP_TEXT),
    SAME_NUMBER(Event::kChordEvent, V3_EVENT_CHORD),
    SAME_NUMBER(Event::kScaleEvent, V3_EVENT_SCALE),
    SAME_NUMBER(Event::kLegacyMIDICCOutEvent, V3_EVENT_LEGACY_MIDI_CC_OUT),

    SAME_NUMBER(ParameterInfo::kCanAutomate, V3_PARAM_CAN_AUTOMATE),
    SAME_NUMBER(ParameterInfo::kIsReadOnly, V3_PARAM_READ_ONLY),
    SAME_NUMBER(ParameterInfo::kIsWrapAround, V3_PARAM_WRAP_AROUND),
    SAME_NUMBER(ParameterInfo::kIsList, V3_PARAM_IS_LIST),
    SAME_NUMBER(ParameterInfo::kIsHidden, V3_PARAM_IS_HIDDEN),
    SAME_NUMBER(ParameterInfo::kIsProgramChange, V3_PARAM_PROGRAM_CHANGE),
    SAME_NUMBER(ParameterInfo::kIsBypass, V3_PARAM_IS_BYPASS),

    SAME_NUMBER(kReloadComponent, V3_RESTART_RELOAD_COMPONENT),
    SAME_NUMBER(kIoChanged, V3_RESTART_IO_CHANGED),
    SAME_NUMBER(kParamValuesChanged, V3_RESTART_PARAM_VALUES_CHANGED),
    SAME_NUMBER(kLatencyChanged, V3_RESTART_LATENCY_CHANGED),
    SAME_NUMBER(kParamTitlesChanged, V3_RESTART_PARAM_TITLES_CHANGED),
    SAME_NUMBER(kMidiCCAssignmentChanged, V3_RESTART_MIDI_CC_ASSIGNMENT_CHANGED),
    SAME_NUMBER(kNoteExpressionChanged, V3_RESTART_NOTE_EXPRESSION_CHANGED),
    SAME_NUMBER(kIoTitlesChanged, V3_RESTART_IO_TITLES_CHANGED),
    SAME_NUMBER(kPrefetchableSupportChanged, V3_RESTART_PREFETCHABLE_SUPPORT_CHANGED),
    SAME_NUMBER(kRoutingInfoChanged, V3_RESTART_ROUTING_INFO_CHANGED),
};

TEST(Vst3AbiCrosscheck, NumericConstantsMatchTravesty) {
    // Every entry is checked, so all mismatches appear in one run, each named by travesty's
    // spelling.
    for (const NumberCase& c : shared_numbers) {
        EXPECT_EQ(c.ours, c.theirs) << c.name;
    }
}

// The codes are compared as the 32-bit tresult they travel as: travesty's COM values are
// unsigned enumerators, ours their bit patterns in a signed value.
TEST(Vst3AbiCrosscheck, ResultCodesMatchTravestyOnThisPlatform) {
    struct Case {
        const char* name;
        vst3_abi::tresult ours;
        vst3_abi::tresult theirs;
    };
    // Casting travesty's unsigned values to tresult keeps their 32 bits. A value with the top bit
    // set becomes negative, as our signed constants are.
    const Case cases[] = {
        {"V3_NO_INTERFACE", vst3_abi::kNoInterface, static_cast<vst3_abi::tresult>(V3_NO_INTERFACE)},
        {"V3_OK", vst3_abi::kResultOk, static_cast<vst3_abi::tresult>(V3_OK)},
        {"V3_TRUE", vst3_abi::kResultTrue, static_cast<vst3_abi::tresult>(V3_TRUE)},
        {"V3_FALSE", vst3_abi::kResultFalse, static_cast<vst3_abi::tresult>(V3_FALSE)},
        {"V3_INVALID_ARG", vst3_abi::kInvalidArgument, static_cast<vst3_abi::tresult>(V3_INVALID_ARG)},
        {"V3_NOT_IMPLEMENTED", vst3_abi::kNotImplemented, static_cast<vst3_abi::tresult>(V3_NOT_IMPLEMENTED)},
        {"V3_INTERNAL_ERR", vst3_abi::kInternalError, static_cast<vst3_abi::tresult>(V3_INTERNAL_ERR)},
        {"V3_NOT_INITIALIZED", vst3_abi::kNotInitialized, static_cast<vst3_abi::tresult>(V3_NOT_INITIALIZED)},
        {"V3_NOMEM", vst3_abi::kOutOfMemory, static_cast<vst3_abi::tresult>(V3_NOMEM)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ours, c.theirs) << c.name;
    }
    // On COM platforms every failure is an HRESULT with the severity bit set, which Windows hosts
    // test for (FAILED()): negative as a tresult.
    if (VST3_ABI_COM_COMPATIBLE) {
        // Codes equal to either success value are skipped, whatever their name. Every other code
        // must have the top bit set.
        for (const Case& c : cases) {
            if (c.ours != vst3_abi::kResultOk && c.ours != vst3_abi::kResultFalse) {
                EXPECT_LT(c.ours, 0) << c.name;
            }
        }
    }
}

TEST(Vst3AbiCrosscheck, PlatformTypesMatchTravesty) {
    // Wrapping ours in string_view compares the characters up to the terminator, not the addresses
    // of two literals.
    EXPECT_EQ(std::string_view{vst3_abi::kPlatformTypeHWND}, V3_VIEW_PLATFORM_TYPE_HWND);
    EXPECT_EQ(std::string_view{vst3_abi::kPlatformTypeX11EmbedWindowID}, V3_VIEW_PLATFORM_TYPE_X11);
    EXPECT_EQ(std::string_view{vst3_abi::kPlatformTypeNSView}, V3_VIEW_PLATFORM_TYPE_NSVIEW);
}

// ---------------------------------------------------------------------------------------
// Ids, independently of travesty's macro: IComponent's as published, E831FF31-F2D54301-928EBBEE-25697802.

constexpr std::uint8_t component_id_plain[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                                 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
// As the GUID {E831FF31-F2D5-4301-928E-BBEE25697802}: Data1, Data2 and Data3 little-endian.
constexpr std::uint8_t component_id_com[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                               0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};

TEST(Vst3AbiUid, MakeUidLaysTheWordsOutInEitherByteOrder) {
    // Each word is laid out most significant byte first, so 0xE831FF31 becomes E8 31 FF 31, and so
    // on through all four words.
    constexpr auto plain =
        vst3_abi::make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802, vst3_abi::UidByteOrder::plain);
    // The first word is byte-reversed (31 FF 31 E8) and each 16-bit half of the second word is
    // reversed (D5 F2 01 43). The last two words keep plain order, as the table above shows.
    constexpr auto com =
        vst3_abi::make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802, vst3_abi::UidByteOrder::com);
    // Checked at compile time to prove make_uid is constexpr, and repeated at run time so the
    // result also shows in the test report.
    static_assert(same_id(plain, component_id_plain));
    static_assert(same_id(com, component_id_com));
    EXPECT_TRUE(same_id(plain, component_id_plain));
    EXPECT_TRUE(same_id(com, component_id_com));
}

TEST(Vst3AbiUid, IdsAreInTheByteOrderOfThePlatformBuiltFor) {
#if defined(_WIN32)
    // On Windows the ids must be in COM order, so a GUID read from them gives back the published
    // words.
    EXPECT_TRUE(same_id(vst3_abi::IComponent::iid, component_id_com));
    // What COM byte order means: the bytes read back as a GUID give the published words.
    struct Guid {
        std::uint32_t data1;
        std::uint16_t data2;
        std::uint16_t data3;
        std::uint8_t data4[8];
    };
    Guid guid{};
    // memcpy reads the bytes in the platform's own order. On a little-endian Windows target the
    // reversed words of COM order therefore come back as the published values.
    std::memcpy(&guid, vst3_abi::IComponent::iid.bytes, sizeof guid);
    EXPECT_EQ(guid.data1, 0xE831FF31u);
    EXPECT_EQ(guid.data2, 0xF2D5u);
    EXPECT_EQ(guid.data3, 0x4301u);
#else
    // Elsewhere the ids are in plain order, byte for byte as published.
    EXPECT_TRUE(same_id(vst3_abi::IComponent::iid, component_id_plain));
#endif
}

TEST(Vst3AbiUid, MatchesAllSixteenBytesAndCopiesNoMore) {
    const vst3_abi::Uid& id = vst3_abi::IComponent::iid;
    EXPECT_TRUE(id.matches(id.bytes));
    // A null id matches nothing rather than being read.
    EXPECT_FALSE(id.matches(nullptr));
    // Flipping the lowest bit of the first, a middle and the last byte shows that the comparison
    // reaches every position, not just a prefix.
    for (const std::size_t changed : {std::size_t{0}, std::size_t{7}, std::size_t{15}}) {
        vst3_abi::TUID other;
        id.copy_to(other);
        other[changed] = static_cast<char>(other[changed] ^ 1);
        EXPECT_FALSE(id.matches(other)) << "byte " << changed;
    }
    // With no order given, make_uid must produce IComponent's id. Since the test above fixes that
    // id to the platform's order, the default order is the platform's.
    EXPECT_EQ(id, vst3_abi::make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802));
    // A different interface's id must compare unequal, so the equality above is not trivially
    // true.
    EXPECT_NE(id, vst3_abi::IAudioProcessor::iid);

    // Two bytes more than an id, each set to a 0x5A sentinel. copy_to writes at offset 1, so the
    // first and last bytes show any write outside the 16.
    char buffer[18];
    std::memset(buffer, 0x5A, sizeof buffer);
    id.copy_to(buffer + 1);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(buffer[17], 0x5A);
    EXPECT_EQ(std::memcmp(buffer + 1, id.bytes, 16), 0);
}

// ---------------------------------------------------------------------------------------
// Round trips. The layouts above are proven at compile time; these prove that calls go through:
// that both sides agree on the calling convention, on how floats, doubles, small integers and
// the UTF-16 buffers pass, and on which of our functions a host's slot reaches.

// An edit controller built on our declarations, driven as a host built on travesty drives it.
struct Controller {
    // First member, so the pointer a host holds to iface is also a pointer to the whole
    // Controller, which is what `of` relies on.
    vst3_abi::IEditController iface;
    // Starts at 1, as for an object handed out by its creator. Query and addRef raise it, release
    // lowers it, and nothing frees the object at zero because it lives on the test's stack.
    vst3_abi::uint32 references = 1;
    // Kept exactly as received, so the test can compare addresses.
    vst3_abi::FUnknown* context = nullptr;
    vst3_abi::ParamID set_id = 0;
    // −1 lies outside the normalized range, so it shows that setParamNormalized was never called.
    vst3_abi::ParamValue set_value = -1.0;
    // The pointer is stored, not the text, so it is valid only while the caller's string lives.
    vst3_abi::FIDString view_name = nullptr;

    static Controller& of(void* self) { return *static_cast<Controller*>(self); }
};

// Answers for FUnknown, IPluginBase and IEditController with the same object, and counts one
// reference for each success. On refusal it writes null into the out pointer, which the test
// checks.
vst3_abi::tresult VST3_ABI_CALL controller_query(void* self, const vst3_abi::TUID interface_id, void** object) {
    using namespace vst3_abi;
    if (FUnknown::iid.matches(interface_id) || IPluginBase::iid.matches(interface_id) ||
        IEditController::iid.matches(interface_id)) {
        ++Controller::of(self).references;
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}
// Returns the new count, which the test reads back through travesty's unref.
vst3_abi::uint32 VST3_ABI_CALL controller_add_ref(void* self) { return ++Controller::of(self).references; }
vst3_abi::uint32 VST3_ABI_CALL controller_release(void* self) { return --Controller::of(self).references; }
vst3_abi::tresult VST3_ABI_CALL controller_initialize(void* self, vst3_abi::FUnknown* context) {
    Controller::of(self).context = context;
    return vst3_abi::kResultOk;
}
vst3_abi::tresult VST3_ABI_CALL controller_terminate(void*) { return vst3_abi::kResultOk; }
vst3_abi::int32 VST3_ABI_CALL controller_parameter_count(void*) { return 3; }
// Zeroes the whole record first, so the fields the test does not set arrive as 0. The id is 40
// plus the index, so index 2 comes back as 42. Copying all of u"Rate" copies five units, the
// terminator included, so title[4] is 0.
vst3_abi::tresult VST3_ABI_CALL controller_parameter_info(void*, vst3_abi::int32 index, vst3_abi::ParameterInfo* info) {
    *info = {};
    info->id = 40 + static_cast<vst3_abi::ParamID>(index);
    constexpr char16_t title[] = u"Rate";
    std::copy(std::begin(title), std::end(title), info->title);
    info->stepCount = 3;
    info->defaultNormalizedValue = 0.75;
    info->flags = vst3_abi::ParameterInfo::kCanAutomate | vst3_abi::ParameterInfo::kIsList;
    return vst3_abi::kResultOk;
}
// Copies four units, the terminator included.
vst3_abi::tresult VST3_ABI_CALL controller_string_by_value(void*, vst3_abi::ParamID id, vst3_abi::ParamValue value,
                                                           vst3_abi::String128 string) {
    // "1/8" for id 8 at 0.5: proves the id, the double and the buffer all arrived.
    if (id != 8 || value != 0.5) return vst3_abi::kInvalidArgument;
    constexpr char16_t text[] = u"1/8";
    std::copy(std::begin(text), std::end(text), string);
    return vst3_abi::kResultOk;
}
// The id goes in the thousands and the value in the fraction, so swapped or truncated arguments
// show in the result: id 7 and 0.25 give exactly 7000.25.
vst3_abi::ParamValue VST3_ABI_CALL controller_to_plain(void*, vst3_abi::ParamID id, vst3_abi::ParamValue value) {
    return id * 1000.0 + value;
}
vst3_abi::tresult VST3_ABI_CALL controller_set_normalized(void* self, vst3_abi::ParamID id,
                                                          vst3_abi::ParamValue value) {
    Controller::of(self).set_id = id;
    Controller::of(self).set_value = value;
    return vst3_abi::kResultOk;
}
// Records the name pointer and returns no view, so only the passing of the string is tested.
vst3_abi::IPlugView* VST3_ABI_CALL controller_create_view(void* self, vst3_abi::FIDString name) {
    Controller::of(self).view_name = name;
    return nullptr;
}

// Slots no test calls stay null, spelled out: a plug-in's own tables leave none out.
constexpr vst3_abi::IEditController::Vtbl controller_vtbl{
    .plugin_base = {.unknown = {.queryInterface = controller_query,
                                .addRef = controller_add_ref,
                                .release = controller_release},
                    .initialize = controller_initialize,
                    .terminate = controller_terminate},
    .setComponentState = nullptr,
    .setState = nullptr,
    .getState = nullptr,
    .getParameterCount = controller_parameter_count,
    .getParameterInfo = controller_parameter_info,
    .getParamStringByValue = controller_string_by_value,
    .getParamValueByString = nullptr,
    .normalizedParamToPlain = controller_to_plain,
    .plainParamToNormalized = nullptr,
    .getParamNormalized = nullptr,
    .setParamNormalized = controller_set_normalized,
    .setComponentHandler = nullptr,
    .createView = controller_create_view,
};

TEST(Vst3AbiRoundTrip, ATravestyHostDrivesAControllerDeclaredHere) {
    // Aggregate initialization sets iface's table pointer. The other fields keep their defaults.
    Controller controller{{&controller_vtbl}};
    // What a travesty host holds: a pointer to the object's table pointer.
    auto** host_view = reinterpret_cast<v3_edit_controller**>(&controller.iface);

    v3_edit_controller** queried = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(host_view, v3_edit_controller_iid, &queried), vst3_abi::kResultOk);
    // The controller answers with itself, so the host gets back the very pointer it asked through.
    EXPECT_EQ(queried, host_view);
    // The successful query counted one reference on top of the initial one.
    EXPECT_EQ(controller.references, 2u);
    v3_component** refused = nullptr;
    // IComponent is not among the three ids the controller answers.
    EXPECT_EQ(v3_cpp_obj_query_interface(host_view, v3_component_iid, &refused), vst3_abi::kNoInterface);
    EXPECT_EQ(refused, nullptr);
    // Releasing the queried reference brings the count back to its starting 1.
    EXPECT_EQ(v3_cpp_obj_unref(host_view), 1u);

    // One word of storage whose address serves as a host's object pointer. The controller only
    // stores it and never follows it.
    void* host_context_word = nullptr;
    auto** host_context = reinterpret_cast<v3_funknown**>(&host_context_word);
    EXPECT_EQ(v3_cpp_obj_initialize(host_view, host_context), vst3_abi::kResultOk);
    EXPECT_EQ(static_cast<void*>(controller.context), static_cast<void*>(host_context));

    // The table is read through the host's double pointer, so every call below reaches our
    // function by travesty's slot position.
    v3_edit_controller* table = v3_cpp_obj(host_view);
    EXPECT_EQ(table->get_parameter_count(host_view), 3);

    v3_param_info info{};
    // Index 2 gives id 40 + 2.
    ASSERT_EQ(table->get_parameter_info(host_view, 2, &info), vst3_abi::kResultOk);
    EXPECT_EQ(info.param_id, 42u);
    // Only the first and last letters and the terminator are checked, enough to show that the
    // UTF-16 units crossed in order and unshifted.
    EXPECT_EQ(info.title[0], 'R');
    EXPECT_EQ(info.title[3], 'e');
    EXPECT_EQ(info.title[4], 0);
    EXPECT_EQ(info.step_count, 3);
    // 0.75 is exact in binary, so exact equality is a fair test of the double's passage.
    EXPECT_EQ(info.default_normalised_value, 0.75);
    EXPECT_EQ(info.flags, V3_PARAM_CAN_AUTOMATE | V3_PARAM_IS_LIST);

    v3_str_128 text{};
    // Id 8 and 0.5 are the only arguments the controller accepts. Any other pair returns
    // kInvalidArgument and fails the assertion.
    ASSERT_EQ(table->get_parameter_string_for_value(host_view, 8, 0.5, text), vst3_abi::kResultOk);
    EXPECT_EQ(text[0], '1');
    EXPECT_EQ(text[1], '/');
    EXPECT_EQ(text[2], '8');
    EXPECT_EQ(text[3], 0);

    // 7 × 1000 + 0.25, exact in double arithmetic.
    EXPECT_EQ(table->normalised_parameter_to_plain(host_view, 7, 0.25), 7000.25);
    EXPECT_EQ(table->set_parameter_normalised(host_view, 9, 0.625), vst3_abi::kResultOk);
    EXPECT_EQ(controller.set_id, 9u);
    EXPECT_EQ(controller.set_value, 0.625);
    EXPECT_EQ(table->create_view(host_view, "editor"), nullptr);
    ASSERT_NE(controller.view_name, nullptr);
    // Compared by content with kEditor, which the last test ties to the literal "editor".
    EXPECT_EQ(std::string_view{controller.view_name}, vst3_abi::kEditor);

    EXPECT_EQ(v3_cpp_obj_terminate(host_view), vst3_abi::kResultOk);
}

// A travesty host's process call: its buffers, context, parameter changes and event list, handed
// to a processor declared here, which reads them through our declarations.

struct HostQueue {
    // The whole object is its table pointer, so its address is what travesty treats as a
    // v3_param_value_queue**. Our side reads the same table as FUnknown's slots followed by the
    // queue's own.
    const v3_param_value_queue_cpp* vtbl;
};
struct HostChanges {
    const v3_param_changes_cpp* vtbl;
    // Stored after the table pointer, so host_changes_get can hand out this queue from the object
    // pointer it receives.
    HostQueue* queue;
};
struct HostEvents {
    const v3_event_list_cpp* vtbl;
    // Stored inline and copied out whole by host_events_get.
    v3_event events[2];
};

// Refuses every id and reports a fixed count of 1, since these host objects live on the test's
// stack.
v3_result V3_API host_query(void*, const v3_tuid, void** object) {
    *object = nullptr;
    return V3_NO_INTERFACE;
}
uint32_t V3_API host_reference(void*) { return 1; }
v3_param_id V3_API host_queue_id(void*) { return 12; }
int32_t V3_API host_queue_count(void*) { return 1; }
// Only index 0 exists, with offset 17 and value 0.375, both chosen so that neither could appear by
// accident.
v3_result V3_API host_queue_point(void*, int32_t index, int32_t* sample_offset, double* value) {
    if (index != 0) return V3_INVALID_ARG;
    *sample_offset = 17;
    *value = 0.375;
    return V3_OK;
}
v3_result V3_API host_queue_add(void*, int32_t, double, int32_t*) { return V3_NOT_IMPLEMENTED; }
int32_t V3_API host_changes_count(void*) { return 1; }
// Hands back the stored HostQueue as travesty's double pointer. Our side reads the same address as
// an IParamValueQueue*.
v3_param_value_queue** V3_API host_changes_get(void* self, int32_t index) {
    if (index != 0) return nullptr;
    return reinterpret_cast<v3_param_value_queue**>(static_cast<HostChanges*>(self)->queue);
}
v3_param_value_queue** V3_API host_changes_add(void*, v3_param_id*, int32_t*) { return nullptr; }
// The value 2 reads the same whether the caller takes it as signed or unsigned.
uint32_t V3_API host_events_count(void*) { return 2; }
// Only indices 0 and 1 are valid. The whole travesty event is copied into storage that our side
// declared as an Event.
v3_result V3_API host_events_get(void* self, int32_t index, v3_event* event) {
    if (index < 0 || index > 1) return V3_INVALID_ARG;
    *event = static_cast<HostEvents*>(self)->events[index];
    return V3_OK;
}
v3_result V3_API host_events_add(void*, v3_event*) { return V3_NOT_IMPLEMENTED; }

// A travesty combined table: FUnknown's three slots first, then the queue's own four.
// host_reference serves both addRef and release.
const v3_param_value_queue_cpp host_queue_table{{host_query, host_reference, host_reference},
                                                {host_queue_id, host_queue_count, host_queue_point, host_queue_add}};
const v3_param_changes_cpp host_changes_table{{host_query, host_reference, host_reference},
                                              {host_changes_count, host_changes_get, host_changes_add}};
const v3_event_list_cpp host_events_table{{host_query, host_reference, host_reference},
                                          {host_events_count, host_events_get, host_events_add}};

// What the processor saw, for the test to check.
struct Seen {
    // Written only when the context marks the tempo valid, so 0 means it was not read.
    double tempo = 0.0;
    vst3_abi::ParamID parameter = 0;
    // −1 means no point was read, since 0 is a valid sample offset.
    vst3_abi::int32 point_offset = -1;
    vst3_abi::ParamValue point_value = -1.0;
    vst3_abi::int32 note_ons = 0;
    vst3_abi::int16 pitch = 0;
    float velocity = 0.0f;
    // Taken only from a note-on, so the note-off's offset cannot overwrite it.
    vst3_abi::int32 note_offset = -1;
    vst3_abi::int32 note_offs = 0;
};
// A global because the processor object here is only a table pointer, with no state of its own to
// write into. Each test resets it before use.
Seen seen;

// Accepts only 32-bit samples on exactly one input bus and one output bus. Anything else returns
// kInvalidArgument, so a misread field shows as a failed call.
vst3_abi::tresult VST3_ABI_CALL processor_process(void*, vst3_abi::ProcessData* data) {
    using namespace vst3_abi;
    if (data->symbolicSampleSize != kSample32 || data->numInputs != 1 || data->numOutputs != 1) {
        return kInvalidArgument;
    }
    // The tempo is read only when the flag is set, as the host sets it below.
    if (data->processContext != nullptr && (data->processContext->state & ProcessContext::kTempoValid) != 0) {
        seen.tempo = data->processContext->tempo;
    }
    if (IParameterChanges* changes = data->inputParameterChanges; changes != nullptr) {
        // Every queue is visited, but the seen fields keep only the last queue's id and its first
        // point.
        for (int32 i = 0; i < changes->vtbl->getParameterCount(changes); ++i) {
            IParamValueQueue* queue = changes->vtbl->getParameterData(changes, i);
            seen.parameter = queue->vtbl->getParameterId(queue);
            queue->vtbl->getPoint(queue, 0, &seen.point_offset, &seen.point_value);
        }
    }
    if (IEventList* events = data->inputEvents; events != nullptr) {
        // The count is read through our int32 declaration of the slot.
        for (int32 i = 0; i < events->vtbl->getEventCount(events); ++i) {
            Event event{};
            // An event the list refuses is skipped, not counted.
            if (events->vtbl->getEvent(events, i, &event) != kResultOk) continue;
            if (event.type == Event::kNoteOnEvent) {
                ++seen.note_ons;
                seen.pitch = event.noteOn.pitch;
                seen.velocity = event.noteOn.velocity;
                seen.note_offset = event.sampleOffset;
            } else if (event.type == Event::kNoteOffEvent) {
                ++seen.note_offs;
            }
        }
    }
    const AudioBusBuffers& in = data->inputs[0];
    AudioBusBuffers& out = data->outputs[0];
    // Loops over the output's channel count and reads the input at the same index, so the input
    // must carry at least as many channels.
    for (int32 channel = 0; channel < out.numChannels; ++channel) {
        for (int32 i = 0; i < data->numSamples; ++i) {
            // Halving each sample makes every output value depend on its own input, so swapped
            // channels or a misplaced buffer pointer would show.
            out.channelBuffers32[channel][i] = 0.5f * in.channelBuffers32[channel][i];
        }
    }
    // Passed through unchanged, so the test can see that the field crossed intact.
    out.silenceFlags = in.silenceFlags;
    return kResultOk;
}

// The host below calls process alone.
constexpr vst3_abi::IAudioProcessor::Vtbl processor_vtbl{
    .unknown = {},
    .setBusArrangements = nullptr,
    .getBusArrangement = nullptr,
    .canProcessSampleSize = nullptr,
    .getLatencySamples = nullptr,
    .setupProcessing = nullptr,
    .setProcessing = nullptr,
    .process = processor_process,
    .getTailSamples = nullptr,
};

TEST(Vst3AbiRoundTrip, ATravestyHostsProcessCallReachesAProcessorDeclaredHere) {
    // Clears anything an earlier run left in the global.
    seen = {};
    // Our processor object: only its table pointer, whose address the host treats as its double
    // pointer.
    vst3_abi::IAudioProcessor processor{&processor_vtbl};
    auto** host_view = reinterpret_cast<v3_audio_processor**>(&processor);

    // A different value in every sample and opposite signs per channel, so each position and each
    // channel is told apart after halving.
    float left_in[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    float right_in[4] = {-1.0f, -2.0f, -3.0f, -4.0f};
    float left_out[4] = {};
    float right_out[4] = {};
    float* inputs[2] = {left_in, right_in};
    float* outputs[2] = {left_out, right_out};
    v3_audio_bus_buffers in{};
    in.num_channels = 2;
    // Only the right channel's bit is set. The test expects the same bits back from the output.
    in.channel_silence_bitset = 0b10;
    in.channel_buffers_32 = inputs;
    v3_audio_bus_buffers out{};
    out.num_channels = 2;
    out.channel_buffers_32 = outputs;

    v3_process_context context{};
    // TEMPO_VALID is what lets the processor read bpm. Without it seen.tempo would stay 0.
    context.state = V3_PROCESS_CTX_PLAYING | V3_PROCESS_CTX_TEMPO_VALID;
    context.sample_rate = 48000.0;
    context.bpm = 174.0;

    HostQueue queue{&host_queue_table};
    // The changes object holds the queue's address, the one that host_changes_get returns.
    HostChanges changes{&host_changes_table, &queue};
    HostEvents events{&host_events_table, {}};
    // Note-on at offset 3, pitch 33, velocity 0.8. The note-off at the same offset should only
    // raise the note-off count.
    events.events[0].sample_offset = 3;
    events.events[0].type = V3_EVENT_NOTE_ON;
    events.events[0].note_on.pitch = 33;
    events.events[0].note_on.velocity = 0.8f;
    events.events[0].note_on.note_id = -1;
    events.events[1].sample_offset = 3;
    events.events[1].type = V3_EVENT_NOTE_OFF;

    v3_process_data data{};
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = 4;
    data.num_input_buses = 1;
    data.num_output_buses = 1;
    data.inputs = &in;
    data.outputs = &out;
    // The host objects' addresses stand for travesty's double pointers, since each begins with its
    // table pointer.
    data.input_params = reinterpret_cast<v3_param_changes**>(&changes);
    data.input_events = reinterpret_cast<v3_event_list**>(&events);
    data.ctx = &context;

    // The call goes through travesty's table layout to our processor_process slot, checking that
    // the process slot lines up.
    ASSERT_EQ(v3_cpp_obj(host_view)->process(host_view, &data), vst3_abi::kResultOk);

    EXPECT_EQ(seen.tempo, 174.0);
    EXPECT_EQ(seen.parameter, 12u);
    EXPECT_EQ(seen.point_offset, 17);
    // The queue's one point, read through our getPoint slot.
    EXPECT_EQ(seen.point_value, 0.375);
    EXPECT_EQ(seen.note_ons, 1);
    EXPECT_EQ(seen.pitch, 33);
    // The same float literal on both sides, so exact equality holds if the bits crossed unchanged.
    EXPECT_EQ(seen.velocity, 0.8f);
    EXPECT_EQ(seen.note_offset, 3);
    EXPECT_EQ(seen.note_offs, 1);
    // left_in[3] = 4 gives 2, and right_in[0] = −1 gives −0.5.
    EXPECT_EQ(left_out[3], 2.0f);
    EXPECT_EQ(right_out[0], -0.5f);
    EXPECT_EQ(out.channel_silence_bitset, 0b10u);
}

// ---------------------------------------------------------------------------------------
// Where travesty departs from the published declarations, or declares nothing, ours are held to
// the published ones. The offsets are those of every 64-bit platform the ABI is used on (8-byte
// pointers aligned to 8); elsewhere only the tiling check applies.

#define PUBLISHED_ONLY_RECORDS(X)                                             \
    X(NoteExpressionTextEvent, unused, (typeId), (noteId), (textLen), (text)) \
    X(NoteExpressionIntValueEvent, unused, (typeId), (noteId), (value))

// No travesty counterpart exists, so only the plain-C and tiling checks apply. The unused argument
// keeps the X-list's shape.
#define RECORD_IS_COMPLETE(Rec, unused, ...) \
    STRUCT_IS_PLAIN_C(Rec)                   \
    STRUCT_FIELDS_TILE(Rec, __VA_ARGS__)

PUBLISHED_ONLY_RECORDS(RECORD_IS_COMPLETE)

constexpr bool is_64_bit = sizeof(void*) == 8;

// On 64-bit, typeId and noteId fill 0 to 8, textLen sits at 8, and the pointer is aligned up to
// 16, giving 24 bytes in all.
static_assert(!is_64_bit || sizeof(vst3_abi::NoteExpressionTextEvent) == 24);
static_assert(!is_64_bit || offsetof(vst3_abi::NoteExpressionTextEvent, noteId) == 4);
static_assert(!is_64_bit || offsetof(vst3_abi::NoteExpressionTextEvent, textLen) == 8);
static_assert(!is_64_bit || offsetof(vst3_abi::NoteExpressionTextEvent, text) == 16);
// typeId and noteId fill the first 8 bytes and value starts at 8, giving a 16-byte record.
static_assert(!is_64_bit || sizeof(vst3_abi::NoteExpressionIntValueEvent) == 16);
static_assert(!is_64_bit || offsetof(vst3_abi::NoteExpressionIntValueEvent, value) == 8);
// This member is in no list, because travesty declares no such event. This places it in Event's
// union alongside noteOn.
static_assert(offsetof(vst3_abi::Event, noteExpressionIntValue) == offsetof(vst3_abi::Event, noteOn));
// Exact types, since there is no travesty member to compare them with.
static_assert(std::is_same_v<decltype(vst3_abi::NoteExpressionTextEvent::typeId), vst3_abi::uint32>);
static_assert(std::is_same_v<decltype(vst3_abi::NoteExpressionTextEvent::text), const char16_t*>);

// The sizes a published SDK's headers give on 64-bit Linux and Windows, as a check of both
// declarations at once.
static_assert(!is_64_bit || sizeof(vst3_abi::ProcessContext) == 112);
// Fixed sizes catch a change that our and travesty's declarations could share, which a comparison
// between the two would not.
static_assert(!is_64_bit || sizeof(vst3_abi::ProcessData) == 80);
static_assert(!is_64_bit || sizeof(vst3_abi::ParameterInfo) == 792);
static_assert(!is_64_bit || sizeof(vst3_abi::BusInfo) == 276);
static_assert(!is_64_bit || sizeof(vst3_abi::PClassInfoW) == 696);
static_assert(!is_64_bit || sizeof(vst3_abi::Event) == 48);

TEST(Vst3AbiPublished, ConstantsTravestyDoesNotDeclare) {
    struct Number {
        const char* name;
        long long ours;
        long long published;
    };
    // Each value is widened to long long, so kInfiniteTail must be 4294967295 exactly: a signed
    // 32-bit −1 would widen to −1 and fail. kNoteExpressionIntValueEvent's 8 is the event type
    // travesty lacks.
    constexpr Number numbers[] = {
        {"PFactoryInfo::kNoFlags", vst3_abi::PFactoryInfo::kNoFlags, 0},
        {"PFactoryInfo::kClassesDiscardable", vst3_abi::PFactoryInfo::kClassesDiscardable, 1 << 0},
        {"PFactoryInfo::kLicenseCheck", vst3_abi::PFactoryInfo::kLicenseCheck, 1 << 1},
        {"PFactoryInfo::kComponentNonDiscardable", vst3_abi::PFactoryInfo::kComponentNonDiscardable, 1 << 3},
        {"PFactoryInfo::kUnicode", vst3_abi::PFactoryInfo::kUnicode, 1 << 4},
        {"PClassInfo::kManyInstances", vst3_abi::PClassInfo::kManyInstances, 0x7FFFFFFF},
        {"ParameterInfo::kNoFlags", vst3_abi::ParameterInfo::kNoFlags, 0},
        {"kRootUnitId", vst3_abi::kRootUnitId, 0},
        {"kNoParentUnitId", vst3_abi::kNoParentUnitId, -1},
        {"kNoProgramListId", vst3_abi::kNoProgramListId, -1},
        {"kNumMediaTypes", vst3_abi::kNumMediaTypes, 2},
        {"SpeakerArr::kEmpty", static_cast<long long>(vst3_abi::SpeakerArr::kEmpty), 0},
        {"kNoTail", vst3_abi::kNoTail, 0},
        {"kInfiniteTail", vst3_abi::kInfiniteTail, 0xFFFFFFFFLL},
        {"FrameRate::kPullDownRate", vst3_abi::FrameRate::kPullDownRate, 1 << 0},
        {"FrameRate::kDropRate", vst3_abi::FrameRate::kDropRate, 1 << 1},
        {"DataEvent::kMidiSysEx", vst3_abi::DataEvent::kMidiSysEx, 0},
        {"Event::kNoteExpressionIntValueEvent", vst3_abi::Event::kNoteExpressionIntValueEvent, 8},
        {"Event::kUserReserved1", vst3_abi::Event::kUserReserved1, 1 << 14},
        {"Event::kUserReserved2", vst3_abi::Event::kUserReserved2, 1 << 15},
    };
    // Every flag and id is checked and named on failure, so all mismatches show in one run.
    for (const Number& n : numbers) {
        EXPECT_EQ(n.ours, n.published) << n.name;
    }

    struct Text {
        std::string_view ours;
        std::string_view published;
    };
    // string_view compares contents, so a literal held elsewhere still matches the published text.
    constexpr Text texts[] = {
        {vst3_abi::kVstAudioEffectClass, "Audio Module Class"},
        {vst3_abi::kVstComponentControllerClass, "Component Controller Class"},
        {vst3_abi::PlugType::kFx, "Fx"},
        {vst3_abi::PlugType::kFxBass, "Fx|Bass"},
        {vst3_abi::PlugType::kFxModulation, "Fx|Modulation"},
        {vst3_abi::PlugType::kInstrument, "Instrument"},
        {vst3_abi::kEditor, "editor"},
    };
    for (const Text& t : texts) {
        // EXPECT_EQ prints both strings on failure, which names the entry without a separate
        // label.
        EXPECT_EQ(t.ours, t.published);
    }
}

}  // namespace
