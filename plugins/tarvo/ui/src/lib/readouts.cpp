/*
 * Builds the readout card's texts and draws the beat graph: one row per harmonic, showing how loud
 * that harmonic is over one bar. harmonic_mix gives the complex gains of the dry signal and the
 * detuned copy for a harmonic, including the low-cut crossover. harmonic_level, curve_points and
 * under_low_cut build on it. readout_texts, note_value_text and host_timing_text produce strings
 * from the settings and the engine status. readout_card_content and graph draw with ImGui: the
 * card goes through the layout, while the graph reserves its space with a Dummy and paints on the
 * window draw list.
 */
#include <tarvo/ui/readouts.hpp>

#include <common/dsp/svf.hpp>

#include <tarvo/model/tarvo_param_table.hpp>

#include <common/ui/fonts.hpp>
#include <common/ui/layout_probe.hpp>
#include <common/ui/paint.hpp>
#include <common/ui/palette.hpp>
#include <common/ui/pitch_source.hpp>
#include <common/ui/widgets.hpp>

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <numbers>

namespace tarvo {
namespace {

// Comparison slack for note values and grid positions computed in double.
constexpr double TOLERANCE = 0.000001;

bool near(double a, double b) noexcept { return std::fabs(a - b) <= TOLERANCE; }

// snprintf into a 128-byte buffer. Its return is the full length wanted, or negative on error.
// Clamping to [0, 127] keeps a truncated result to the characters written, and makes an error an
// empty string.
template <class... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof(buffer), pattern, args...);
    return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof(buffer) - 1))));
}

// An index outside the rate choices falls back to the first choice's name.
std::string_view rate_name(Rate rate) noexcept {
    const auto index = static_cast<std::size_t>(rate);
    return RATE_CHOICES[index < RATE_CHOICES.size() ? index : 0].name;
}

// The colour for curves of harmonics that are neither chosen nor cut, and the two grid line
// shades.
constexpr common::ui::Rgba CURVE_COLOUR{184, 192, 204};
constexpr common::ui::Rgba GRID_BEAT{58, 62, 70};
constexpr common::ui::Rgba GRID_STEP{32, 35, 40};

// Draws at an absolute screen position with the font scaled by px(size); the ImGui cursor doesn't
// move.
void text_at(ImDrawList& draw, common::ui::Family family, float size, ImVec2 pos, common::ui::Rgba colour,
             std::string_view text) {
    draw.AddText(common::ui::font(family, size), common::ui::px(size), pos, colour.u32(), text.data(),
                 text.data() + text.size());
}

}  // namespace

// tempo / 60 is beats per second, divided by rate_quarters(rate). At 120 BPM with rate_quarters 1
// this gives 2 Hz.
double beat_rate_hz(double tempo_bpm, Rate rate) noexcept { return tempo_bpm / 60.0 / rate_quarters(rate); }

