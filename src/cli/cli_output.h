#pragma once
// What qnpmsm-cli prints: a card's values as an aligned table (the Chinese
// captions of the grids, the values as the grids show them, their units)
// or as JSON. Values always with a point as the decimal separator, so a
// script reads the same on every machine.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "catalogue/catalogue.h"

namespace qn::cli {

inline constexpr char kSeparator = '.';

// Terminal columns of a text: East Asian wide characters take two.
int DisplayWidth(const QString& text);

// Rows of cells in columns padded to the widest cell, two spaces apart; the
// last column is not padded. Each row ends with a line break.
QString AlignedTable(const std::vector<QStringList>& rows);

// One row per record of `kind` of the card, in grid order: key
// (group-subindex), name, caption, value, unit, as the grid shows them.
struct ShownRecord {
    QString key, name, caption, value, unit;
};
std::vector<ShownRecord> ShownRecords(const Catalogue& cat, int card, int kind);

// The live table: caption, value, unit.
QString LiveTable(const Catalogue& cat, int card);
// The parameter table: key, name, caption, value, unit.
QString ParameterTable(const Catalogue& cat, int card);

// A system's message (a socket's, a port's, a file's; English) as the
// program says it: its meaning in Chinese, then the system's own words after
// a colon, so nothing it said is lost.
QString SystemWords(const QString& system);

// A file name as typed, for a message: bytes that are not UTF-8 as \xNN.
QString ShownName(const QByteArray& name);

// One line of JSON (no line break): {"card":N,"time":"...","values":[...]},
// each value {"key","name","caption","value","unit"} and "number" when the
// value reads as one.
QByteArray ValuesJson(const Catalogue& cat, int card, int kind, const QDateTime& time);

}  // namespace qn::cli
