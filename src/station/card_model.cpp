/*
 * Holds one entry per record of a card and answers views from it by role. Report brings in what
 * the card says, Type and Hold what the operator enters, and Sent keeps a snapshot of what went
 * out, which Verify compares with the latest report. Holds is the single test of whether the card
 * has a value, shared by the pending marks, the clearing of typed texts and the verdict. A useful
 * verdict needs the order Sent, then a Report of the card's reply, then Verify.
 */
#include "station/card_model.h"

#include <QDateTime>

#include "catalogue/conversion.h"
#include "catalogue/record_update.h"

namespace qn {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

const QString& NeverHeard() {
    // Built once and returned by reference: data shows this text and Hold recognises it when it
    // comes back from an editor.
    static const QString text =
        QString::fromUtf8(kNeverHeardText.data(), static_cast<qsizetype>(kNeverHeardText.size()));
    return text;
}

}  // namespace

CardModel::CardModel(const Catalogue& catalogue, int card, char decimalSeparator, QObject* parent)
    : QAbstractTableModel(parent), catalogue_(catalogue), card_(card), sep_(decimalSeparator) {
    // The row is the entry count before the entry is added, so the first record gets row 0.
    // Entries are neither added nor removed afterwards, which keeps row numbers valid for the
    // model's whole life.
    for (const auto& [key, rec] : catalogue.AddressIndex(card)) {
        rows_.emplace(rec, static_cast<int>(entries_.size()));
        entries_.emplace_back().record = rec;
    }
}

int CardModel::RowOf(int group, int subindex) const {
    // Rows are keyed by the record's pointer, so an address is first resolved to its record in the
    // same catalogue that filled the map.
    const auto it = rows_.find(catalogue_.ByAddress(card_, group, subindex));
    return it == rows_.end() ? -1 : it->second;
}

void CardModel::Report(const RecordUpdate& update) {
    if (update.card != card_) return;
    const int row = RowOf(update.group, update.subindex);
    if (row < 0) return;
    Entry& e = entries_[static_cast<std::size_t>(row)];
    // The same value again (a live value several times a second): only its
    // time is new. Nothing a view shows changes, and what was typed stays
    // what it was against it.
    if (e.reported && e.reported->sinceOpen && e.reported->text == update.text) {
        e.reported->raw = update.raw;
        e.reported->number = update.number;
        e.reported->atMs = update.arrivedMs;
        return;
    }
    // Replaced before the Holds call below, which reads the new report. The verdict of an earlier
    // Verify is left as it stands.
    e.reported = Reported{update.text, update.raw, update.number, update.arrivedMs, true};
    // A typed text the card now shows is no longer a change.
    if (e.typed && Holds(e, *e.typed, e.typedRaw)) {
        e.typed.reset();
        e.typedRaw.reset();
    }
    Changed(row);
}

// Keeps the old values and only marks them as stale; typed and sent texts are untouched. Rows
// already stale, or never reported, emit nothing.
void CardModel::LinkOpened() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].reported && entries_[i].reported->sinceOpen) {
            entries_[i].reported->sinceOpen = false;
            Changed(static_cast<int>(i));
        }
    }
}

bool CardModel::Type(int row, const QString& text, QString* why) {
    if (row < 0 || row >= rowCount()) return false;
    Entry& e = entries_[static_cast<std::size_t>(row)];
    const TQNvarobj& rec = *e.record;
    // Not editable (flags): nothing the operator could have typed.
    if (!Writable(rec)) return false;
    const std::string typed = text.trimmed().toStdString();
    std::optional<std::uint16_t> raw;
    // For a text record raw stays empty and Holds compares the texts. A number must fit first, and
    // a refusal returns before the entry is touched.
    if (rec.datatype != dtText) {
        const Place place = PlaceOf(catalogue_, card_, rec);
        const TypedNumber n = ReadTyped(place, typed, sep_);
        if (n.fit != Fit::kFits) {
            if (why) *why = Q(TypedRefusal(place, n.fit, sep_));
            return false;
        }
        raw = n.raw;
    }
    if (Holds(e, typed, raw)) {
        e.typed.reset();
        e.typedRaw.reset();
    } else {
        e.typed = typed;
        e.typedRaw = raw;
    }
    // An earlier verdict was about another text, so it goes back to not checked.
    e.verified = 0;
    Changed(row);
    return true;
}

bool CardModel::Hold(int row, const QString& text, QString* why) {
    if (row < 0 || row >= rowCount()) return false;
    Entry& e = entries_[static_cast<std::size_t>(row)];
    if (!Writable(*e.record)) return false;
    // Tested before Type, since the mark stands for no value at all and must not be kept as typed
    // text.
    if (text == NeverHeard()) {
        Revert(row);
        return true;
    }
    if (Type(row, text, why)) return true;
    // Type refused and changed nothing, so the text is stored here without a raw value. Holds then
    // has only the text to compare, and the refused entry normally counts as pending.
    e.typed = text.trimmed().toStdString();
    e.typedRaw.reset();
    e.verified = 0;
    Changed(row);
    return false;
}

