#include "curves/curve_page.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <limits>
#include <utility>

#include "curves/curve_legend.h"
#include "curves/curve_table.h"
#include "curves/plot_shape.h"
#include "files/save_whole.h"
#include "files/utf8.h"
#include "operator/dialogs_ui.h"
#include "operator/export_file.h"
#include "operator/prompter.h"

namespace {

// Runs a function whenever the widget it watches changes size or is shown.
class FitWatch final : public QObject {
  public:
    FitWatch(std::function<void()> fit, QObject* watched)
        : QObject(watched), fit_(std::move(fit)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) fit_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> fit_;
};

}  // namespace

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(CurvePage)
};

// Without anything to draw, the chart still moves its time axis this often,
// so a card that went quiet shows as a line that stops.
constexpr int kHeartbeatMs = 1000;

// Points drawn by all curves together, at most.
constexpr int kPointBudget = 4000;

// Stretches drawn per curve, at most: a link that comes and goes more often
// than this within the window shows its newest ones.
constexpr std::size_t kMaxStretches = 64;

// One hue per variable, and per card a shade and a line style: two
// variables differ in hue, the same variable of two cards in shade and dashes
// (the legend draws a piece of each line, dashes included).
const std::array<QColor, kCurveVariableCount> kColours = {
    QColor(0x1F, 0x77, 0xB4), QColor(0xD6, 0x27, 0x28), QColor(0xFF, 0x7F, 0x0E),
    QColor(0x2C, 0xA0, 0x2C), QColor(0x94, 0x67, 0xBD), QColor(0x8C, 0x56, 0x4B),
    QColor(0xE3, 0x77, 0xC2), QColor(0x7F, 0x7F, 0x7F),
};
const std::array<Qt::PenStyle, kCurveCardCount> kCardStyles = {Qt::SolidLine, Qt::DashLine,
                                                               Qt::DotLine, Qt::DashDotLine};
QColor CardShade(const QColor& hue, int cardIndex) {
    switch (cardIndex) {
        case 1:
            return hue.darker(160);
        case 2:
            return hue.lighter(135);
        case 3:
            return hue.darker(250);
        default:
            return hue;
    }
}

std::function<std::int64_t()> SteadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

// The axis reads the ticks of `r` (AxisTicks).
void SetTicks(QCategoryAxis& axis, const AxisRange& r) {
    const std::vector<AxisTick> ticks = AxisTicks(r);
    QStringList labels;
    for (const AxisTick& t : ticks) labels << QString::fromStdString(t.label);
    if (labels == axis.categoriesLabels()) return;  // the same range: nothing to redo
    for (const QString& label : axis.categoriesLabels()) axis.remove(label);
    // Each label stands on the upper end of its category; the first
    // category ends on the lowest tick and starts a step below the range.
    axis.setStartValue(r.low - r.step);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        axis.append(labels[static_cast<qsizetype>(i)], ticks[i].value);
}

}  // namespace

CurvePage::CurvePage(Prompter& prompter, Options options, QWidget* parent)
    : QWidget(parent), prompter_(prompter), options_(std::move(options)) {
    clock_ = options_.clockMs ? options_.clockMs : SteadyClock();
    wall_ = options_.wallMs ? options_.wallMs
                            : std::function<std::int64_t()>(&QDateTime::currentMSecsSinceEpoch);
    if (!options_.choosePath) options_.choosePath = DialogPathChooser(this);

    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setTimerType(Qt::PreciseTimer);
    connect(redrawTimer_, &QTimer::timeout, this, &CurvePage::OnRedrawTimer);
    heartbeat_ = new QTimer(this);
    heartbeat_->setInterval(kHeartbeatMs);
    connect(heartbeat_, &QTimer::timeout, this, [this] {
        // Only when nothing else redrew within the last beat: while the
        // cards answer, their values move the axis often enough.
        if (!paused() && clock_() - lastRedrawMs_ >= kHeartbeatMs - 50) Changed();
    });

    if (!options_.buildOnFirstShow) Build();
}

void CurvePage::Build() {
    if (built_) return;
    built_ = true;
    BuildControls();
    BuildChart();
    // Whatever was set before: the window and a pause.
    SetWindowSeconds(windowSeconds_);
    if (paused()) {
        pauseButton->setChecked(true);
        pauseButton->setText(Text::tr("继续"));
    }
    SelectionChanged();
    OrderKeys();
    emit controlsBuilt();
}

CurvePage::~CurvePage() {
    // Series outside the chart have no parent; the chart deletes the others.
    for (int c = 0; c < kCurveCardCount; ++c)
        for (int v = 0; v < kCurveVariableCount; ++v)
            if (!inChart_[c][v]) delete series_[c][v];
}

