#include "curves/plot_shape.h"

#include <algorithm>
#include <cmath>

#include "catalogue/numbers.h"

namespace qn {

std::vector<Sample> Thin(const std::vector<Sample>& samples, std::size_t maxPoints) {
    if (maxPoints < 6 || samples.size() <= maxPoints) return samples;
    // The first and the last stay, so the line still starts at the window's
    // left edge and ends at the newest value.
    std::vector<Sample> out;
    out.reserve(maxPoints);
    out.push_back(samples.front());
    const std::size_t stretches = (maxPoints - 2) / 2;
    const std::size_t inner = samples.size() - 2;
    for (std::size_t s = 0; s < stretches; ++s) {
        const auto begin = samples.begin() + 1 + static_cast<std::ptrdiff_t>(s * inner / stretches);
        const auto end =
            samples.begin() + 1 + static_cast<std::ptrdiff_t>((s + 1) * inner / stretches);
        if (begin >= end) continue;
        const auto [lo, hi] = std::minmax_element(
            begin, end, [](const Sample& a, const Sample& b) { return a.value < b.value; });
        if (lo == hi) {
            out.push_back(*lo);
        } else {
            out.push_back(lo < hi ? *lo : *hi);  // in time order
            out.push_back(lo < hi ? *hi : *lo);
        }
    }
    out.push_back(samples.back());
    return out;
}

std::vector<std::vector<Sample>> SplitAtBreaks(const std::vector<Sample>& samples,
                                               const std::vector<std::int64_t>& breaks) {
    std::vector<std::vector<Sample>> out;
    auto b = breaks.begin();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bool cut = i == 0;
        if (i > 0) {
            // Breaks up to the previous sample are behind us; one after it
            // and no later than this sample stands between the two.
            while (b != breaks.end() && *b <= samples[i - 1].tMs) ++b;
            cut = b != breaks.end() && *b <= samples[i].tMs;
        }
        if (cut) out.emplace_back();
        out.back().push_back(samples[i]);
    }
    return out;
}

AxisRange RoundRange(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (low > high) std::swap(low, high);
    const bool flat = high - low < 1e-9;
    if (flat) {
        const double band = std::max(1.0, std::abs(low) * 0.05);
        low -= band;
        high += band;
    }
    const double raw = (high - low) / 5;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * mag;
        if (step >= raw) break;
    }
    AxisRange r{std::floor(low / step) * step, std::ceil(high / step) * step, step};
    if (!flat) {
        // A line along the frame is hard to see: a step more where the data
        // reach an end or come within a twentieth of a step of it, except
        // at zero (a motor at rest lies on the axis).
        const double near = step / 20;
        if (low - r.low < near && std::abs(low) > near) r.low -= step;
        if (r.high - high < near && std::abs(high) > near) r.high += step;
    }
    return r;
}

std::vector<AxisTick> AxisTicks(const AxisRange& r) {
    std::vector<AxisTick> ticks;
    if (!(r.step > 0) || !std::isfinite(r.low) || !std::isfinite(r.high) || r.high < r.low)
        return ticks;
    // Steps are 1, 2 or 5 times a power of ten: a step below one needs as
    // many decimals as the power's.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(r.step) + 1e-9)));
    const auto first = static_cast<long long>(std::llround(r.low / r.step));
    const auto last = static_cast<long long>(std::llround(r.high / r.step));
    if (last - first > 1000) return ticks;  // not a range RoundRange gives
    for (long long i = first; i <= last; ++i) {
        const double value = static_cast<double>(i) * r.step;
        std::string label = FormatFixed(value, decimals, '.');
        if (label.find('.') != std::string::npos) {
            while (label.back() == '0') label.pop_back();
            if (label.back() == '.') label.pop_back();
        }
        ticks.push_back({value, std::move(label)});
    }
    return ticks;
}

}  // namespace qn
