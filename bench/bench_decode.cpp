// Decoding throughput: the eight live groups of all four cards, round robin,
// into the records with their display texts.
#include <benchmark/benchmark.h>

#include <vector>

#include "link/frames.h"

namespace {

std::vector<std::uint8_t> LiveFrames() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t seed = 1;
    for (int card = 1; card <= 4; ++card) {
        for (int g : qn::kLiveGroups) {
            bytes.push_back(static_cast<std::uint8_t>(card));
            bytes.push_back(static_cast<std::uint8_t>(qn::fc::kReport + g));
            for (int i = 0; i < 6; ++i) {
                seed = static_cast<std::uint8_t>(seed * 37 + 11);
                bytes.push_back(g == 6 ? static_cast<std::uint8_t>('A' + seed % 26) : seed);
            }
        }
    }
    return bytes;
}

void BM_DecodeLiveGroups(benchmark::State& state) {
    qn::Catalogue cat = qn::Catalogue::Standard();
    const std::vector<std::uint8_t> bytes = LiveFrames();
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
    const std::vector<std::uint8_t> bytes = LiveFrames();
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