void CurvePage::KeepInView(QScrollArea& scroll) {
    // A chart as wide as the design would put its right-hand (speed) axis
    // beyond the screen's edge.
    QWidget* viewport = scroll.viewport();
    auto fit = [this, &scroll, viewport] {
        const int left = mapTo(scroll.widget(), QPoint(0, 0)).x();
        setMaximumWidth(std::max(400, viewport->width() - left - 8));
    };
    viewport->installEventFilter(new FitWatch(fit, viewport));
}

void CurvePage::OrderKeys() {
    // The page fills its holder (a tab): the keys come to it from the last
    // control before the holder, or from the window itself.
    QWidget* holder = parentWidget();
    if (!holder) return;
    QWidget* top = window();
    QWidget* before = holder->previousInFocusChain();
    while (before != top && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    std::vector<QWidget*> controls;
    for (QWidget* w = nextInFocusChain(); isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) controls.push_back(w);
    }
    for (QWidget* w : controls) QWidget::setTabOrder(std::exchange(before, w), w);
}

void CurvePage::BuildControls() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    // The cards and the actions on one row, the variables on their own: in
    // English the eight names need the whole width at 1024x768.
    auto* cards = new QHBoxLayout;
    cards->addWidget(new QLabel(Text::tr("卡："), this));
    for (int card = 1; card <= kCurveCardCount; ++card) {
        auto* box = new QCheckBox(Text::tr("卡%1").arg(card), this);
        box->setObjectName(QStringLiteral("qxcardchk%1").arg(card));
        box->setChecked(card == 1);  // the card the automatic refresh asks at start
        connect(box, &QCheckBox::toggled, this, &CurvePage::SelectionChanged);
        cardBox[card] = box;
        cards->addWidget(box);
    }
    auto* choose = new QHBoxLayout;
    choose->addWidget(new QLabel(Text::tr("变量："), this));
    for (int v = 0; v < kCurveVariableCount; ++v) {
        auto* box = new QCheckBox(
            QCoreApplication::translate("qn::Catalogue", CurveVariables()[v].caption), this);
        box->setObjectName(QStringLiteral("qxvarchk%1").arg(v + 1));
        box->setChecked(v <= 1);  // 转速 and Iq电流
        connect(box, &QCheckBox::toggled, this, &CurvePage::SelectionChanged);
        variableBox[v] = box;
        choose->addWidget(box);
    }
    choose->addStretch(1);

    auto* actions = cards;
    actions->addSpacing(16);
    actions->addWidget(new QLabel(Text::tr("时间窗口"), this));
    windowBox = new QComboBox(this);
    windowBox->setObjectName(QStringLiteral("qxsjcmb"));
    windowBox->addItems({Text::tr("10 秒"), Text::tr("60 秒"), Text::tr("10 分钟")});
    windowBox->setCurrentIndex(kDefaultWindowIndex);
    connect(windowBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(kWindows.size())) SetWindowSeconds(kWindows[i]);
    });
    actions->addWidget(windowBox);
    pauseButton = new QPushButton(Text::tr("暂停"), this);
    pauseButton->setObjectName(QStringLiteral("qxztbtn"));
    pauseButton->setCheckable(true);
    connect(pauseButton, &QPushButton::toggled, this, &CurvePage::SetPaused);
    actions->addWidget(pauseButton);
    pictureButton = new QPushButton(Text::tr("保存图片"), this);
    pictureButton->setObjectName(QStringLiteral("qxtpbtn"));
    connect(pictureButton, &QPushButton::clicked, this, [this] { SavePicture(); });
    actions->addWidget(pictureButton);
    csvButton = new QPushButton(Text::tr("导出CSV"), this);
    csvButton->setObjectName(QStringLiteral("qxcsvbtn"));
    connect(csvButton, &QPushButton::clicked, this, [this] { ExportCsv(); });
    actions->addWidget(csvButton);
    actions->addStretch(1);
    top->addLayout(actions);
    top->addLayout(choose);

    chart_ = new QChart;
    // The chart and its names under it: one area, which the picture shows whole.
    chartArea = new QWidget(this);
    chartArea->setObjectName(QStringLiteral("qxarea"));
    auto* area = new QVBoxLayout(chartArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    chartView = new QChartView(chart_, chartArea);
    chartView->setObjectName(QStringLiteral("qxchart"));
    area->addWidget(chartView, 1);
    legend = new CurveLegend(chartArea);
    legend->setObjectName(QStringLiteral("qxlegend"));
    area->addWidget(legend);
    top->addWidget(chartArea, 1);
}

