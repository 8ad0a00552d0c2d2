#include "grids/grids_ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/conversion.h"
#include "catalogue/record_update.h"

namespace qn {
namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Grids)
};

constexpr std::array<int, 4> kColumnWidths = {32, 96, 64, 48};

constexpr const char* kBeforeEdit = "qnBeforeEdit";
constexpr const char* kEditedCell = "qnEditedCell";

constexpr auto kEditingOn = QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

// Only the value column ever gets an editor. The edit triggers that the
// edit rule switches are not enough on their own: Tab and Shift+Tab in an
// open editor move on and open the next cell's editor whatever the triggers
// say, which would let the operator overwrite a caption or a unit.
//
// What the operator types becomes the cell's text with every keystroke, not
// only when the editor closes: whoever reads the cell meanwhile (sending the
// changes) sees what stands on screen.
class TypingDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The title row is no value, whatever its flags say.
        if (index.column() != kColValue || index.row() == 0) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            auto* self = const_cast<TypingDelegate*>(this);
            connect(line, &QLineEdit::textEdited, self,
                    [self, line] { emit self->commitData(line); });
            // What Escape puts back: the cell already takes every keystroke.
            line->setProperty(kBeforeEdit, index.data(Qt::EditRole));
            line->setProperty(kEditedCell, QVariant::fromValue(QPersistentModelIndex(index)));
        }
        return editor;
    }

  protected:
    // Escape leaves the cell as it was before the edit, with nothing pending.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (auto* line = qobject_cast<QLineEdit*>(object)) {
                const auto cell = line->property(kEditedCell).value<QPersistentModelIndex>();
                const QVariant before = line->property(kBeforeEdit);
                if (cell.isValid() && before.isValid()) {
                    line->setText(before.toString());
                    const_cast<QAbstractItemModel*>(cell.model())
                        ->setData(cell, before, Qt::EditRole);
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  public:
    // The text drawn straight: the style's own drawing lays every cell's
    // text out twice (once to see whether it must be elided), and under a
    // full bus the live grids repaint every cell ten times a second. The
    // background is the style's; a text too wide for its cell is still
    // elided, never cut, so that no cut number stands there as another.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // A selected cell (one a grid) the style draws whole: its text on
        // the highlight is not drawn as plain text is; nor is the current
        // cell's under its focus frame.
        if ((opt.state & (QStyle::State_Selected | QStyle::State_HasFocus)) ||
            (opt.features &
             (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator |
              QStyleOptionViewItem::WrapText))) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QString text = std::exchange(opt.text, QString());
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // Without text, check, icon or focus the style's item is only its
        // background: drawn without laying out parts the cell does not have.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        if (text.isEmpty()) return;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect box = opt.rect.adjusted(margin, 0, -margin, 0);
        const QFontMetrics metrics(opt.font);
        // Wider than the cell only if it might be: most values are a few
        // digits, whose widths are known without laying the text out.
        if (text.size() * WidestFor(text, opt.font, metrics) > box.width() &&
            metrics.horizontalAdvance(text) > box.width()) {
            text = metrics.elidedText(text, opt.textElideMode, box.width());
        }
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active)
                                               ? QPalette::Normal
                                               : QPalette::Inactive;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, QPalette::Text));
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        const Qt::Alignment align = opt.displayAlignment;
        if ((align & Qt::AlignHorizontal_Mask) == Qt::AlignLeft &&
            (align & Qt::AlignVertical_Mask) == Qt::AlignVCenter &&
            opt.direction == Qt::LeftToRight) {
            // One left-aligned line at the baseline the text layout would
            // give it, without laying it out.
            const QFontMetricsF fm(opt.font);
            const qreal y =
                box.top() + (box.height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
            painter->drawText(QPointF(box.left(), y), text);
        } else {
            painter->drawText(box, static_cast<int>(align) | Qt::TextSingleLine, text);
        }
        painter->restore();
    }

  private:
    // The widest a character of `text` can be: for a number (digits, sign,
    // separators, exponent) the widest of those characters in `font`, with
    // a pixel to spare for rounding; else the font's widest character.
    int WidestFor(const QString& text, const QFont& font, const QFontMetrics& metrics) const {
        static constexpr char16_t kNumberChars[] = u"0123456789+-.,eE";
        for (const QChar c : text) {
            if (std::char_traits<char16_t>::find(kNumberChars, std::size(kNumberChars) - 1,
                                                 c.unicode()) == nullptr) {
                return metrics.maxWidth();
            }
        }
        if (numberFont_ != font || numberWidth_ < 0) {
            numberFont_ = font;
            numberWidth_ = 0;
            for (const char16_t c : std::u16string_view(kNumberChars)) {
                numberWidth_ = std::max(numberWidth_, metrics.horizontalAdvance(QChar(c)));
            }
            numberWidth_ += 1;
        }
        return numberWidth_;
    }

    mutable QFont numberFont_;
    mutable int numberWidth_ = -1;

  public:
    // Committing a keystroke writes the cell, which would write the same text
    // back into the editor and throw its cursor to the end.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor);
            line && line->text() == index.data(Qt::EditRole).toString()) {
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
};

QTableWidgetItem* Cell(QTableWidget& grid, int row, int col) {
    QTableWidgetItem* item = grid.item(row, col);
    if (!item && row >= 0 && row < grid.rowCount() && col >= 0 && col < grid.columnCount()) {
        item = new QTableWidgetItem;
        grid.setItem(row, col, item);
    }
    return item;
}

