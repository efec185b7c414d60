#pragma once
// Measurements on rendered audio for the beat tests: how the level of one
// harmonic moves over time, where that envelope peaks and dips, how regular
// the beating is and where it falls against the tempo grid, and how large a
// signal's sample-to-sample steps are.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

namespace tarvo::measure {

// Hann-windowed DFT of a signal at one frequency, for a window centred on any
// frame. A Hann window is three modulated rectangles, so each window is a few
// differences of running sums: one pass over the signal, then O(1) per window,
// which keeps dense envelope tracks cheap under the sanitizers. Phases refer
// to frame 0, so two probes at the same frequency can be divided.
class HarmonicProbe {
public:
    HarmonicProbe(std::span<const float> x, double hz, double sample_rate, std::size_t window)
        : half_(std::max<std::size_t>(window / 2, 1)),
          window_(2 * half_),
          beta_(2.0 * std::numbers::pi / static_cast<double>(window_)),
          plain_(x.size() + 1),
          up_(x.size() + 1),
          down_(x.size() + 1) {
        const double omega = 2.0 * std::numbers::pi * hz / sample_rate;
        for (std::size_t j = 0; j < x.size(); ++j) {
            const auto frame = static_cast<double>(j);
            const auto base = std::polar(static_cast<double>(x[j]), -omega * frame);
            const auto turn = std::polar(1.0, beta_ * frame);
            plain_[j + 1] = plain_[j] + base;
            up_[j + 1] = up_[j] + base * turn;
            down_[j + 1] = down_[j] + base * std::conj(turn);
        }
    }

    std::size_t window() const { return window_; }
    std::size_t half_window() const { return half_; }

    // Needs half_window() <= centre <= size - half_window().
    std::complex<double> at(std::size_t centre) const {
        const std::size_t a = centre - half_;
        const std::size_t b = a + window_;
        const auto shift = std::polar(1.0, -beta_ * static_cast<double>(a));
        return 0.5 * (plain_[b] - plain_[a]) - 0.25 * shift * (up_[b] - up_[a]) -
               0.25 * std::conj(shift) * (down_[b] - down_[a]);
    }

private:
    std::size_t half_;
    std::size_t window_;
    double beta_;
    std::vector<std::complex<double>> plain_, up_, down_;
};

// Power of one harmonic in the output over its power in the dry signal, on a
// grid of window centres. Dividing by the dry harmonic removes the tone's own
// level changes (a reese's harmonics swell and fade by themselves); where the
// dry harmonic is too weak to divide by, the point is marked unusable.
struct EnvelopeTrack {
    std::vector<double> frame;
    std::vector<double> ratio;
    std::vector<bool> usable;
};

inline EnvelopeTrack track_ratio(const HarmonicProbe& out, const HarmonicProbe& dry, std::size_t first,
                                 std::size_t last, std::size_t step, double min_dry_fraction) {
    EnvelopeTrack t;
    std::vector<double> dry_power;
    for (std::size_t c = first; c <= last; c += step) {
        const double d = std::norm(dry.at(c));
        t.frame.push_back(static_cast<double>(c));
        t.ratio.push_back(d > 0.0 ? std::norm(out.at(c)) / d : 0.0);
        dry_power.push_back(d);
    }
    const double strongest = dry_power.empty() ? 0.0 : *std::max_element(dry_power.begin(), dry_power.end());
    for (const double d : dry_power)
        t.usable.push_back(d >= min_dry_fraction * min_dry_fraction * strongest && d > 0.0);
    return t;
}

// How fast the copy's share of a harmonic turns against the dry harmonic, in
// cycles per frame: positive when the copy sits above the dry pitch. At equal
// dry and copy levels the output is g * (dry + copy) for a known gain g, so
// the copy's phasor is the output's over g less the dry one. The unwrapped
// phase difference, fitted by a least-squares line over the usable points,
// gives the rate.
inline double copy_turn_rate(const HarmonicProbe& out, const HarmonicProbe& dry, const EnvelopeTrack& t, double gain) {
    double unwrapped = 0.0, previous = 0.0;
    bool started = false;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < t.frame.size(); ++i) {
        if (!t.usable[i]) continue;
        const auto c = static_cast<std::size_t>(t.frame[i]);
        const auto d = dry.at(c);
        const double angle = std::arg((out.at(c) / gain - d) / d);
        if (started) {
            double delta = angle - previous;
            delta -= 2.0 * std::numbers::pi * std::round(delta / (2.0 * std::numbers::pi));
            unwrapped += delta;
        }
        started = true;
        previous = angle;
        n += 1;
        sx += t.frame[i];
        sy += unwrapped;
        sxx += t.frame[i] * t.frame[i];
        sxy += t.frame[i] * unwrapped;
    }
    if (n < 2) return 0.0;
    return (n * sxy - sx * sy) / (n * sxx - sx * sx) / (2.0 * std::numbers::pi);
}

struct Extremum {
    double frame = 0.0;
    double value = 0.0;
    bool peak = false;
};