HarmonicMix harmonic_mix(int n, const Settings& settings, float frequency_hz, float sample_rate) noexcept {
    // d is depth as a fraction. norm makes norm² + (norm·d)² = 1, so the mix keeps its power at
    // any depth: depth 100 gives 0.707 for both dry and copy.
    const double d = static_cast<double>(settings.depth) / 100.0;
    const double norm = 1.0 / std::sqrt(1.0 + d * d);
    HarmonicMix mix{{norm, 0.0}, {norm * d, 0.0}};
    // Without a sample rate nothing caps the corner. With one, the corner stays below 0.45 fs, so
    // its tangent below stays finite.
    const double corner_limit = sample_rate > 0.0f ? 0.45 * sample_rate : std::numeric_limits<double>::infinity();
    const double corner = std::min(static_cast<double>(settings.low_cut), corner_limit);
    const double f = static_cast<double>(n) * frequency_hz;
    // A low cut under the crossover minimum, or a NaN one, means no cut. No positive frequency,
    // meaning no note, also returns the uncut mix.
    if (!(settings.low_cut >= common::dsp::CROSSOVER_MIN_HZ) || !(f > 0.0)) return mix;
    // The engine's sections are trapezoidal SVFs, i.e. the analog Butterworth pair through the
    // bilinear transform prewarped at the corner: the digital response at f is the analog one
    // at w = tan(pi f / fs) / tan(pi fc / fs); without a rate, the analog one at f / fc.
    const double w = sample_rate > 0.0f ? std::tan(std::numbers::pi * std::min(f / sample_rate, 0.499)) /
                                              std::tan(std::numbers::pi * corner / sample_rate)
                                        : f / corner;
    // The Butterworth denominator at s = jw. Squaring it makes the fourth-order Linkwitz-Riley low
    // and high pair, whose sum gives a flat response at the crossover.
    const std::complex<double> den(1.0 - w * w, std::numbers::sqrt2 * w);
    const std::complex<double> low = 1.0 / (den * den);               // (1 / (s^2 + sqrt2 s + 1))^2 at s = jw
    const std::complex<double> high = (w * w * w * w) / (den * den);  // (s^2 / ...)^2
    // Below the corner the dry passes at full gain and the copy is absent. Above it, dry and copy
    // take the same split as the uncut mix.
    mix.dry = low + norm * high;
    mix.copy = norm * d * high;
    return mix;
}

// The harmonic counts as cut when the copy-to-dry ratio falls below a tenth of the uncut ratio d.
// At depth 100 that means below 0.1. At depth 0 it is never true, because the comparison is
// strict. A zero dry returns false, not a division by zero.
bool under_low_cut(const Settings& settings, float frequency_hz, float sample_rate, int n) noexcept {
    const HarmonicMix mix = harmonic_mix(n, settings, frequency_hz, sample_rate);
    const HarmonicMix uncut{{1.0, 0.0}, {static_cast<double>(settings.depth) / 100.0, 0.0}};
    const double dry = std::abs(mix.dry);
    return dry > 0.0 && std::abs(mix.copy) / dry < 0.1 * std::abs(uncut.copy);
}

double detune_cents(float copy_ratio) noexcept {
    return 1200.0 * std::log2(std::max(static_cast<double>(copy_ratio), 0.000001));
}

// Lookahead samples to milliseconds: 480 samples at 48 kHz give 10 ms. No valid sample rate gives
// 0.
long lookahead_ms(const EngineStatus& status) noexcept {
    if (!(status.sample_rate > 0.0f)) return 0;
    return std::lround(static_cast<double>(status.lookahead) / status.sample_rate * 1000.0);
}

// Assumes four quarters per bar: 9.5 gives 8, and -1 gives -4.
double bar_start(double position_beats) noexcept { return std::floor(position_beats / 4.0) * 4.0; }

// Harmonic n beats n / harmonic times as fast as the chosen one, so its cycle lasts harmonic ·
// rate_quarters / n quarters. v expresses that cycle as a fraction of a whole note. With harmonic
// 2, rate_quarters 1 and n 3, the cycle is 2/3 and v is 6, which matches 1.5 · 4 and reads "1/4T".
std::string note_value_text(std::uint32_t harmonic, Rate rate, int n) {
    const double cycle = static_cast<double>(harmonic) * rate_quarters(rate) / n;
    const double v = 4.0 / cycle;
    for (const int k : {1, 2, 4, 8, 16, 32, 64, 128}) {
        if (near(v, k)) return format("1/%d", k);
        if (near(v, 1.5 * k)) return format("1/%dT", k);
        if (near(v, 2.0 * k / 3.0)) return format("1/%dD", k);
    }
    // A whole v outside the listed values still reads as 1/v; otherwise the cycle is shown in
    // beats.
    if (near(v, std::round(v))) return format("1/%.0f", std::round(v));
    return format("%.2f beats", cycle);
}

