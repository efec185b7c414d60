/*
 * Each of the 21 rows ties one action to the actor that runs it, the name --weight matches, a
 * default weight and a description. The Action enumerators are in the same order as the rows, so
 * an Action cast to std::size_t indexes both ACTIONS and a Weights array. default_weights copies
 * the table's weights into such an array for the caller to change by index, and action_index turns
 * a name into that index.
 */
#pragma once
// What the soak host can do, and how often. Each actor draws its next action from its
// own part of this table; `--weight name=w` changes a weight (0 turns an action off), which
// is how a failure is narrowed down to the actions that cause it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace soak {

// Which thread runs an action and when: the audio thread while processing, the main thread at any
// time, or the main thread only while the instance is deactivated.
enum class Actor { Audio, MainActive, MainInactive };

// The order must match the rows of ACTIONS, since weights are read as
// weights[static_cast<std::size_t>(action)]; a new enumerator needs its row at the same place and
// a larger array size.
enum class Action : std::size_t {
    // Audio thread, while processing.
    Process,
    Reset,
    AudioFlush,
    Pause,
    // Main thread, at any time.
    StateOwn,
    StateTruncated,
    StateBitFlip,
    StateRandom,
    StateNested,
    StateWrongType,
    StateVariant,
    TextRoundTrip,
    TextJunk,
    TextBuffer,
    Queries,
    FormatChecks,
    // Main thread, while deactivated.
    SelectConfig,
    MainFlush,
    RenderMode,
    Recreate,
    RefusedRate,
};

// weight only counts against the other actions of the same actor, which draws among its own rows.
struct ActionInfo {
    Action action;
    Actor actor;
    std::string_view name;
    double weight;
    std::string_view what;
};

// Process at 400 against reset, audio-flush and pause at 1, 2 and 1 makes about 400 of every 404
// audio steps a block.
inline constexpr std::array<ActionInfo, 21> ACTIONS{{
    {Action::Process, Actor::Audio, "process", 400.0, "one block with random audio, events and transport"},
    {Action::Reset, Actor::Audio, "reset", 1.0, "a reset between blocks (VST3: setProcessing off and on)"},
    {Action::AudioFlush, Actor::Audio, "audio-flush", 2.0,
     "a parameter flush instead of a block (VST3: a process call of no samples)"},
    {Action::Pause, Actor::Audio, "pause", 1.0, "stop and start processing again"},
    {Action::StateOwn, Actor::MainActive, "state-own", 6.0, "save, load what was saved, save again"},
    {Action::StateTruncated, Actor::MainActive, "state-truncated", 3.0, "load a saved blob cut short"},
    {Action::StateBitFlip, Actor::MainActive, "state-bit-flip", 3.0, "load a saved blob with flipped bits"},
    {Action::StateRandom, Actor::MainActive, "state-random", 2.0, "load random bytes or JSON-like text"},
    {Action::StateNested, Actor::MainActive, "state-nested", 2.0, "load deeply nested JSON"},
    {Action::StateWrongType, Actor::MainActive, "state-wrong-type", 3.0,
     "load a state with a wrong JSON type or shape"},
    {Action::StateVariant, Actor::MainActive, "state-variant", 4.0,
     "load a valid state of partial, foreign or out-of-range values"},
    {Action::TextRoundTrip, Actor::MainActive, "text-round-trip", 5.0, "value to text to value, every parameter"},
    {Action::TextJunk, Actor::MainActive, "text-junk", 3.0, "text to value with typed junk"},
    {Action::TextBuffer, Actor::MainActive, "text-buffer", 2.0, "value to text into small buffers"},
    {Action::Queries, Actor::MainActive, "queries", 4.0, "latency, tail, parameter infos and values, ports, callbacks"},
    {Action::FormatChecks, Actor::MainActive, "format-checks", 3.0,
     "the format's own parameter calls (VST3: normalised and plain values, odd values, missing strings)"},
    {Action::SelectConfig, Actor::MainInactive, "select-config", 3.0,
     "choose stereo, mono or a layout to refuse (VST3: setBusArrangements)"},
    {Action::MainFlush, Actor::MainInactive, "main-flush", 2.0,
     "parameter values from the main thread (CLAP: a flush; VST3: setParamNormalized)"},
    {Action::RenderMode, Actor::MainInactive, "render-mode", 1.0,
     "realtime, offline or an unknown mode (VST3: the process mode of setupProcessing)"},
    {Action::Recreate, Actor::MainInactive, "recreate", 0.5, "destroy the instance and create a new one"},
    {Action::RefusedRate, Actor::MainInactive, "refused-rate", 0.5, "activate at a rate the plug-in must refuse"},
}};

using Weights = std::array<double, ACTIONS.size()>;

// Index i of the result belongs to ACTIONS[i].
inline Weights default_weights() {
    Weights w{};
    for (std::size_t i = 0; i < ACTIONS.size(); ++i) w[i] = ACTIONS[i].weight;
    return w;
}

// Exact, case-sensitive match; an unknown name gives nullopt.
inline std::optional<std::size_t> action_index(std::string_view name) {
    for (std::size_t i = 0; i < ACTIONS.size(); ++i)
        if (ACTIONS[i].name == name) return i;
    return std::nullopt;
}

}  // namespace soak