// Points that are the largest or smallest within `radius` grid steps either
// side, refined by a parabola through the neighbours. The envelope power goes
// as 1 + cos(beat phase), smooth at both ends, so the parabola fits well.
inline std::vector<Extremum> find_extrema(const EnvelopeTrack& t, std::size_t radius) {
    std::vector<Extremum> found;
    const std::size_t n = t.ratio.size();
    if (radius == 0 || n < 2 * radius + 1) return found;
    for (std::size_t i = radius; i + radius < n; ++i) {
        bool usable = true;
        bool is_max = true;
        bool is_min = true;
        for (std::size_t j = i - radius; j <= i + radius; ++j) {
            usable = usable && t.usable[j];
            if (j == i) continue;
            // Ties count only on one side, so a flat top is reported once.
            if (j < i ? t.ratio[j] >= t.ratio[i] : t.ratio[j] > t.ratio[i]) is_max = false;
            if (j < i ? t.ratio[j] <= t.ratio[i] : t.ratio[j] < t.ratio[i]) is_min = false;
        }
        if (!usable || (!is_max && !is_min)) continue;
        const double l = t.ratio[i - 1], c = t.ratio[i], r = t.ratio[i + 1];
        const double curvature = l - 2.0 * c + r;
        const double offset = curvature != 0.0 ? std::clamp(0.5 * (l - r) / curvature, -0.5, 0.5) : 0.0;
        const double step = t.frame[i + 1] - t.frame[i];
        found.push_back({t.frame[i] + offset * step, c - 0.25 * (l - r) * offset, is_max});
    }
    return found;
}

// The top of 1 + cos is flat, so a little leakage from neighbouring
// harmonics moves a peak found by its maximum by milliseconds. The envelope
// is symmetric about each extremum, so the midpoint of where it passes half
// way to the neighbouring extrema, on its steep flanks, is far steadier.
// Only extrema with a usable neighbour of the other kind on both sides are
// kept.
inline std::vector<Extremum> centre_by_flanks(const EnvelopeTrack& t, const std::vector<Extremum>& e) {
    std::vector<Extremum> centred;
    auto index_of = [&](double frame) {
        return static_cast<std::size_t>(std::lower_bound(t.frame.begin(), t.frame.end(), frame) - t.frame.begin());
    };
    // First crossing of `level` walking from grid index `from` towards `to`.
    auto crossing = [&](std::size_t from, std::size_t to, double level, double& frame) {
        const bool up = to > from;
        for (std::size_t j = from; j != to; up ? ++j : --j) {
            const std::size_t k = up ? j + 1 : j - 1;
            if (!t.usable[j] || !t.usable[k]) return false;
            if ((t.ratio[j] - level) * (t.ratio[k] - level) <= 0.0 && t.ratio[j] != t.ratio[k]) {
                const double w = (level - t.ratio[j]) / (t.ratio[k] - t.ratio[j]);
                frame = t.frame[j] + w * (t.frame[k] - t.frame[j]);
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 1; i + 1 < e.size(); ++i) {
        if (e[i - 1].peak == e[i].peak || e[i + 1].peak == e[i].peak) continue;
        const std::size_t here = std::min(index_of(e[i].frame), t.frame.size() - 1);
        double left = 0.0, right = 0.0;
        if (!crossing(here, index_of(e[i - 1].frame), 0.5 * (e[i].value + e[i - 1].value), left)) continue;
        if (!crossing(here, std::min(index_of(e[i + 1].frame), t.frame.size() - 1), 0.5 * (e[i].value + e[i + 1].value),
                      right))
            continue;
        centred.push_back({0.5 * (left + right), e[i].value, e[i].peak});
    }
    return centred;
}

// Peaks and dips alternate half a beat apart. Each extremum is numbered in
// half beats from the spacing alone (gaps where nothing could be measured
// count as whole half beats), and a least-squares line through frame against
// that number gives the beat period without assuming the expected one.
struct BeatFit {
    double period = 0.0;        // frames
    double max_residual = 0.0;  // frames
    bool consistent = false;    // numbering agrees with peak/dip alternation
};

inline BeatFit fit_beats(const std::vector<Extremum>& e) {
    BeatFit fit;
    if (e.size() < 3) return fit;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < e.size(); ++i) gaps.push_back(e[i].frame - e[i - 1].frame);
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double half_beat = sorted[sorted.size() / 2];

    std::vector<double> index{0.0};
    fit.consistent = true;
    for (std::size_t i = 1; i < e.size(); ++i) {
        const double halves = std::max(1.0, std::round(gaps[i - 1] / half_beat));
        const bool odd = static_cast<long>(halves) % 2 == 1;
        if (odd != (e[i].peak != e[i - 1].peak)) fit.consistent = false;
        index.push_back(index.back() + halves * 0.5);
    }
    const auto count = static_cast<double>(e.size());
    double su = 0, sf = 0, suu = 0, suf = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        su += index[i];
        sf += e[i].frame;
        suu += index[i] * index[i];
        suf += index[i] * e[i].frame;
    }
    fit.period = (count * suf - su * sf) / (count * suu - su * su);
    const double origin = (sf - fit.period * su) / count;
    for (std::size_t i = 0; i < e.size(); ++i)
        fit.max_residual = std::max(fit.max_residual, std::fabs(e[i].frame - origin - fit.period * index[i]));
    return fit;
}