void CurvePage::BuildChart() {
    // The names stand in the legend under the chart (see CurveLegend).
    chart_->legend()->setVisible(false);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    auto axis = [this]<class A>(A* a, const QString& title, Qt::Alignment where) {
        a->setTitleText(title);
        chart_->addAxis(a, where);
        return a;
    };
    // Whole seconds: the ticks are whole numbers, exact when added up.
    timeAxis_ = axis(new QValueAxis, Text::tr("时间 (s)"), Qt::AlignBottom);
    timeAxis_->setLabelFormat(QStringLiteral("%.0f"));
    auto valueAxis = [&axis](const QString& title, Qt::Alignment where) {
        auto* a = axis(new QCategoryAxis, title, where);
        a->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        return a;
    };
    currentAxis_ = valueAxis(Text::tr("电流 A / 电压 V"), Qt::AlignLeft);
    speedAxis_ = valueAxis(Text::tr("转速 R/M"), Qt::AlignRight);
    temperatureAxis_ = valueAxis(Text::tr("温度 C"), Qt::AlignRight);
    // The grid follows the left axis alone; three sets of lines would be noise.
    speedAxis_->setGridLineVisible(false);
    temperatureAxis_->setGridLineVisible(false);
    timeAxis_->setRange(-windowSeconds_, 0);

    for (int c = 0; c < kCurveCardCount; ++c) {
        for (int v = 0; v < kCurveVariableCount; ++v) {
            auto* s = new QLineSeries;
            s->setName(QString::fromStdString(ShownCurveTitle(c + 1, v)));
            QPen pen(CardShade(kColours[v], c));
            pen.setWidthF(1.5);
            pen.setStyle(kCardStyles[c]);
            s->setPen(pen);
            series_[c][v] = s;
        }
    }
}

QValueAxis* CurvePage::AxisOf(int variable) const {
    switch (CurveVariables()[variable].axis) {
        case CurveAxis::Speed:
            return speedAxis_;
        case CurveAxis::Temperature:
            return temperatureAxis_;
        case CurveAxis::Currents:
            break;
    }
    return currentAxis_;
}

QLineSeries* CurvePage::series(int card, int variable) const {
    return series_.at(card - 1).at(variable);
}

bool CurvePage::shown(int card, int variable) const {
    return inChart_.at(card - 1).at(variable);
}

void CurvePage::SelectionChanged() {
    // Added and removed rather than hidden, so that the legend names only
    // the curves on show, in card and variable order.
    for (int c = 0; c < kCurveCardCount; ++c) {
        for (int v = 0; v < kCurveVariableCount; ++v) {
            QLineSeries* s = series_[c][v];
            if (inChart_[c][v]) {
                chart_->removeSeries(s);
                inChart_[c][v] = false;
            }
            for (QLineSeries* extra : stretches_[c][v]) {
                chart_->removeSeries(extra);
                delete extra;
            }
            stretches_[c][v].clear();
        }
    }
    for (int c = 0; c < kCurveCardCount; ++c) {
        if (!cardBox[c + 1]->isChecked()) continue;
        for (int v = 0; v < kCurveVariableCount; ++v) {
            if (!variableBox[v]->isChecked()) continue;
            QLineSeries* s = series_[c][v];
            chart_->addSeries(s);
            s->attachAxis(timeAxis_);
            s->attachAxis(AxisOf(v));
            inChart_[c][v] = true;
        }
    }
    std::vector<CurveLegend::Entry> names;
    for (int c = 0; c < kCurveCardCount; ++c)
        for (int v = 0; v < kCurveVariableCount; ++v)
            if (inChart_[c][v]) names.push_back({series_[c][v]->name(), series_[c][v]->pen()});
    const auto perCard = std::count_if(variableBox.begin(), variableBox.end(),
                                       [](const QCheckBox* b) { return b->isChecked(); });
    legend->SetEntries(std::move(names), static_cast<int>(perCard));
    Changed();
}

void CurvePage::SetWindowSeconds(int seconds) {
    const auto it = std::find(kWindows.begin(), kWindows.end(), seconds);
    if (it == kWindows.end()) return;
    windowSeconds_ = seconds;
    const int i = static_cast<int>(it - kWindows.begin());
    if (windowBox && windowBox->currentIndex() != i) windowBox->setCurrentIndex(i);
    Changed();
}

void CurvePage::SetPaused(bool paused) {
    if (paused == this->paused()) return;
    if (paused)
        pausedAt_ = clock_();
    else
        pausedAt_.reset();
    if (pauseButton) {
        if (pauseButton->isChecked() != paused) pauseButton->setChecked(paused);
        pauseButton->setText(paused ? Text::tr("继续") : Text::tr("暂停"));
    }
    Changed();
}