ReadoutTexts readout_texts(const Settings& settings, const EngineStatus& status) {
    ReadoutTexts t;
    // The note name needs a positive frequency too, but its brightness follows has_note alone.
    const bool note_shown = status.has_note && status.frequency_hz > 0.0f;
    t.note = note_shown ? common::dsp::note_name(status.note) : "\u2014";
    t.note_bright = status.has_note;
    t.frequency = note_shown ? format("%.1f Hz", static_cast<double>(status.frequency_hz)) : "no note";
    t.harmonic_heading = format("HARMONIC %u BEATS", static_cast<unsigned>(settings.harmonic));
    t.beat_rate = format("%.2f Hz, every ", beat_rate_hz(status.tempo_bpm, settings.rate));
    t.beat_rate += rate_name(settings.rate);
    t.low_cut_warning =
        under_low_cut(settings, status.frequency_hz, status.sample_rate, static_cast<int>(settings.harmonic));
    // The copy always runs above the note, so the detune is never negative.
    t.detune =
        status.frequency_hz > 0.0f ? format("+%.1f cents", detune_cents(status.copy_ratio)) : "waiting for a note";
    // The lookahead in ms, then the pitch source's own status text.
    t.status_line = format("%ld ms lookahead \u00b7 ", lookahead_ms(status));
    t.status_line += common::ui::pitch_status_text(settings.source, settings.pitch);
    return t;
}

// The BPM with either "host transport" or "free running", depending on whether the engine follows
// the host.
std::string tempo_text(const EngineStatus& status) {
    return format(status.host_synced ? "%.1f BPM \u00b7 host transport" : "%.1f BPM \u00b7 free running",
                  status.tempo_bpm);
}

// Insets scaled by the UI scale: 86 on the left for the row labels and 26 at the top for the title
// line.
PlotRect plot_area(const PlotRect& graph, float scale) noexcept {
    return {ImVec2(graph.min.x + 86.0f * scale, graph.min.y + 26.0f * scale),
            ImVec2(graph.max.x - 12.0f * scale, graph.max.y - 10.0f * scale)};
}

// One line per step from 0 to just under four quarters, bright where it lands on a whole quarter.
// Line count is capped by the array. The bound stops a step that sums to about 4 from adding a
// line at the bar's end.
GridLines grid_lines(Rate rate) noexcept {
    GridLines grid;
    const double step = rate_quarters(rate);
    // Stepping by adding keeps triplet grids landing where the beat clock does.
    for (double s = 0.0; s < 3.999999999 && grid.count < grid.lines.size(); s += step)
        grid.lines[grid.count++] = {s, near(s, std::round(s))};
    return grid;
}

// theta is the copy's phase against the dry for harmonic n, at a point `fraction` of the way
// through the bar. n / harmonic scales the beat rate, and the phase setting is converted from
// degrees to cycles. A harmonic below 1 counts as 1, avoiding a division by zero.
double harmonic_level(int n, const HarmonicMix& mix, const Settings& settings, double bar_start_quarters,
                      double fraction) noexcept {
    const double cycle = rate_quarters(settings.rate);
    const double harmonic = std::max<double>(settings.harmonic, 1.0);
    const double theta = 2.0 * std::numbers::pi * (n / harmonic) *
                         ((bar_start_quarters + 4.0 * fraction) / cycle + static_cast<double>(settings.phase) / 360.0);
    return 0.8 * std::abs(mix.dry + mix.copy * std::polar(1.0, theta));
}

