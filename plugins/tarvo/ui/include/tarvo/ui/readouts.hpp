#pragma once
// The read-out card (note, beat rate, detune, lookahead and pitch source) and
// the graph card (how each of the first eight harmonics beats over the bar).
// The texts and the graph's geometry are plain functions of the settings and
// the newest engine status; the drawing functions only lay them out.

#include <tarvo/core/engine_status.hpp>
#include <tarvo/core/settings.hpp>
#include <tarvo/model/host_timing.hpp>

#include <imgui.h>

#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::string_view LOW_CUT_WARNING =
    "Under Low cut on this note: it does not beat. Pick a higher harmonic.";

// Beats per second of the chosen harmonic: one per note value at the tempo.
double beat_rate_hz(double tempo_bpm, Rate rate) noexcept;
// How harmonic n of the note leaves the engine: the complex gains of the dry signal and of the
// copy at its frequency, after the level compensation and, with the low cut on, the
// Linkwitz-Riley split the engine uses (the copy only in the upper band). Without a cut, or
// before a note is known, {1, d} / sqrt(1 + d^2) for a depth d. The split is gentle: a
// harmonic an octave under the corner still keeps a sixteenth of its copy.
struct HarmonicMix {
    std::complex<double> dry{1.0, 0.0};
    std::complex<double> copy{0.0, 0.0};
};
HarmonicMix harmonic_mix(int n, const Settings& settings, float frequency_hz, float sample_rate) noexcept;
// The low cut leaves harmonic n's copy under a tenth of the level it has against the dry signal
// without the cut: its swing is too small to hear as the beat.
bool under_low_cut(const Settings& settings, float frequency_hz, float sample_rate, int n) noexcept;
double detune_cents(float copy_ratio) noexcept;
long lookahead_ms(const EngineStatus& status) noexcept;
// Start of the bar the position lies in, in quarter notes.
double bar_start(double position_beats) noexcept;

// How long one beat cycle of harmonic n lasts, as a note value ("1/8", "1/4T",
// "1/8D", "1/10") or, failing that, in beats ("0.60 beats").
std::string note_value_text(std::uint32_t harmonic, Rate rate, int n);

struct ReadoutTexts {
    std::string note;              // "A1", or an em dash
    bool note_bright = false;      // has_note: the note shows bright, else off
    std::string frequency;         // "55.0 Hz", or "no note"
    std::string harmonic_heading;  // "HARMONIC 4 BEATS"
    std::string beat_rate;         // "2.00 Hz, every 1/4"
    bool low_cut_warning = false;
    std::string detune;       // "+14.4 cents", or "waiting for a note"
    std::string status_line;  // "67 ms lookahead · detecting pitch"
};
ReadoutTexts readout_texts(const Settings& settings, const EngineStatus& status);

// What Host timing makes of the host's song position, and why: "Ardour: output position,
// corrected by 67 ms" (Auto in a host known to give the output's), "Auto: input position, as
// most hosts give it", or the setting chosen by hand. The correction is the lookahead.
std::string host_timing_text(HostTiming timing, KnownHost host, const EngineStatus& status);

// "120.0 BPM · free running" or "... · host transport".
std::string tempo_text(const EngineStatus& status);

// --- Graph geometry ---------------------------------------------------------

inline constexpr float GRAPH_HEIGHT = 300.0f;  // logical, as READOUT_WIDTH
inline constexpr int GRAPH_ROWS = 8;
inline constexpr int CURVE_POINTS = 241;

struct PlotRect {
    ImVec2 min;
    ImVec2 max;
    float width() const noexcept { return max.x - min.x; }
    float height() const noexcept { return max.y - min.y; }
};

// The plot inside the graph's rectangle, leaving room for the row labels and the caption,
// for a graph drawn at `scale`.
PlotRect plot_area(const PlotRect& graph, float scale) noexcept;

struct GridLine {
    double quarters;  // from the bar start
    bool bright;      // on a quarter-note beat
};

// At most 24 lines, for a 1/16T grid.
struct GridLines {
    std::array<GridLine, 32> lines{};
    std::size_t count = 0;
    std::span<const GridLine> view() const noexcept { return {lines.data(), count}; }
};
GridLines grid_lines(Rate rate) noexcept;

// Level of harmonic n when its dry signal and copy sum as `mix` says, 0.8 without a copy; F is
// the fraction of the bar (0..1).
double harmonic_level(int n, const HarmonicMix& mix, const Settings& settings, double bar_start_quarters,
                      double fraction) noexcept;

// The curve of harmonic n (1..8) across the plot, as loud as its swing really is.
void curve_points(int n, const HarmonicMix& mix, const Settings& settings, double bar_start_quarters,
                  const PlotRect& plot, std::span<ImVec2, CURVE_POINTS> out) noexcept;

float playhead_x(const PlotRect& plot, double position_beats) noexcept;

// --- Drawing ----------------------------------------------------------------

inline constexpr float READOUT_WIDTH = 240.0f;

// Content of the read-out card, laid out top-down from the cursor.
void readout_card_content(const Settings& settings, const EngineStatus& status, HostTiming timing, KnownHost host);

// The graph, `width` by `height` pixels at the cursor; `scratch` holds one curve.
void graph(float width, float height, const Settings& settings, const EngineStatus& status,
           std::array<ImVec2, CURVE_POINTS>& scratch);

}  // namespace tarvo