QLineSeries* CurvePage::Stretch(int card, int variable, std::size_t k) {
    std::vector<QLineSeries*>& extra = stretches_[card - 1][variable];
    while (extra.size() < k) {
        QLineSeries* main = series_[card - 1][variable];
        auto* s = new QLineSeries;
        s->setPen(main->pen());
        chart_->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(AxisOf(variable));
        // One curve, one name: the stretches after its gaps are not named again.
        for (QLegendMarker* m : chart_->legend()->markers(s)) m->setVisible(false);
        extra.push_back(s);
    }
    return extra[k - 1];
}

QList<QLineSeries*> CurvePage::stretches(int card, int variable) const {
    QList<QLineSeries*> out;
    QLineSeries* main = series(card, variable);
    if (!main) return out;
    if (!main->points().isEmpty()) out.append(main);
    for (QLineSeries* s : stretches_.at(card - 1).at(variable))
        if (!s->points().isEmpty()) out.append(s);
    return out;
}

void CurvePage::Break(int card) {
    store_.Break(card, clock_());
}

void CurvePage::Feed(const std::vector<RecordUpdate>& updates) {
    // While paused the rings keep filling; only the picture stands still.
    // Each sample at the time its frame arrived, not when it was decoded.
    const std::int64_t wallNow = QDateTime::currentMSecsSinceEpoch();
    if (store_.Feed(updates, clock_(), options_.sep, wallNow) > 0 && !paused()) Changed();
}

void CurvePage::Changed() {
    if (!built_) return;  // Build draws what the rings hold by then
    Arm(gate_.Changed(clock_()));
}

void CurvePage::Arm(std::optional<std::int64_t> delayMs) {
    if (!delayMs) return;
    redrawTimer_->start(static_cast<int>(std::clamp<std::int64_t>(*delayMs, 0, 1000)));
}

void CurvePage::OnRedrawTimer() {
    const RedrawGate::Fired f = gate_.Fire(clock_());
    if (f.draw) Redraw();
    Arm(f.rearm);
}

void CurvePage::setVisible(bool visible) {
    if (visible) Build();
    QWidget::setVisible(visible);
}

void CurvePage::showEvent(QShowEvent* event) {
    Build();  // shown some other way than setVisible: late, but built
    QWidget::showEvent(event);
    heartbeat_->start();
    Arm(gate_.SetVisible(true, clock_()));
}

void CurvePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    heartbeat_->stop();
    redrawTimer_->stop();
    gate_.SetVisible(false, clock_());
}

void CurvePage::RedrawNow() {
    Build();
    Redraw();
}

