// The current log's insert path as the program runs it: card 1's live
// reports decoded into display texts, each handed to the capture step, one
// row per report, committed by the log's writer beside the window's thread.
// Measures the window's time per report (the event loop waits that long),
// for the chosen durability and its alternatives; the rows per second the
// log takes into the file, all of them committed and pressed to disk; then
// the same from inside a running event loop, and the time "显示数据" takes
// to fetch a large log.
//
//   bench_currentlog [--benchmark_filter=...]
// Files go to a temporary folder on the same disk as the system's temp.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "currentlog/current_log.h"
#include "link/frames.h"
#include "sim/cards.h"

namespace {

using Clock = std::chrono::steady_clock;

// Card 1's live reports (eight frames each) from a simulated motor speeding
// up, so that the texts change from report to report.
std::vector<std::vector<std::uint8_t>> Reports(int count) {
    qn::sim::CardRack rack(1, 3);
    rack.Handle(qn::CommandFrame(1, qn::fc::kSetpoint, 0, 0xB0, 0x04, 0));  // 1200 rpm
    rack.Handle(qn::CommandFrame(1, qn::fc::kRunStop, qn::fc::kStart, 0, 0, 0));
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < count; ++i) {
        rack.Step(qn::sim::kStepsPerSecond / 50);
        std::vector<std::uint8_t> bytes;
        for (const qn::DeviceFrame& f :
             rack.Handle(qn::CommandFrame(1, qn::fc::kRead, qn::kReadLive, 0, 0, 0))) {
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        out.push_back(std::move(bytes));
    }
    return out;
}

// The window's path for one report: decode, then the capture step per record.
void DecodeAndCapture(qn::Catalogue& cat, qn::CurrentLog& log,
                      const std::vector<std::uint8_t>& bytes, std::vector<qn::RecordUpdate>& out) {
    out.clear();
    qn::DecodeFrames(cat, bytes, '.', out);
    for (const qn::RecordUpdate& u : out) {
        log.CaptureLogValue(u.card, u.group, u.subindex, QString::fromStdString(u.text));
    }
}

struct Setting {
    const char* name;
    bool logging;
    qn::LogDurability d;
};
const Setting kSettings[] = {
    {"WAL+FULL, a sync per commit (chosen)", true, {}},
    {"WAL+NORMAL", true, {QStringLiteral("WAL"), QStringLiteral("NORMAL")}},
    {"DELETE+FULL (SQLite default)", true, {QStringLiteral("DELETE"), QStringLiteral("FULL")}},
    // The same decoding with "保存电流" off: what the machine itself adds.
    {"logging off (baseline)", false, {}},
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_InsertWhileDecoding(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    state.SetLabel(s.name);
    QTemporaryDir dir;
    qn::CurrentLog log(dir.path(), nullptr, s.d);
    if (!log.OpenLogDatabase()) {
        state.SkipWithError(qPrintable(log.StatusText()));
        return;
    }
    log.SetLogging(s.logging);
    qn::Catalogue cat = qn::Catalogue::Standard();
    std::vector<qn::RecordUpdate> out;
    out.reserve(64);
    const auto reports = Reports(256);
    DecodeAndCapture(cat, log, reports[0], out);  // the first Iq: rows from now on
    std::size_t next = 1;
    std::vector<Clock::duration> took;
    took.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DecodeAndCapture(cat, log, reports[next], out);
        took.push_back(Clock::now() - t0);
        next = (next + 1) % reports.size();
    }
    // Handed over faster than any disk takes them: past the bound of rows
    // kept, rows are dropped (and counted); BM_LogRate measures the rate
    // the file takes.
    log.Flush(60000);
    state.counters["rows_dropped"] = static_cast<double>(log.unwritten());
    std::sort(took.begin(), took.end());
    auto at = [&took](double q) {
        return Ms(took[std::min(took.size() - 1, static_cast<std::size_t>(q * took.size()))]);
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["p999_ms"] = at(0.999);
    state.counters["longest_ms"] = Ms(took.back());
    state.counters["over_50ms"] = static_cast<double>(
        took.end() - std::upper_bound(took.begin(), took.end(), std::chrono::milliseconds(50)));
}
BENCHMARK(BM_InsertWhileDecoding)
    ->DenseRange(0, 3)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The rate the log takes rows into its file: 200,000 reports handed over
// as fast as the window's thread can, waiting only when the writer holds
// half its bound (so nothing is dropped); the clock runs until the last
// row is committed. Also the window thread's own time per row.
void BM_LogRate(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    state.SetLabel(s.name);
    constexpr int kRows = 200000;
    qn::Catalogue cat = qn::Catalogue::Standard();
    std::vector<qn::RecordUpdate> out;
    const auto reports = Reports(256);
    for (auto _ : state) {
        QTemporaryDir dir;
        qn::CurrentLog log(dir.path(), nullptr, s.d);
        if (!log.OpenLogDatabase()) {
            state.SkipWithError(qPrintable(log.StatusText()));
            return;
        }
        log.SetLogging(true);
        DecodeAndCapture(cat, log, reports[0], out);
        const auto start = Clock::now();
        Clock::duration window{};
        for (int i = 1; i <= kRows; ++i) {
            const auto t0 = Clock::now();
            DecodeAndCapture(cat, log, reports[static_cast<std::size_t>(i) % reports.size()], out);
            window += Clock::now() - t0;
            if (i % 1000 == 0 && log.writerState().kept > qn::CurrentLog::kMaxHeldRows / 2) {
                while (log.writerState().kept > qn::CurrentLog::kMaxHeldRows / 4)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        log.Flush(120000);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const qn::RowWriter::State w = log.writerState();
        state.counters["rows_per_s"] = static_cast<double>(w.committed) / seconds;
        state.counters["window_us_per_row"] = Ms(window) * 1000.0 / kRows;
        state.counters["rows_lost"] = static_cast<double>(log.unwritten());
    }
}
BENCHMARK(BM_LogRate)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The decoding alone, with the capture step, per report, for the window's
// share of a row: see BM_InsertWhileDecoding's "logging off".

// From the event loop's side: reports are handled as fast as the loop turns
// (or one every `interval` ms) while a 1 ms timer notes every gap between
// its ticks. The longest gap less the timer's own 1 ms is the longest the
// log kept the loop from running.
void BM_EventLoopWhileLogging(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int interval = static_cast<int>(state.range(1));
    QTemporaryDir dir;
    qn::CurrentLog log(dir.path());
    if (!log.OpenLogDatabase()) {
        state.SkipWithError(qPrintable(log.StatusText()));
        return;
    }
    log.SetLogging(true);
    qn::Catalogue cat = qn::Catalogue::Standard();
    std::vector<qn::RecordUpdate> out;
    const auto reports = Reports(256);
    for (auto _ : state) {
        QEventLoop loop;
        QTimer work;
        work.setInterval(interval);
        work.setTimerType(Qt::PreciseTimer);
        std::size_t next = 0;
        int done = 0;
        QObject::connect(&work, &QTimer::timeout, &loop, [&] {
            DecodeAndCapture(cat, log, reports[next], out);
            next = (next + 1) % reports.size();
            if (++done > rows) loop.quit();
        });
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0, longestGapNs = 0, gapsOver50 = 0;
        QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGapNs = std::max(longestGapNs, now - last);
            if (now - last > 51'000'000) ++gapsOver50;
            last = now;
        });
        clock.start();
        beat.start();
        work.start();
        loop.exec();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.counters["rows_per_s"] = rows / seconds;
        state.counters["longest_gap_ms"] =
            std::max(0.0, static_cast<double>(longestGapNs) / 1e6 - 1.0);
        state.counters["gaps_over_50ms"] = static_cast<double>(gapsOver50);
    }
    log.Flush(60000);
    state.counters["rows_dropped"] = static_cast<double>(log.unwritten());
}
BENCHMARK(BM_EventLoopWhileLogging)
    ->Args({20000, 0})
    ->Args({2000, 5})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// "显示数据" on a log of n rows: the fetch holds the window for this long.
void BM_ShowData(benchmark::State& state) {
    QTemporaryDir dir;
    qn::CurrentLog log(dir.path());
    if (!log.OpenLogDatabase()) {
        state.SkipWithError(qPrintable(log.StatusText()));
        return;
    }
    {
        qn::LogStore fill(dir.filePath(QString::fromLatin1(qn::kLogFileName)));
        fill.Open();
        std::vector<qn::LogRowText> rows;
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            const QString t = QString::number(i);
            rows.push_back({QStringLiteral("1"), t, QStringLiteral("1.25"), QStringLiteral("-0.50"),
                            QStringLiteral("0.75"), QStringLiteral("2024-03-05 14:07:09-042 ")});
        }
        fill.InsertRows(rows);
    }
    for (auto _ : state) {
        log.ShowData();
        benchmark::DoNotOptimize(log.table().rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShowData)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
