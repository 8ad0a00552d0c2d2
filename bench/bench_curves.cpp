// The curve data's own costs: taking one decoding's updates into the rings,
// cutting a full ring's ten-minute window and thinning it for the chart,
// and writing the visible window of all 32 curves as a file.
#include <benchmark/benchmark.h>

#include <vector>

#include "catalogue/catalogue.h"
#include "curves/curve_store.h"
#include "curves/curve_table.h"
#include "curves/plot_shape.h"
#include "link/frames.h"
#include "live_frames.h"

namespace {

// One live reply of each card, decoded as the window gets them.
std::vector<std::vector<qn::RecordUpdate>> Replies(qn::Catalogue& cat) {
    const std::vector<std::uint8_t> bytes = qn::bench::LiveFrames();
    const std::size_t perCard = bytes.size() / 4;
    std::vector<std::vector<qn::RecordUpdate>> out;
    for (std::size_t card = 0; card < 4; ++card)
        out.push_back(
            qn::DecodeFrames(cat, std::span(bytes).subspan(card * perCard, perCard), '.'));
    return out;
}

void BM_FeedOneReply(benchmark::State& state) {
    qn::Catalogue cat = qn::Catalogue::Standard();
    const auto replies = Replies(cat);
    qn::CurveStore store;
    std::int64_t t = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        store.Feed(replies[next], t, '.');
        t += 830;
        next = (next + 1) % replies.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FeedOneReply);

qn::SampleRing FullRing(std::int64_t stepMs) {
    qn::SampleRing ring;
    for (std::int64_t t = 0; ring.size() < ring.capacity(); t += stepMs)
        ring.Push(t, static_cast<double>(t % 977));
    return ring;
}

// What a redraw costs per curve with the 10-minute window full (a card
// reporting at ten a second or faster).
void BM_TenMinuteWindowThinned(benchmark::State& state) {
    const qn::SampleRing ring = FullRing(100);
    const std::int64_t end = ring.newest().tMs;
    for (auto _ : state) {
        auto w = qn::Thin(ring.Window(end - qn::kHistoryMs, end, true), 2000);
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_TenMinuteWindowThinned);

void BM_CsvOfTenMinutesOf32Curves(benchmark::State& state) {
    const qn::SampleRing ring = FullRing(830);
    const std::int64_t end = ring.newest().tMs;
    std::vector<std::vector<qn::Sample>> curves;
    std::vector<qn::CurveColumn> columns;
    for (int c = 0; c < 32; ++c) {
        curves.push_back(ring.Window(end - qn::kHistoryMs, end));
        columns.push_back({qn::CurveTitle(c / 8 + 1, c % 8), 2});
    }
    for (auto _ : state) {
        const std::string file = qn::CurveCsv(columns, qn::MergeByTime(curves), '.',
                                              [](std::int64_t t) { return std::to_string(t); });
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_CsvOfTenMinutesOf32Curves);

}  // namespace