void CurvePage::Redraw() {
    // A minimised window paints nothing; the heartbeat redraws after it.
    if (window()->isMinimized()) return;
    ++redraws_;
    lastRedrawMs_ = clock_();
    const std::int64_t end = ViewEnd();
    const std::int64_t from = end - static_cast<std::int64_t>(windowSeconds_) * 1000;
    // At most about a point per pixel, and a bound on all curves together:
    // the chart holds some hundred bytes per point it draws, so 32 curves
    // over ten minutes would otherwise cost it megabytes.
    int shownCount = 0;
    for (const auto& card : inChart_)
        shownCount += static_cast<int>(std::count(card.begin(), card.end(), true));
    const std::size_t maxPoints = static_cast<std::size_t>(
        std::max(100, std::min(static_cast<int>(chart_->plotArea().width()),
                               kPointBudget / std::max(1, shownCount))));

    struct Span {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        bool shown = false;
        void Take(double v) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };
    std::array<Span, 3> spans;  // by CurveAxis
    QList<QPointF> points;
    for (int c = 0; c < kCurveCardCount; ++c) {
        for (int v = 0; v < kCurveVariableCount; ++v) {
            if (!inChart_[c][v]) continue;
            Span& span = spans[static_cast<int>(CurveVariables()[v].axis)];
            span.shown = true;
            const std::vector<Sample> window = store_.ring(c + 1, v).Window(from, end, true);
            // Never a line across a gap: each stretch between two of the
            // card's breaks is drawn on its own.
            std::vector<std::vector<Sample>> parts = SplitAtBreaks(
                window, store_.Breaks(c + 1, window.empty() ? from : window.front().tMs, end));
            if (parts.size() > kMaxStretches)
                parts.erase(parts.begin(),
                            parts.end() - static_cast<std::ptrdiff_t>(kMaxStretches));
            std::size_t k = 0;
            for (; k < parts.size(); ++k) {
                const std::size_t share =
                    std::max<std::size_t>(6, maxPoints * parts[k].size() / window.size());
                const std::vector<Sample> samples = Thin(parts[k], share);
                points.clear();
                points.reserve(static_cast<qsizetype>(samples.size()));
                for (const Sample& s : samples) {
                    points.append(QPointF(static_cast<double>(s.tMs - end) / 1000.0, s.value));
                    // The lead sample lies left of the window: it draws the
                    // line in from the edge but does not stretch the axis,
                    // unless it is all there is.
                    if (s.tMs >= from || window.size() == 1) span.Take(s.value);
                }
                QLineSeries* series = k == 0 ? series_[c][v] : Stretch(c + 1, v, k);
                // A value alone between two gaps is a dot, not nothing.
                if (k > 0) series->setPointsVisible(samples.size() == 1);
                series->replace(points);
            }
            if (k == 0) series_[c][v]->clear();
            for (std::size_t e = std::max<std::size_t>(k, 1); e <= stretches_[c][v].size(); ++e)
                stretches_[c][v][e - 1]->clear();
        }
    }
    timeAxis_->setRange(-windowSeconds_, 0);
    // Ticks every 2 s, 10 s or a minute.
    timeAxis_->setTickCount(windowSeconds_ <= 10 ? 6 : windowSeconds_ <= 60 ? 7 : 11);
    const std::array<QCategoryAxis*, 3> axes = {currentAxis_, speedAxis_, temperatureAxis_};
    for (int a = 0; a < 3; ++a) {
        // An axis with no value to show has no range: the chart does not lay
        // it out, and draws its title at the chart's top-left corner, over
        // the other axes' titles. It stays hidden until a value comes.
        const bool drawn = spans[a].shown && spans[a].low <= spans[a].high;
        axes[a]->setVisible(drawn);
        axes[a]->setTitleVisible(drawn);
        if (drawn) {
            const AxisRange r = RoundRange(spans[a].low, spans[a].high);
            axes[a]->setRange(r.low, r.high);
            SetTicks(*axes[a], r);
        }
    }
}

QByteArray CurvePage::CsvText() const {
    const std::int64_t end = ViewEnd();
    const std::int64_t from = end - static_cast<std::int64_t>(windowSeconds_) * 1000;
    std::vector<CurveColumn> columns;
    std::vector<std::vector<Sample>> curves;
    std::vector<std::int64_t> breaks;
    for (int c = 0; c < kCurveCardCount; ++c) {
        bool shownCard = false;
        for (int v = 0; v < kCurveVariableCount; ++v) {
            if (!inChart_[c][v]) continue;
            shownCard = true;
            columns.push_back({CurveTitle(c + 1, v), CurveVariables()[v].decimals});
            curves.push_back(store_.ring(c + 1, v).Window(from, end));
        }
        // Where a shown card's values went stale, a row without values.
        if (!shownCard) continue;
        const std::vector<std::int64_t> own = store_.Breaks(c + 1, from, end);
        breaks.insert(breaks.end(), own.begin(), own.end());
    }
    std::sort(breaks.begin(), breaks.end());
    // Monotonic stamps become the wall-clock time they stood for now.
    const std::int64_t wallOffset = wall_() - clock_();
    const auto timeText = [wallOffset](std::int64_t tMs) {
        return QDateTime::fromMSecsSinceEpoch(tMs + wallOffset)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            .toStdString();
    };
    const std::string text = CurveCsv(columns, MergeByTime(curves, breaks), options_.sep, timeText);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QString> CurvePage::ExportCsvTo(const QString& path) {
    return SaveWhole(path, CsvText());
}

std::optional<QString> CurvePage::SavePictureTo(const QString& path) {
    RedrawNow();  // the picture shows what the rings hold now, not the last coalesced draw
    // The chart lays out its axes on a posted request; the picture must not
    // show the ticks of the draw before.
    QCoreApplication::sendPostedEvents(chart_, QEvent::LayoutRequest);
    const QPixmap picture = chartArea->grab();  // the names with the curves
    return SaveWhole(path, [&](QIODevice& d) { return picture.save(&d, "PNG"); });
}

void CurvePage::SavePicture() {
    RunExport(options_.choosePath, prompter_, PictureExport("曲线-"), this,
              ExportWriter([this](const QString& path) { return SavePictureTo(path); }));
}

void CurvePage::ExportCsv() {
    RunExport(options_.choosePath, prompter_, CsvExport("曲线-"), this,
              ExportWriter([this](const QString& path) { return ExportCsvTo(path); }));
}

}  // namespace qn