// Row n is the nth of GRAPH_ROWS equal slices of the plot, top down. A level of 0 sits 92 % down
// the row. The uncut peak of 0.8 · norm · (1 + d) is at most 0.8 · √2, which after dividing by √2
// reaches no higher than 12 % from the top.
void curve_points(int n, const HarmonicMix& mix, const Settings& settings, double bar_start_quarters,
                  const PlotRect& plot, std::span<ImVec2, CURVE_POINTS> out) noexcept {
    const double row_height = plot.height() / GRAPH_ROWS;
    const double row_top = plot.min.y + (n - 1) * row_height;
    for (int i = 0; i < CURVE_POINTS; ++i) {
        const double f = static_cast<double>(i) / (CURVE_POINTS - 1);
        const double level = harmonic_level(n, mix, settings, bar_start_quarters, f);
        out[static_cast<std::size_t>(i)] =
            ImVec2(static_cast<float>(plot.min.x + plot.width() * f),
                   static_cast<float>(row_top + row_height * (0.92 - level / std::numbers::sqrt2)));
    }
}

// The position within the current bar as a fraction of four quarters, mapped across the plot's
// width.
float playhead_x(const PlotRect& plot, double position_beats) noexcept {
    return static_cast<float>(plot.min.x + plot.width() * (position_beats - bar_start(position_beats)) / 4.0);
}

// Only Auto depends on the host: known hosts use the output position with the latency correction,
// and the rest use the input position.
std::string host_timing_text(HostTiming timing, KnownHost host, const EngineStatus& status) {
    // Before the first status the lookahead is not known yet.
    const std::string correction = status.lookahead > 0 ? format("corrected by %ld ms", lookahead_ms(status))
                                                        : std::string("corrected by the latency");
    switch (timing) {
        case HostTiming::Input: return "Input position, as set";
        case HostTiming::Output: return "Output position, as set: " + correction;
        case HostTiming::Auto: break;
    }
    if (host == KnownHost::Other) return "Auto: input position, as most hosts give it";
    return std::string(known_host_name(host)) + ": output position, " + correction;
}

// Draws the card from top to bottom in layout order; the low-cut warning and its gap appear only
// when the chosen harmonic is cut.
void readout_card_content(const Settings& settings, const EngineStatus& status, HostTiming timing, KnownHost host) {
    using common::ui::Family;
    const ReadoutTexts t = readout_texts(settings, status);
    common::ui::section_heading("NOTE");
    common::ui::text(t.note, Family::Medium, 54.0f, t.note_bright ? common::ui::TEXT_BRIGHT : common::ui::TEXT_OFF);
    common::ui::text(t.frequency, Family::Monospace, 14.0f, common::ui::TEXT_DIM);
    common::ui::vspace(common::ui::px(14.0f));
    common::ui::readout_pair(t.harmonic_heading, t.beat_rate, common::ui::ACCENT);
    if (t.low_cut_warning) {
        common::ui::wrapped_text(LOW_CUT_WARNING, Family::Proportional, 12.0f, common::ui::ACCENT,
                                 common::ui::px(READOUT_WIDTH));
        common::ui::vspace(common::ui::px(6.0f));
    }
    common::ui::readout_pair("COPY DETUNE ON THIS NOTE", t.detune, common::ui::TEXT_BRIGHT);
    common::ui::wrapped_text(t.status_line, Family::Proportional, 12.0f, common::ui::TEXT_DIM,
                             common::ui::px(READOUT_WIDTH));
    common::ui::wrapped_text(host_timing_text(timing, host, status), Family::Proportional, 12.0f, common::ui::TEXT_DIM,
                             common::ui::px(READOUT_WIDTH));
}