void SetCell(QTableWidget& grid, int row, int col, const QString& text) {
    // A row beyond the grid's end is not shown, as in any text grid.
    if (QTableWidgetItem* item = Cell(grid, row, col); item && item->text() != text) {
        item->setText(text);
    }
}

}  // namespace

void DesignGrid(QTableWidget& grid) {
    grid.setColumnCount(static_cast<int>(kColumnWidths.size()));
    grid.setRowCount(3);
    grid.horizontalHeader()->hide();
    grid.verticalHeader()->hide();
    grid.setShowGrid(true);
    grid.setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid.setSelectionBehavior(QAbstractItemView::SelectItems);
    grid.setEditTriggers(kEditingOn);
    grid.setWordWrap(false);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font = grid.font();
    // SimSun where the machine has it, else the window's Chinese family.
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(11);
    grid.setFont(font);
    if (!dynamic_cast<TypingDelegate*>(grid.itemDelegate())) {
        grid.setItemDelegate(new TypingDelegate(&grid));
    }
    // Fixed sizes: a header that measures its contents would re-measure the
    // whole column on every value the cards report.
    for (QHeaderView* header : {grid.horizontalHeader(), grid.verticalHeader()}) {
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
}

void SetupGrid(QTableWidget& grid, int type) {
    grid.setRowCount(1);
    for (int col = 0; col < static_cast<int>(kColumnWidths.size()); ++col) {
        grid.setColumnWidth(col, kColumnWidths[static_cast<std::size_t>(col)]);
    }
    grid.verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    grid.setRowHeight(0, kGridRowHeight);
    SetCell(grid, 0, kColNumber, Text::tr("序号"));
    SetCell(grid, 0, kColCaption, type == kLiveGridType ? Text::tr("变量") : Text::tr("参数"));
    SetCell(grid, 0, kColValue, Text::tr("值"));
    SetCell(grid, 0, kColUnit, Text::tr("单位"));
    for (int col = 0; col < static_cast<int>(kColumnWidths.size()); ++col) {
        if (QTableWidgetItem* item = Cell(grid, 0, col))
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
}

void FillGrids(const Catalogue& cat, int card, const IndexList& index, QTableWidget& live,
               QTableWidget& parameters, char sep) {
    int liveNumber = 1;
    int parameterNumber = 1;
    for (const auto& entry : index) {
        const TQNvarobj* rec = entry.second;
        if (!rec) continue;
        QTableWidget* grid = nullptr;
        int n = 0;
        if (rec->kind == kLive) {
            grid = &live;
            n = liveNumber++;
        } else if (rec->kind == kParameter) {
            grid = &parameters;
            n = parameterNumber++;
        } else {
            continue;
        }
        grid->setRowCount(grid->rowCount() + 1);
        grid->setRowHeight(grid->rowCount() - 1, kGridRowHeight);
        const DisplayText shown = RawToDisplay(cat, card, *rec, sep);
        SetCell(*grid, rec->row, kColNumber, QString::number(n));
        SetCell(*grid, rec->row, kColCaption, QString::fromStdString(ShownCaption(*rec)));
        // Never heard from the card: a dash, not the program's own default,
        // which would read as the card's state ("RUN ING" of a card that
        // never answered).
        SetCell(*grid, rec->row, kColValue, kNeverHeard);
        // Live values and a parameter the program never writes take no
        // typing: only the card writes them.
        if (rec->kind == kLive || !Writable(*rec)) {
            if (QTableWidgetItem* item = Cell(*grid, rec->row, kColValue))
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        }
        // A text's "unit" is the end of the text itself: nothing heard yet.
        const std::string unit = rec->datatype == dtText ? std::string()
                                 : shown.unit.empty()    ? rec->unit
                                                         : shown.unit;
        SetCell(*grid, rec->row, kColUnit, QString::fromStdString(unit));
    }
}

void StringGrid1SelectCell(QTableWidget& grid, int col, int /*row*/, bool& canSelect) {
    grid.setEditTriggers(col == kColValue ? kEditingOn : QAbstractItemView::NoEditTriggers);
    canSelect = true;
}

bool GridEditing(const QTableWidget& grid) {
    return grid.editTriggers() != QAbstractItemView::NoEditTriggers;
}

void ApplyRecordUpdate(QTableWidget& grid, const RecordUpdate& update) {
    if (!update.record) return;
    const int row = update.record->row;
    SetCell(grid, row, kColValue, QString::fromStdString(update.text));
    if (update.setUnit) SetCell(grid, row, kColUnit, QString::fromStdString(update.unit));
}

void ApplyRecordUnit(QTableWidget& grid, const RecordUpdate& update) {
    if (update.record && update.setUnit)
        SetCell(grid, update.record->row, kColUnit, QString::fromStdString(update.unit));
}

namespace {

const QColor kStaleText(0x99, 0x99, 0x99);

}  // namespace

void ShowStale(QTableWidget& grid, bool stale) {
    const QColor text =
        stale ? kStaleText : QApplication::palette(&grid).color(QPalette::Active, QPalette::Text);
    QPalette p = grid.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Text, text);
    grid.setPalette(p);
}

bool ShownStale(const QTableWidget& grid) {
    return grid.palette().color(QPalette::Active, QPalette::Text) == kStaleText;
}

QString CellText(const QTableWidget& grid, int row, int col) {
    const QTableWidgetItem* item = grid.item(row, col);
    return item ? item->text() : QString();
}

}  // namespace qn
