/*
 * Keeps each card's CardModel and the table that shows it in step, both ways. Build creates the
 * models and connects the signals; until it has run, model() gives nullptr. What is typed in a
 * table goes through CellsEdited into the model, while replies (Take) and file values (Load) enter
 * the model first and reach the cell through ShowRow. rows_ translates a grid row into a model
 * row, and writing_ keeps the two directions from triggering each other.
 */
#include "app/grid_views.h"

#include <QTableWidget>

#include "catalogue/record_update.h"
#include "grids/grids_ui.h"
#include "grids/set_marks_ui.h"
#include "link/link.h"
#include "paramset/parameter_sets.h"
#include "station/card_model.h"

namespace qn {

GridViews::GridViews(const Catalogue& catalogue, char decimalSeparator, Hooks hooks,
                     QObject* parent)
    : QObject(parent), catalogue_(catalogue), sep_(decimalSeparator), hooks_(std::move(hooks)) {}

GridViews::~GridViews() = default;

void GridViews::Build() {
    for (int card = 1; card <= kCardCount; ++card) {
        const auto i = static_cast<std::size_t>(card);
        auto model = std::make_unique<CardModel>(catalogue_, card, sep_);
        std::vector<int>& rows = rows_[i];
        // Fills the table from grid row to model row. Gaps hold -1: with 3 entries so far, a
        // record on row 5 grows it to 6 and leaves 3 and 4 at -1. Of two records on one row, the
        // later wins.
        for (const TQNvarobj* rec : ParametersByRow(catalogue_, card)) {
            if (rec->row < 0) continue;
            if (static_cast<std::size_t>(rec->row) >= rows.size())
                rows.resize(static_cast<std::size_t>(rec->row) + 1, -1);
            rows[static_cast<std::size_t>(rec->row)] = model->RowOf(rec->group, rec->subindex);
        }
        connect(model.get(), &QAbstractItemModel::dataChanged, this,
                [this, card](const QModelIndex& from, const QModelIndex& to) {
                    for (int row = from.row(); row <= to.row(); ++row) ShowRow(card, row);
                });
        models_[i] = std::move(model);

        QTableWidget* grid = hooks_.parameterGrid ? hooks_.parameterGrid(card) : nullptr;
        // A card without a table still has its model, so replies and sent marks are kept for it.
        if (!grid) continue;
        // What the operator typed, put back with Escape, or pasted: into the
        // model, then the card's cells are marked anew.
        connect(grid->model(), &QAbstractItemModel::dataChanged, this,
                [this, grid, card](const QModelIndex& from, const QModelIndex& to,
                                   const QList<int>& roles) {
                    if (from.column() > kColValue || to.column() < kColValue) return;
                    // An empty role list means that anything may have changed. A change of colour
                    // or tip alone is no edit and stops here.
                    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) &&
                        !roles.contains(Qt::EditRole))
                        return;
                    // The inner lambda holds from and to by reference, so guard has to run it
                    // before returning.
                    hooks_.guard(grid, [&] { CellsEdited(card, from.row(), to.row()); });
                });
    }
}

void GridViews::HookInto(ParameterSets::Hooks& hooks) {
    hooks.setValue = [this](int card, int row, const QString& text) { Load(card, row, text); };
    hooks.setUnit = [this](int card, int row, const QString& text) {
        QTableWidget* grid = hooks_.parameterGrid(card);
        QTableWidgetItem* item = grid ? grid->item(row, kColUnit) : nullptr;
        if (item && item->text() != text) item->setText(text);
    };
    hooks.sent = [this](int card, int group) { Sent(card, group); };
    hooks.verified = [this](int card, const TQNvarobj& rec) { Verified(card, rec); };
    hooks.fromFile = [this](int card, int row, const QString& name, const QString& sha256,
                            const QString& text) {
        if (CardModel* m = model(card))
            m->FromFile(ModelRow(card, row),
                        {name.toStdString(), sha256.toStdString(), text.toStdString()});
    };
    hooks.mark = [this](int card, int row, CellMark mark, const QString& tip) {
        if (QTableWidget* grid = hooks_.parameterGrid(card)) MarkValueCell(*grid, row, mark, tip);
    };
    hooks.showUnread = [this](int card, bool unread) {
        if (QTableWidget* grid = hooks_.parameterGrid(card)) ShowStale(*grid, unread);
    };
}

CardModel* GridViews::model(int card) const {
    return Catalogue::ValidCard(card) ? models_[static_cast<std::size_t>(card)].get() : nullptr;
}

