// The flight recorder's costs, on this machine:
//   BM_RecordFrame       one frame handed over, into a full ring (the
//                        standard refresh's hand-overs are a frame or a
//                        reply of a few)
//   BM_RecordBurst10     ten frames a hand-over, as under the flood
//   BM_RecordStreaming   the same while a recording streams to a file
//   BM_SnapshotFile      a snapshot's file text made from a ring of
//                        `range` frames (10 minutes of the standard refresh
//                        is about 200,000; the count bound is 1,048,576)
//   BM_FloodMemory       10,000 frames/s for 4 minutes of offsets: the
//                        ring's storage and the process's resident growth
// Usage: bench_recorder [Google Benchmark options]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "link/recorder.h"

namespace {

QByteArray LiveFrame(int i) {
    QByteArray f(8, '\0');
    f[0] = static_cast<char>(1 + i % 4);
    f[1] = static_cast<char>(0x8A + i % 7);
    f[3] = static_cast<char>(i);
    return f;
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

qn::Recorder::Options Options(const QString& folder) {
    qn::Recorder::Options o;
    o.folder = folder;
    return o;
}

void Fill(qn::Recorder& rec, std::size_t frames) {
    const QByteArray f = LiveFrame(0);
    for (std::size_t i = 0; i < frames; ++i)
        rec.Record(qn::FrameDir::kReceived, qn::FrameLink::kNetwork, f, 1);
}

void BM_RecordFrame(benchmark::State& state) {
    QTemporaryDir dir;
    qn::Recorder rec(Options(dir.path()));
    Fill(rec, qn::FrameRing::kMaxFrames);
    const QByteArray f = LiveFrame(3);
    for (auto _ : state) rec.Record(qn::FrameDir::kReceived, qn::FrameLink::kNetwork, f, 1);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_RecordFrame);

void BM_RecordBurst10(benchmark::State& state) {
    QTemporaryDir dir;
    qn::Recorder rec(Options(dir.path()));
    Fill(rec, qn::FrameRing::kMaxFrames);
    QByteArray burst;
    for (int i = 0; i < 10; ++i) burst += LiveFrame(i);
    for (auto _ : state) rec.Record(qn::FrameDir::kReceived, qn::FrameLink::kNetwork, burst, 1);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10));
}
BENCHMARK(BM_RecordBurst10);

void BM_RecordStreaming(benchmark::State& state) {
    QTemporaryDir dir;
    qn::Recorder rec(Options(dir.path()));
    QString error;
    if (!rec.StartRecording(error)) {
        state.SkipWithError("no recording");
        return;
    }
    QByteArray burst;
    for (int i = 0; i < 10; ++i) burst += LiveFrame(i);
    std::int64_t n = 0;
    for (auto _ : state) {
        rec.Record(qn::FrameDir::kReceived, qn::FrameLink::kNetwork, burst, 1'797'500'000'000 + n);
        // The flush timer's work, every 1,000 frames here.
        if (++n % 100 == 0) QCoreApplication::processEvents();
    }
    rec.StopRecording(error);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10));
}
BENCHMARK(BM_RecordStreaming);

void BM_SnapshotFile(benchmark::State& state) {
    std::vector<qn::RecordedFrame> frames(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].wallMs = 1'797'500'000'000 + static_cast<std::int64_t>(i / 10);
        frames[i].offsetMs = static_cast<std::uint32_t>(i / 10);
    }
    qn::RecordingHeader h;
    for (auto _ : state) {
        const QByteArray bytes = qn::RecordingFile(h, frames);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SnapshotFile)->Arg(200'000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FloodMemory(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        const long before = ResidentBytes();
        qn::FrameRing ring;
        qn::RecordedFrame f;
        for (std::uint32_t i = 0; i < 2'400'000; ++i) {
            f.offsetMs = i / 10;  // 10,000 frames/s
            ring.Push(f);
        }
        state.counters["ring_MiB"] = static_cast<double>(ring.memoryBytes()) / (1 << 20);
        state.counters["rss_growth_MiB"] =
            static_cast<double>(ResidentBytes() - before) / (1 << 20);
        state.counters["frames_held"] = static_cast<double>(ring.size());
        state.counters["seconds_held"] = static_cast<double>(ring.size()) / 10'000;
    }
}
BENCHMARK(BM_FloodMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
