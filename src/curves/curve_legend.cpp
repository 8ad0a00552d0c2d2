/*
 * Draws a legend of line samples and names in a grid of equal cells that wraps to the widget's
 * width. EntryRects does the whole layout; both heightForWidth and paintEvent use it, so the
 * height reported to Qt's layouts fits what is painted. SetEntries replaces the content and asks
 * for a new layout and repaint.
 */
#include "curves/curve_legend.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace qn {

namespace {

constexpr int kSample = 26;   // the piece of line before a name
constexpr int kGap = 5;       // between the piece of line and the name
constexpr int kSpacing = 14;  // between two entries of a row
constexpr int kMargin = 4;

}  // namespace

CurveLegend::CurveLegend(QWidget* parent) : QWidget(parent) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and wrapped rows would get no extra
    // height.
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void CurveLegend::SetEntries(std::vector<Entry> entries, int perCard) {
    entries_ = std::move(entries);
    // At least 1, because EntryRects divides by it.
    perCard_ = std::max(1, perCard);
    updateGeometry();  // the rows it needs may have changed
    update();
}

int CurveLegend::NameWidth(const Entry& e) const {
    return fontMetrics().horizontalAdvance(e.name);
}

int CurveLegend::CellWidth() const {
    int widest = 0;
    for (const Entry& e : entries_) widest = std::max(widest, NameWidth(e));
    return kSample + kGap + widest;
}

int CurveLegend::RowHeight() const {
    return fontMetrics().height() + 4;
}

std::vector<QRect> CurveLegend::EntryRects(int width) const {
    std::vector<QRect> rects;
    if (entries_.empty()) return rects;
    const int cell = CellWidth();
    // Never less than one cell, so a very narrow widget still gets one column.
    const int usable = std::max(cell, width - 2 * kMargin);
    // The last cell needs no spacing after it, hence the added kSpacing. With cells of 71 and a
    // width of 400, usable is 392 and (392 + 14) / (71 + 14) gives 4 columns.
    int columns = std::max(1, (usable + kSpacing) / (cell + kSpacing));
    // Rounded down to a multiple of perCard_ so no group of that many entries is split across
    // rows: 4 columns with perCard_ 3 become 3. Narrower grids are left as they are.
    if (columns >= perCard_) columns -= columns % perCard_;
    // A short list sits in the middle, as the chart's legend did.
    const int used = std::min<int>(columns, static_cast<int>(entries_.size()));
    const int left = kMargin + std::max(0, (usable - (used * (cell + kSpacing) - kSpacing)) / 2);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        rects.emplace_back(left + column * (cell + kSpacing), kMargin + row * RowHeight(), cell,
                           RowHeight());
    }
    return rects;
}

int CurveLegend::heightForWidth(int width) const {
    const std::vector<QRect> rects = EntryRects(width);
    // QRect::bottom() is top + height - 1, so 1 is added back before the margin.
    return rects.empty() ? 0 : rects.back().bottom() + 1 + kMargin;
}

QSize CurveLegend::sizeHint() const {
    const int w = parentWidget() ? parentWidget()->width() : 600;
    return {w, heightForWidth(w)};
}

QSize CurveLegend::minimumSizeHint() const {
    return {CellWidth() + 2 * kMargin, heightForWidth(width())};
}

void CurveLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRect> rects = EntryRects(width());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const QRect& r = rects[i];
        const int y = r.center().y();
        QPen pen = entries_[i].pen;
        // Thin curves get a sample at least 2 wide so their colour stays readable.
        pen.setWidthF(std::max(pen.widthF(), 2.0));
        p.setPen(pen);
        p.drawLine(r.left() + 1, y, r.left() + kSample - 1, y);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(
            QRect(r.left() + kSample + kGap, r.top(), r.width() - kSample - kGap, r.height()),
            Qt::AlignLeft | Qt::AlignVCenter, entries_[i].name);
    }
}

}  // namespace qn
