#pragma once
// The page "实时曲线": live values of the cards drawn over time. The decoded
// record updates come in through Feed (the same ones the grids and the log
// get), are stamped on arrival and kept in the rings of a CurveStore; the
// chart shows the chosen cards and variables over the chosen time window.
// Redraws are coalesced to at most ten a second and stop while the page is
// hidden; a pause freezes the picture while the rings keep filling.

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "curves/curve_store.h"
#include "curves/redraw_gate.h"
#include "operator/path_chooser.h"

class QCategoryAxis;
class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLineSeries;
class QPushButton;
class QScrollArea;
class QTimer;
class QValueAxis;

namespace qn {

class CurveLegend;
class Prompter;
struct RecordUpdate;

class CurvePage : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        // Decimal separator of the numbers read from the updates and written
        // to the file, as the grids use it.
        char sep = '.';
        // Monotonic milliseconds; unset means a steady clock.
        std::function<std::int64_t()> clockMs;
        // Milliseconds since 1970 for the times in the file; unset means the
        // system's clock.
        std::function<std::int64_t()> wallMs;
        // Unset means the toolkit's save dialog.
        qn::PathChooser choosePath;
        // The controls and the chart are made when the page is first shown
        // (or Build is called), not before: a window that may never show the
        // page does not pay for them. The rings take every value either way.
        bool buildOnFirstShow = false;
    };

    // The windows offered, in seconds.
    static constexpr std::array<int, 3> kWindows = {10, 60, 600};
    static constexpr int kDefaultWindowIndex = 1;

    // Failures are told through `prompter`, which must outlive the page.
    CurvePage(Prompter& prompter, Options options, QWidget* parent = nullptr);
    ~CurvePage() override;

    // Makes the controls and the chart now, if they are not made yet.
    void Build();
    // The page stands in `scroll` (pages that scroll on a screen narrower
    // than their design): it keeps within the visible width, so that both
    // value axes stay in sight.
    void KeepInView(QScrollArea& scroll);
    bool built() const { return built_; }

    // Takes the updates of one decoding, stamped now.
    void Feed(const std::vector<RecordUpdate>& updates);
    // The card's values went stale now (the link down, the card silent):
    // its curves show a gap from here to its next value, in the chart and
    // in the file.
    void Break(int card);

    CurveStore& store() { return store_; }
    const CurveStore& store() const { return store_; }
    std::int64_t Now() const { return clock_(); }

    void SetWindowSeconds(int seconds);  // one of kWindows
    int windowSeconds() const { return windowSeconds_; }
    void SetPaused(bool paused);
    bool paused() const { return pausedAt_.has_value(); }

    // The buttons' work: ask for a path, write once it is chosen (the
    // dialog does not wait), tell a failure.
    void SavePicture();
    void ExportCsv();
    // The same to a given path; on failure the reason, in Chinese.
    std::optional<QString> SavePictureTo(const QString& path);
    std::optional<QString> ExportCsvTo(const QString& path);
    // The file text of the visible window: time, then one column per curve shown.
    QByteArray CsvText() const;

    // The curve of one card (1..4) and variable (0..7), null until built; in the chart only
    // while both are ticked. It draws the curve's oldest stretch in the
    // window; each stretch after a gap has a series of its own, without a
    // name in the legend.
    QLineSeries* series(int card, int variable) const;
    // Every series of the curve that draws something now, oldest stretch first.
    QList<QLineSeries*> stretches(int card, int variable) const;
    bool shown(int card, int variable) const;
    int redrawCount() const { return redraws_; }
    // Draws now, whatever the gate says (a picture needs the latest state).
    void RedrawNow();

    // --- controls --- (null until built)
    std::array<QCheckBox*, 5> cardBox{};  // 1..4
    std::array<QCheckBox*, kCurveVariableCount> variableBox{};
    QComboBox* windowBox = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* pictureButton = nullptr;
    QPushButton* csvButton = nullptr;
    QChartView* chartView = nullptr;
    // The names of the curves on show, under the chart; both in chartArea.
    CurveLegend* legend = nullptr;
    QWidget* chartArea = nullptr;

    // Built before it shows, so that its controls show with it.
    void setVisible(bool visible) override;

  signals:
    // Its controls and chart were made just now (Build).
    void controlsBuilt();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildControls();
    // The keys move through the controls right after whatever comes before
    // the page's holder, as if the page had been made before the others.
    void OrderKeys();
    void BuildChart();
    void SelectionChanged();
    void Changed();
    void Arm(std::optional<std::int64_t> delayMs);
    void OnRedrawTimer();
    void Redraw();
    // The end of the visible window: now, or the moment of the pause.
    std::int64_t ViewEnd() const { return pausedAt_ ? *pausedAt_ : clock_(); }
    QValueAxis* AxisOf(int variable) const;

    Prompter& prompter_;
    Options options_;
    bool built_ = false;
    std::function<std::int64_t()> clock_;
    std::function<std::int64_t()> wall_;
    CurveStore store_;
    RedrawGate gate_;
    QTimer* redrawTimer_ = nullptr;
    QTimer* heartbeat_ = nullptr;
    int redraws_ = 0;
    std::int64_t lastRedrawMs_ = 0;
    int windowSeconds_ = kWindows[kDefaultWindowIndex];
    std::optional<std::int64_t> pausedAt_;

    QChart* chart_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    // Value axes whose ticks read as written (AxisTicks), not as summed up.
    QCategoryAxis* currentAxis_ = nullptr;
    QCategoryAxis* speedAxis_ = nullptr;
    QCategoryAxis* temperatureAxis_ = nullptr;
    // One series for the stretch after each gap, made when first needed;
    // in the chart while the curve is shown.
    QLineSeries* Stretch(int card, int variable, std::size_t k);

    std::array<std::array<QLineSeries*, kCurveVariableCount>, kCurveCardCount> series_{};
    std::array<std::array<std::vector<QLineSeries*>, kCurveVariableCount>, kCurveCardCount>
        stretches_{};
    std::array<std::array<bool, kCurveVariableCount>, kCurveCardCount> inChart_{};
};

}  // namespace qn