// A stretch of a render at depth 100 % whose beat is to be timed, and the grid
// it should follow. The engine's tests and the renderer's judge a beat the same
// way, so a difference between them is the renderer's, not the measurement's.
struct BeatStretch {
    std::span<const float> out;
    std::span<const float> dry;  // the input, lined up with the output
    double sample_rate = 0.0;
    double note_hz = 0.0;      // the dry tone's fundamental
    double harmonic_hz = 0.0;  // the harmonic whose beat is timed
    std::size_t first = 0;     // the first frame worth analysing
    std::size_t end = 0;       // one past the last
    double beat_frames = 0.0;  // the period the grid expects
    // Beat cycles at an output frame; peaks fall on whole numbers.
    std::function<double(double frame)> cycles;
};

struct BeatTiming {
    std::size_t nulls = 0;
    std::size_t peaks = 0;
    bool alternating = false;
    double period_ms = 0.0;
    double period_error_ms = 0.0;
    double worst_null_ms = 0.0;  // distance from the grid
    double worst_peak_ms = 0.0;
    double null_over_peak = 0.0;  // shallowest null against the lowest peak, in power
    double turns_per_beat = 0.0;  // copy phase against dry, positive when the copy is higher
};

// Nulls are sharp and taken as found; peaks are centred between their flanks;
// the period is a line through all of them, so it owes nothing to the grid.
inline BeatTiming time_beat(const BeatStretch& s) {
    const double period = s.sample_rate / s.note_hz;
    // A whole number of note periods puts the dry tone's other harmonics on
    // the zeros of the window's response; three or four periods separate them
    // while staying short against the beat.
    const double periods = std::clamp(std::floor(0.45 * s.beat_frames / period), 3.0, 4.0);
    const HarmonicProbe out(s.out, s.harmonic_hz, s.sample_rate,
                            static_cast<std::size_t>(std::round(periods * period)));
    const HarmonicProbe dry(s.dry, s.harmonic_hz, s.sample_rate, out.window());
    const auto step = std::max<std::size_t>(1, static_cast<std::size_t>(s.beat_frames / 200.0));
    const auto track = track_ratio(out, dry, s.first + out.half_window(), s.end - out.half_window() - 1, step, 0.5);
    const auto found =
        find_extrema(track, std::max<std::size_t>(1, static_cast<std::size_t>(s.beat_frames / 4.0 / step)));

    BeatTiming r;
    const auto error_ms = [&](const Extremum& e) {
        const double c = s.cycles(e.frame) + (e.peak ? 0.0 : 0.5);
        return std::fabs(c - std::round(c)) * s.beat_frames / s.sample_rate * 1000.0;
    };
    std::vector<Extremum> timed;
    double lowest_peak = std::numeric_limits<double>::infinity();
    double highest_null = 0.0;
    for (const auto& e : found) {
        if (e.peak) {
            lowest_peak = std::min(lowest_peak, e.value);
            continue;
        }
        ++r.nulls;
        highest_null = std::max(highest_null, e.value);
        r.worst_null_ms = std::max(r.worst_null_ms, error_ms(e));
        timed.push_back(e);
    }
    for (const auto& e : centre_by_flanks(track, found)) {
        if (!e.peak) continue;
        ++r.peaks;
        r.worst_peak_ms = std::max(r.worst_peak_ms, error_ms(e));
        timed.push_back(e);
    }
    std::sort(timed.begin(), timed.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    const auto fit = fit_beats(timed);
    r.alternating = fit.consistent;
    r.period_ms = fit.period / s.sample_rate * 1000.0;
    r.period_error_ms = (fit.period - s.beat_frames) / s.sample_rate * 1000.0;
    r.null_over_peak = highest_null / lowest_peak;
    // At depth 100 the output is (dry + copy) / sqrt 2.
    r.turns_per_beat = copy_turn_rate(out, dry, track, 1.0 / std::sqrt(2.0)) * s.beat_frames;
    return r;
}

inline double max_step(std::span<const float> x, std::size_t first, std::size_t last) {
    double m = 0.0;
    for (std::size_t k = std::max<std::size_t>(first, 1); k < std::min(last, x.size()); ++k)
        m = std::max(m, std::fabs(static_cast<double>(x[k]) - static_cast<double>(x[k - 1])));
    return m;
}

inline double rms(std::span<const float> x, std::size_t first, std::size_t last) {
    double sum = 0.0;
    last = std::min(last, x.size());
    for (std::size_t k = first; k < last; ++k) sum += static_cast<double>(x[k]) * x[k];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

inline double to_db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace tarvo::measure
