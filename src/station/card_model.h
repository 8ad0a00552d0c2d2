#pragma once
// One card as the program knows it: for each of its records what the card
// reported (the value as a raw integer, a number and the text it shows,
// when it came, and whether since the link opened), what the operator typed
// and has not sent, what was sent and whether the card showed it back. One
// model per card; the grids and the command line show it, nothing else
// keeps a copy.
//
// A table model (QtCore): rows are the card's records in registration
// order, columns those of the grids (number, caption, value, unit). The
// value column shows the typed text while one is pending, else what the
// card reported, else the never-heard mark. How a state looks (colours) is
// the view's: the model hands it out by role.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/parameter_texts.h"

namespace qn {

struct RecordUpdate;

class CardModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kNumberColumn = 0, kCaptionColumn, kValueColumn, kUnitColumn, kColumnCount };
    enum Role {
        kHeardRole = Qt::UserRole + 1,  // bool: the card reported the value
        kSinceOpenRole,                 // bool: ... since the link opened
        kPendingRole,                   // bool: typed and not what the card holds
        kVerifiedRole,                  // int: 0 not checked, 1 agrees, -1 differs
        kNumberRole,                    // double, when the value is a number
    };

    struct Reported {
        std::string text;  // as the grid shows it
        std::int64_t raw = 0;
        std::optional<double> number;
        std::int64_t atMs = 0;  // when its frame was read (ms since the epoch)
        bool sinceOpen = false;
    };
    // A parameter file that put its value here in this run.
    struct FileOrigin {
        std::string name, sha256;
        std::string text;  // the value as the file put it
    };
    struct Entry {
        const TQNvarobj* record = nullptr;
        std::optional<Reported> reported;
        std::optional<std::string> typed;  // the operator's text, not sent
        // What `typed` stores on the card, when it is a number that fits.
        std::optional<std::uint16_t> typedRaw;
        std::optional<std::string> sent;  // the text last sent
        std::optional<std::uint16_t> sentRaw;
        int verified = 0;               // 1 agrees, -1 differs, 0 not checked
        std::int64_t verifiedAtMs = 0;  // when (ms since the epoch); 0 never
        std::string verifiedText;       // what the card then held
        std::optional<FileOrigin> file;
    };

    // The records of `card` in `catalogue`, which outlives the model and
    // holds the card's control mode (the place of the control parameter).
    CardModel(const Catalogue& catalogue, int card, char decimalSeparator,
              QObject* parent = nullptr);

    int card() const { return card_; }
    // The row of a record by its place in a frame; -1 when the card has none.
    int RowOf(int group, int subindex) const;
    const Entry& At(int row) const { return entries_.at(static_cast<std::size_t>(row)); }

    // A decoded value of this card (others are left alone).
    void Report(const RecordUpdate& update);
    // The link opened: what was reported before may not be what the card
    // holds now.
    void LinkOpened();

    // The operator typed `text` into a value cell. Refused (false) when the
    // record is never written, or when the text would not read back from
    // the card as itself (`why` says so in the operator's words).
    // The same number in another form (1.50 for 1.5) is no change.
    bool Type(int row, const QString& text, QString* why = nullptr);
    // The text a value cell shows while the operator types it, which may be
    // half a number: kept as typed (and pending) even when Type would refuse
    // it, so that what a send reads is what stands on screen and the send
    // refuses it with its reason. False, with `why`, when it would not go
    // out as it is. The never-heard mark puts back what the card reported.
    bool Hold(int row, const QString& text, QString* why = nullptr);
    // Puts back what the card reported.
    void Revert(int row);
    bool Pending(int row) const;
    int PendingCount() const;
    // The record's group went to the card, which carries the typed text, or
    // else what the card reported (a group goes out whole).
    void Sent(int row);
    // The card, read after a write, holds what its reply says.
    void Verify(int row);
    // The value came from a parameter file (typed by the load).
    void FromFile(int row, FileOrigin origin);

    // The value texts of the card's parameters, one per grid row: the typed
    // text while one is pending, else what the card reported, else the
    // never-heard mark. What a send reads and the pending marks compare.
    ParameterTexts Texts() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void Changed(int row);
    // Whether the card holds what `text`/`raw` say.
    bool Holds(const Entry& e, const std::string& text, std::optional<std::uint16_t> raw) const;

    const Catalogue& catalogue_;
    int card_;
    char sep_;
    std::vector<Entry> entries_;
    // The row of each record: every decoded value is looked up here.
    std::unordered_map<const TQNvarobj*, int> rows_;
};

}  // namespace qn
