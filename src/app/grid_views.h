#pragma once
// The cards as the window shows them: one CardModel per card, fed with
// every decoded value, and the parameter grids (StringGrid5..8) as their
// display. What the operator types into a value cell goes to the card's
// model; the cells are written from the model; what a send reads and what
// the pending marks compare come from the model, never from the cells.

#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/handler_guard.h"
#include "catalogue/catalogue.h"
#include "catalogue/parameter_texts.h"
#include "paramset/parameter_sets.h"

class QTableWidget;

namespace qn {

class CardModel;
class Link;
struct RecordUpdate;

class GridViews final : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<QTableWidget*(int card)> parameterGrid;
        std::function<ParameterSets*()> paramSets;
        Guard guard;
    };

    GridViews(const Catalogue& catalogue, char decimalSeparator, Hooks hooks,
              QObject* parent = nullptr);
    ~GridViews() override;

    // The models, once the catalogue holds the cards' records, and the
    // grids' typing wired to them.
    void Build();
    CardModel* model(int card) const;

    // One decoding's records, for the models of their cards.
    void Take(const std::vector<RecordUpdate>& updates);
    // A link opened: what the cards reported before may not be what they hold.
    void Listen(Link& link);

    ParameterTexts Texts(int card) const;
    // The parameter sets' hooks into the grids and the models: the values a
    // file puts there, the units, the marks, what was sent and verified.
    void HookInto(ParameterSets::Hooks& hooks);

    // A parameter file's value for the cell of `gridRow`: typed into the model.
    void Load(int card, int gridRow, const QString& text);
    // A write of the card's parameter group went out: every parameter of it.
    void Sent(int card, int group);
    // The card was read after a write of `rec`.
    void Verified(int card, const TQNvarobj& rec);

  private:
    int ModelRow(int card, int gridRow) const;
    void CellsEdited(int card, int fromRow, int toRow);
    void ShowRow(int card, int modelRow);

    const Catalogue& catalogue_;
    char sep_;
    Hooks hooks_;
    std::array<std::unique_ptr<CardModel>, kCardCount + 1> models_;
    // By grid row, the model row of the parameter that row shows (-1: none).
    std::array<std::vector<int>, kCardCount + 1> rows_;
    bool writing_ = false;  // the cells are being written from a model
};

}  // namespace qn