void GridViews::Take(const std::vector<RecordUpdate>& updates) {
    for (const RecordUpdate& u : updates) {
        CardModel* m = u.record ? model(u.card) : nullptr;
        if (!m) continue;
        // Stored before the Revert below, so that the row falls back to this reply and not to an
        // older one.
        m->Report(u);
        // The card's reply replaces what was typed over the parameter, as a
        // read always has: "保存参数" asks before it reads over changes.
        if (u.record->kind == kParameter) {
            const int row = m->RowOf(u.group, u.subindex);
            if (m->Pending(row)) m->Revert(row);
        }
    }
}

void GridViews::Listen(Link& link) {
    connect(&link, &Link::stateChanged, this, [this](Link::State s) {
        if (s != Link::State::Open) return;
        for (int card = 1; card <= kCardCount; ++card) {
            if (CardModel* m = model(card)) m->LinkOpened();
        }
    });
}

ParameterTexts GridViews::Texts(int card) const {
    const CardModel* m = model(card);
    return m ? m->Texts() : ParameterTexts{};
}

void GridViews::Load(int card, int gridRow, const QString& text) {
    CardModel* m = model(card);
    const int row = ModelRow(card, gridRow);
    if (!m || row < 0) return;
    // The file was checked under the mode a send will find, which may not
    // be the one the card reported: kept as it is all the same.
    if (!m->Type(row, text)) m->Hold(row, text);
}

// Walks the model's rows, not the grid's, so parameters without a place in the table are marked
// too.
void GridViews::Sent(int card, int group) {
    CardModel* m = model(card);
    if (!m) return;
    for (int row = 0; row < m->rowCount(); ++row) {
        const TQNvarobj* rec = m->At(row).record;
        if (rec->kind == kParameter && rec->group == group) m->Sent(row);
    }
}

void GridViews::Verified(int card, const TQNvarobj& rec) {
    if (CardModel* m = model(card)) m->Verify(m->RowOf(rec.group, rec.subindex));
}

// Gives -1 for a bad card, for a row outside the table and for a grid row that holds no parameter.
int GridViews::ModelRow(int card, int gridRow) const {
    if (!Catalogue::ValidCard(card) || gridRow < 0) return -1;
    const std::vector<int>& rows = rows_[static_cast<std::size_t>(card)];
    return static_cast<std::size_t>(gridRow) < rows.size() ? rows[static_cast<std::size_t>(gridRow)]
                                                           : -1;
}

void GridViews::CellsEdited(int card, int fromRow, int toRow) {
    // Set while ShowRow writes a cell: that text came from the model and must not go back as an
    // edit.
    if (writing_) return;
    CardModel* m = model(card);
    QTableWidget* grid = hooks_.parameterGrid ? hooks_.parameterGrid(card) : nullptr;
    if (!m || !grid) return;
    {
        // The cell keeps the operator's text as typed (1.50 stays, though
        // the card's 1.5 is the same number): no write back into an editor.
        writing_ = true;
        // Clears the flag even if Hold throws; left set, it would silence both directions for
        // good. The block ends before CellsChanged, so cells written from there are not held back
        // by the flag.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{writing_};
        for (int gridRow = fromRow; gridRow <= toRow; ++gridRow) {
            const int row = ModelRow(card, gridRow);
            if (row >= 0) m->Hold(row, CellText(*grid, gridRow, kColValue));
        }
    }
    // Called once for the range, after its last row is held: a change over rows 2 to 6 makes up to
    // five Hold calls and one of these.
    if (ParameterSets* sets = hooks_.paramSets ? hooks_.paramSets() : nullptr)
        sets->CellsChanged(card);
}

void GridViews::ShowRow(int card, int modelRow) {
    if (writing_) return;
    const CardModel* m = model(card);
    if (!m || modelRow < 0 || modelRow >= m->rowCount()) return;
    const TQNvarobj* rec = m->At(modelRow).record;
    // Live values are painted by the window's throttle, not per frame here.
    if (rec->kind != kParameter || ModelRow(card, rec->row) != modelRow) return;
    QTableWidget* grid = hooks_.parameterGrid ? hooks_.parameterGrid(card) : nullptr;
    QTableWidgetItem* item = grid ? grid->item(rec->row, kColValue) : nullptr;
    if (!item) return;
    const QString text =
        m->data(m->index(modelRow, CardModel::kValueColumn), Qt::DisplayRole).toString();
    if (item->text() == text) return;
    // setText raises the table's dataChanged at once; the flag makes CellsEdited ignore it.
    writing_ = true;
    item->setText(text);
    writing_ = false;
}

}  // namespace qn
