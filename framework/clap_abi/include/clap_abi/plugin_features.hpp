/*
 * String constants for the entries of clap_plugin_descriptor::features, grouped as a main
 * category, sub-categories and audio capabilities. Each is a NUL-terminated char array, so it can
 * be placed directly in the null-terminated features array a descriptor points to. Where an
 * identifier has no hyphen, the string it holds may still have one; the string is what the host
 * compares.
 */
#pragma once

namespace clap_abi {

// Keywords for clap_plugin_descriptor::features; hosts use them to sort plug-ins into
// browser categories, so unknown words are harmless but known ones must be spelt exactly.

// Main category
inline constexpr char feature_instrument[] = "instrument";
// Main-category words, like the sub-category words below, are plain constants with nothing tying
// one to another.
inline constexpr char feature_audio_effect[] = "audio-effect";
inline constexpr char feature_note_effect[] = "note-effect";
inline constexpr char feature_note_detector[] = "note-detector";
inline constexpr char feature_analyzer[] = "analyzer";

// Sub-category
inline constexpr char feature_synthesizer[] = "synthesizer";
inline constexpr char feature_sampler[] = "sampler";
inline constexpr char feature_drum[] = "drum";
// A separate word from "drum"; a host matching "drum" exactly does not match "drum-machine".
inline constexpr char feature_drum_machine[] = "drum-machine";
inline constexpr char feature_filter[] = "filter";
inline constexpr char feature_phaser[] = "phaser";
inline constexpr char feature_equalizer[] = "equalizer";
// The identifier drops the hyphen, but the string keeps it: the host sees "de-esser".
inline constexpr char feature_deesser[] = "de-esser";
// Hyphenated as "phase-vocoder"; the underscores in these identifiers always become hyphens in the
// strings.
inline constexpr char feature_phase_vocoder[] = "phase-vocoder";
inline constexpr char feature_granular[] = "granular";
inline constexpr char feature_frequency_shifter[] = "frequency-shifter";
inline constexpr char feature_pitch_shifter[] = "pitch-shifter";
inline constexpr char feature_distortion[] = "distortion";
inline constexpr char feature_transient_shaper[] = "transient-shaper";
inline constexpr char feature_compressor[] = "compressor";
inline constexpr char feature_limiter[] = "limiter";
inline constexpr char feature_flanger[] = "flanger";
inline constexpr char feature_chorus[] = "chorus";
inline constexpr char feature_delay[] = "delay";
inline constexpr char feature_reverb[] = "reverb";
inline constexpr char feature_tremolo[] = "tremolo";
inline constexpr char feature_glitch[] = "glitch";
inline constexpr char feature_utility[] = "utility";
inline constexpr char feature_pitch_correction[] = "pitch-correction";
inline constexpr char feature_restoration[] = "restoration";
// Spelt "multi-effects", plural, as the string holds it.
inline constexpr char feature_multi_effects[] = "multi-effects";
inline constexpr char feature_mixing[] = "mixing";
inline constexpr char feature_mastering[] = "mastering";

// Audio capabilities
inline constexpr char feature_mono[] = "mono";
// Capability words describe channel layout and sit in the same features array as the category
// words.
inline constexpr char feature_stereo[] = "stereo";
inline constexpr char feature_surround[] = "surround";
inline constexpr char feature_ambisonic[] = "ambisonic";

}  // namespace clap_abi