// `scratch` is a buffer the caller keeps, reused for each row's curve, so drawing needs no
// allocation per frame.
void graph(float width, float height, const Settings& settings, const EngineStatus& status,
           std::array<ImVec2, CURVE_POINTS>& scratch) {
    using common::ui::Family;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const PlotRect r{origin, origin + ImVec2(std::max(width, 1.0f), std::max(height, 1.0f))};
    // Reserves the graph's space in the layout; everything after is painted on the draw list at
    // fixed positions.
    ImGui::Dummy(r.max - r.min);
    common::ui::probe_rect("graph", r.min, r.max);
    ImDrawList& draw = *ImGui::GetWindowDrawList();

    draw.AddRectFilled(r.min, r.max, common::ui::PLOT_BG.u32(), common::ui::px(2.0f));
    const PlotRect p = plot_area(r, common::ui::scale());
    // A rule one whole device pixel wide, for grid lines and the playhead.
    const float rule = common::ui::whole_px(1.0f);

    text_at(draw, Family::Proportional, 11.0f, r.min + common::ui::px(ImVec2(10.0f, 8.0f)), common::ui::TEXT_DIM,
            "BEAT PER HARMONIC \u00b7 ONE BAR");
    const std::string tempo = tempo_text(status);
    const float tempo_width = common::ui::text_size(tempo, Family::Proportional, 11.0f).x;
    text_at(draw, Family::Proportional, 11.0f, ImVec2(p.max.x - tempo_width, r.min.y + common::ui::px(8.0f)),
            common::ui::TEXT_DIM, tempo);

    const GridLines grid = grid_lines(settings.rate);
    for (const GridLine& line : grid.view()) {
        // Floored so that one-pixel lines land on whole pixels.
        const float x = IM_FLOOR(p.min.x + static_cast<float>(line.quarters / 4.0) * p.width());
        draw.AddRectFilled(ImVec2(x, p.min.y), ImVec2(x + rule, p.max.y), (line.bright ? GRID_BEAT : GRID_STEP).u32());
    }

    const double bar = bar_start(status.position_beats);
    const float row_height = p.height() / GRAPH_ROWS;
    // For each harmonic row: its label, its note value or "cut", and its curve. The chosen
    // harmonic is highlighted in the accent colour with a thicker line.
    for (int n = 1; n <= GRAPH_ROWS; ++n) {
        const float middle = p.min.y + (n - 1) * row_height + row_height * 0.5f;
        const bool chosen = static_cast<std::uint32_t>(n) == settings.harmonic;
        const HarmonicMix mix = harmonic_mix(n, settings, status.frequency_hz, status.sample_rate);
        const bool cut = under_low_cut(settings, status.frequency_hz, status.sample_rate, n);

        char label[8];
        std::snprintf(label, sizeof(label), "H%d", n);
        const ImVec2 label_size = common::ui::text_size(label, Family::Proportional, 11.0f);
        text_at(draw, Family::Proportional, 11.0f,
                ImVec2(r.min.x + common::ui::px(10.0f), middle - label_size.y * 0.5f),
                chosen ? common::ui::ACCENT : common::ui::TEXT_DIM, label);
        const std::string value = cut ? std::string("cut") : note_value_text(settings.harmonic, settings.rate, n);
        const ImVec2 value_size = common::ui::text_size(value, Family::Monospace, 11.0f);
        text_at(draw, Family::Monospace, 11.0f, ImVec2(r.min.x + common::ui::px(36.0f), middle - value_size.y * 0.5f),
                chosen ? common::ui::TEXT_BRIGHT : common::ui::TEXT_OFF, value);

        curve_points(n, mix, settings, bar, p, scratch);
        // Cut wins over chosen, so a chosen harmonic under the low cut still draws dimmed.
        const common::ui::Rgba colour = cut ? common::ui::TEXT_OFF : chosen ? common::ui::ACCENT : CURVE_COLOUR;
        draw.AddPolyline(scratch.data(), CURVE_POINTS, colour.u32(), ImDrawFlags_None,
                         common::ui::px(chosen ? 2.0f : 1.2f));
    }

    // The playhead moves across the bar and jumps back to the left edge at each new bar.
    const float x = IM_FLOOR(playhead_x(p, status.position_beats));
    draw.AddRectFilled(ImVec2(x, p.min.y), ImVec2(x + rule, p.max.y), common::ui::white_alpha(90).u32());
    common::ui::stroke_rect(draw, r.min, r.max, common::ui::EDGE, common::ui::px(2.0f), rule);
}

}  // namespace tarvo