void CardModel::Revert(int row) {
    if (row < 0 || row >= rowCount()) return;
    Entry& e = entries_[static_cast<std::size_t>(row)];
    e.typed.reset();
    e.typedRaw.reset();
    Changed(row);
}

bool CardModel::Pending(int row) const {
    if (row < 0 || row >= rowCount()) return false;
    const Entry& e = entries_[static_cast<std::size_t>(row)];
    // A typed text alone is not enough: Hold can store a refused text that equals what the card
    // shows, and that is no change.
    return e.typed && !Holds(e, *e.typed, e.typedRaw);
}

bool CardModel::Holds(const Entry& e, const std::string& text,
                      std::optional<std::uint16_t> raw) const {
    if (!e.reported) return false;
    // The report is cut to the 16 bits a typed value has, so a reported raw of -1 becomes 65535
    // and matches a typed raw of 65535. Without a raw value, or for a text record, the shown texts
    // decide.
    if (raw && e.record->datatype != dtText)
        return static_cast<std::uint16_t>(e.reported->raw) == *raw;
    return e.reported->text == text;
}

int CardModel::PendingCount() const {
    int n = 0;
    for (int row = 0; row < rowCount(); ++row) n += Pending(row) ? 1 : 0;
    return n;
}

// The typed text stays pending after this; a matching Report or an agreeing Verify clears it.
void CardModel::Sent(int row) {
    if (row < 0 || row >= rowCount()) return;
    Entry& e = entries_[static_cast<std::size_t>(row)];
    if (Pending(row)) {
        e.sent = e.typed;
        e.sentRaw = e.typedRaw;
    } else if (e.reported) {
        e.sent = e.reported->text;
        e.sentRaw = static_cast<std::uint16_t>(e.reported->raw);
    } else {
        return;  // nothing known went
    }
    e.verified = 0;
    Changed(row);
}

void CardModel::Verify(int row) {
    if (row < 0 || row >= rowCount()) return;
    Entry& e = entries_[static_cast<std::size_t>(row)];
    // With nothing sent or nothing reported there is nothing to compare, and the previous verdict
    // stays. Otherwise, a sent raw of 150 against a reported 140 gives -1.
    if (!e.sent || !e.reported) return;
    e.verified = Holds(e, *e.sent, e.sentRaw) ? 1 : -1;
    e.verifiedAtMs = QDateTime::currentMSecsSinceEpoch();
    e.verifiedText = e.reported->text;
    // Agreed: the change is on the card. Differs: the operator's text stays
    // pending against what the card holds.
    if (e.verified == 1) {
        e.typed.reset();
        e.typedRaw.reset();
    }
    Changed(row);
}

void CardModel::FromFile(int row, FileOrigin origin) {
    if (row < 0 || row >= rowCount()) return;
    // No change is signalled, as data offers no role that shows the origin.
    entries_[static_cast<std::size_t>(row)].file = std::move(origin);
}

ParameterTexts CardModel::Texts() const {
    ParameterTexts texts;
    for (const TQNvarobj* rec : ParametersByRow(catalogue_, card_)) {
        const int row = RowOf(rec->group, rec->subindex);
        // A parameter without a row here is left out of the result, so its key is missing rather
        // than empty.
        if (row < 0) continue;
        const Entry& e = entries_[static_cast<std::size_t>(row)];
        texts[PlaceKey(*rec)] = e.typed      ? *e.typed
                                : e.reported ? e.reported->text
                                             : std::string(kNeverHeardText);
    }
    return texts;
}

int CardModel::rowCount(const QModelIndex& parent) const {
    // A table has no children, so a valid parent has no rows; columnCount follows the same rule.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int CardModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry& e = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case kNumberColumn:
                    return e.record->row;
                case kCaptionColumn:
                    return Q(ShownCaption(*e.record));
                case kValueColumn:
                    // Display and edit roles share this text, so an editor opens with what the
                    // cell shows, a refused text or the never-heard mark included.
                    if (e.typed) return Q(*e.typed);
                    return e.reported ? Q(e.reported->text) : NeverHeard();
                case kUnitColumn:
                    return Q(e.record->unit);
                default:
                    return {};
            }
        // The roles from here on ignore the column: every cell of a row gives the same answer.
        case kHeardRole:
            return e.reported.has_value();
        case kSinceOpenRole:
            return e.reported && e.reported->sinceOpen;
        case kPendingRole:
            return Pending(index.row());
        case kVerifiedRole:
            return e.verified;
        case kNumberRole:
            if (e.reported && e.reported->number) return *e.reported->number;
            return {};
        default:
            return {};
    }
}

bool CardModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kValueColumn || role != Qt::EditRole) return false;
    // The reason for a refusal is lost on this path; a caller that wants to show it calls Type or
    // Hold directly.
    return Type(index.row(), value.toString());
}

Qt::ItemFlags CardModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kValueColumn &&
        Writable(*entries_[static_cast<std::size_t>(index.row())].record))
        f |= Qt::ItemIsEditable;
    return f;
}

void CardModel::Changed(int row) {
    // The whole row is announced with no role list, which Qt takes as all roles, because one
    // change can alter the value text and the state roles together.
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

}  // namespace qn
