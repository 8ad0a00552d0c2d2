// Decoding throughput: the eight live groups of all four cards, round robin,
// into the records with their display texts.
#include <benchmark/benchmark.h>

#include <vector>

#include "link/frames.h"
#include "live_frames.h"

namespace {

void BM_DecodeLiveGroups(benchmark::State& state) {
    qn::Catalogue cat = qn::Catalogue::Standard();
    const std::vector<std::uint8_t> bytes = qn::bench::LiveFrames();
    const std::size_t frameCount = bytes.size() / 8;
    std::vector<qn::RecordUpdate> out;
    out.reserve(256);
    std::size_t next = 0;
    for (auto _ : state) {
        // One frame per call, as the links hand them over.
        out.clear();
        qn::DecodeFrames(cat, std::span(bytes).subspan(next * 8, 8), '.', out);
        benchmark::DoNotOptimize(out.data());
        next = (next + 1) % frameCount;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeLiveGroups);

void BM_DecodeBurst32(benchmark::State& state) {
    qn::Catalogue cat = qn::Catalogue::Standard();
    const std::vector<std::uint8_t> bytes = qn::bench::LiveFrames();
    std::vector<qn::RecordUpdate> out;
    out.reserve(256);
    for (auto _ : state) {
        out.clear();
        qn::DecodeFrames(cat, bytes, '.', out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (bytes.size() / 8)));
}
BENCHMARK(BM_DecodeBurst32);

}  // namespace
