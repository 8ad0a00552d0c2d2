// One card's model alone: what the card reported and whether since the
// link opened, what the operator typed and has pending, what was sent and
// whether the card showed it back; a typed value the card would not show
// back as itself is refused and changes nothing.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/record_update.h"
#include "station/card_model.h"

using namespace qn;

namespace {

// Drives a CardModel by hand, without link or decoder: Heard builds the updates a decoder would
// deliver, and the tests feed them to Report between calls that type, hold, send and verify. The
// large table runs each action on a fresh model and then reads one row back through the value
// column's roles. Order matters in those actions: Sent fixes what went out, a later Report brings
// what the card now holds, and Verify compares the two. The remaining tests look at the stored
// entry, the table model interface, the texts for a send and the origin of a value.
constexpr int kCard = 2;

// A decoded value of card 2, as the decoder hands it on.
RecordUpdate Heard(Catalogue& cat, int group, int subindex, std::string text, std::int64_t raw,
                   std::optional<double> number, int card = kCard) {
    RecordUpdate u;
    u.card = card;
    u.group = group;
    u.subindex = subindex;
    // The record is looked up for the update's own card, so an update for card 3 carries card 3's
    // record and not the one of the model under test.
    u.record = cat.ByAddress(card, group, subindex);
    u.text = std::move(text);
    u.raw = raw;
    u.number = number;
    // A fixed arrival time lets a test compare the stored time exactly.
    u.arrivedMs = 1700000000123;
    return u;
}

// The length is passed along with the data, so the mark needs no terminating zero.
QString NeverHeard() {
    return QString::fromUtf8(kNeverHeardText.data(),
                             static_cast<qsizetype>(kNeverHeardText.size()));
}

struct Case {
    const char* what;
    int group, subindex;  // the record looked at
    // Runs before the row is looked up. An ASSERT that fails inside leaves just the lambda, so the
    // columns after it are still checked.
    std::function<void(Catalogue&, CardModel&)> act;
    QString shown;  // the value column
    bool heard, sinceOpen, pending;
    // 1 when the card showed back what was sent, -1 when it holds something else, 0 when there is
    // no verdict.
    int verified;
};

}  // namespace

TEST(CardModel, WhatTheCardReportedWhatWasTypedSentAndVerified) {
    const QString V = QStringLiteral("V<120");
    const Case cases[] = {
        {"never heard", 2, 1, [](Catalogue&, CardModel&) {}, NeverHeard(), false, false, false, 0},
        {"reported since the link opened", 2, 1,
         [](Catalogue& c, CardModel& m) { m.Report(Heard(c, 2, 1, "48", 48, 48.0)); }, "48", true,
         true, false, 0},
        {"reported before the link opened", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             // Opening the link keeps the value and its heard state but takes away since-open; the
             // next row shows that even an unchanged 48 brings it back.
             m.LinkOpened();
         },
         "48", true, false, false, 0},
        {"reported again after the link opened", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             m.LinkOpened();
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
         },
         "48", true, true, false, 0},
        {"another card's report", 2, 1,
         [](Catalogue& c, CardModel& m) { m.Report(Heard(c, 2, 1, "48", 48, 48.0, 3)); },
         NeverHeard(), false, false, false, 0},
        {"typed over a reported value", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             ASSERT_TRUE(m.Type(m.RowOf(2, 1), QStringLiteral("60")));
         },
         "60", true, true, true, 0},
        {"typed what the card holds", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             // Typing the reported value is accepted, yet leaves nothing pending, because there is
             // no difference to send.
             ASSERT_TRUE(m.Type(m.RowOf(2, 1), QStringLiteral("48")));
         },
         "48", true, true, false, 0},
        {"typed before anything was heard", 2, 1,
         [](Catalogue&, CardModel& m) { ASSERT_TRUE(m.Type(m.RowOf(2, 1), QStringLiteral("60"))); },
         "60", false, false, true, 0},
        {"typed, then put back", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             ASSERT_TRUE(m.Type(m.RowOf(2, 1), QStringLiteral("60")));
             m.Revert(m.RowOf(2, 1));
         },
         "48", true, true, false, 0},
        {"sent and shown back", 2, 1,
         [](Catalogue& c, CardModel& m) {
             const int row = m.RowOf(2, 1);
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             ASSERT_TRUE(m.Type(row, QStringLiteral("60")));
             // Sent must come before the new report: it notes 60 as what went out, and the report
             // of 60 that follows is what Verify holds against it. Card and typed text then agree,
             // so nothing stays pending.
             m.Sent(row);
             m.Report(Heard(c, 2, 1, "60", 60, 60.0));
             m.Verify(row);
         },
         "60", true, true, false, 1},
        {"sent and the card holds another value", 2, 1,
         [](Catalogue& c, CardModel& m) {
             const int row = m.RowOf(2, 1);
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             ASSERT_TRUE(m.Type(row, QStringLiteral("60")));
             m.Sent(row);
             // The card answers 50 to a sent 60. The verdict is -1, and the typed 60 stays on show
             // and pending, so the operator's value is not lost to the report.
             m.Report(Heard(c, 2, 1, "50", 50, 50.0));
             m.Verify(row);
         },
         "60", true, true, true, -1},
        {"refused: beyond a byte", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             QString why;
             // This place counts in whole units, raw 48 for 48, so 300 would need a raw value
             // above 255. The refusal gives a reason and leaves the reported 48 with nothing
             // pending.
             EXPECT_FALSE(m.Type(m.RowOf(2, 1), QStringLiteral("300"), &why));
             EXPECT_FALSE(why.isEmpty());
         },
         "48", true, true, false, 0},
        {"refused: finer than the place resolves", 2, 3,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 3, "1.5", 15, 1.5));
             QString why;
             // Raw 15 stands for 1.5 here, so 1.55 would need raw 15.5, which does not exist. Text
             // that is no number is refused as well.
             EXPECT_FALSE(m.Type(m.RowOf(2, 3), QStringLiteral("1.55"), &why));
             EXPECT_FALSE(why.isEmpty());
             EXPECT_FALSE(m.Type(m.RowOf(2, 3), QStringLiteral("abc"), &why));
         },
         "1.5", true, true, false, 0},
        {"a tenth where the place takes tenths", 2, 3,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 3, "1.5", 15, 1.5));
             ASSERT_TRUE(m.Type(m.RowOf(2, 3), QStringLiteral("2.5")));
         },
         "2.5", true, true, true, 0},
        {"the same number in another form is no change", 2, 3,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 3, "1.5", 15, 1.5));
             // 1.50 comes to the same raw 15 as the reported 1.5, so the comparison goes by value,
             // and the card's own spelling stays on show.
             ASSERT_TRUE(m.Type(m.RowOf(2, 3), QStringLiteral("1.50")));
         },
         "1.5", true, true, false, 0},
        {"sent as 1.50, shown back as 1.5: agrees", 2, 3,
         [](Catalogue& c, CardModel& m) {
             const int row = m.RowOf(2, 3);
             m.Report(Heard(c, 2, 3, "1.0", 10, 1.0));
             ASSERT_TRUE(m.Type(row, QStringLiteral("1.50")));
             m.Sent(row);
             // The texts differ, 1.50 sent and 1.5 reported, but both mean raw 15, so the verdict
             // is 1.
             m.Report(Heard(c, 2, 3, "1.5", 15, 1.5));
             m.Verify(row);
         },
         "1.5", true, true, false, 1},
        {"a group goes out whole: an untyped member verifies what it held", 2, 1,
         [](Catalogue& c, CardModel& m) {
             const int row = m.RowOf(2, 1);
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             // Nothing was typed, so what counts as sent is the reported 48, and the same 48
             // coming back verifies it.
             m.Sent(row);
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             m.Verify(row);
         },
         "48", true, true, false, 1},
        {"nothing known of a member: nothing sent, nothing verified", 2, 1,
         [](Catalogue& c, CardModel& m) {
             const int row = m.RowOf(2, 1);
             // Neither typed nor reported at this point, so there is no value to note as sent. The
             // 48 that arrives afterwards has nothing to be compared with, and the verdict stays
             // 0.
             m.Sent(row);
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             m.Verify(row);
         },
         "48", true, true, false, 0},
        {"held while typed: what would be refused stands, pending", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             QString why;
             // Hold returns false with a reason just as Type does, but keeps the text: 300 is
             // shown and pending, where Type would have left 48.
             EXPECT_FALSE(m.Hold(m.RowOf(2, 1), QStringLiteral("300"), &why));
             EXPECT_FALSE(why.isEmpty());
         },
         "300", true, true, true, 0},
        {"held: the never-heard mark puts back what the card reported", 2, 1,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 2, 1, "48", 48, 48.0));
             ASSERT_TRUE(m.Type(m.RowOf(2, 1), QStringLiteral("60")));
             // The mark is not taken as a value: it drops the pending 60 and succeeds, and 48
             // shows again.
             EXPECT_TRUE(m.Hold(m.RowOf(2, 1), NeverHeard()));
         },
         "48", true, true, false, 0},
        {"held: the version is never written", 5, 0,
         [](Catalogue& c, CardModel& m) {
             // The version is a text, so it comes without a number and with raw 0.
             m.Report(Heard(c, 5, 0, "101", 0, std::nullopt));
             // Unlike the 300 above, a text held on a row that cannot be written is not kept, and
             // 101 remains.
             EXPECT_FALSE(m.Hold(m.RowOf(5, 0), QStringLiteral("102")));
         },
         "101", true, true, false, 0},
        {"refused: the version is never written", 5, 0,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 5, 0, "101", 0, std::nullopt));
             EXPECT_FALSE(m.Type(m.RowOf(5, 0), QStringLiteral("102")));
         },
         "101", true, true, false, 0},
        {"refused: a live value", 11, 0,
         [](Catalogue& c, CardModel& m) {
             m.Report(Heard(c, 11, 0, "24.00", 2400, 24.0));
             EXPECT_FALSE(m.Type(m.RowOf(11, 0), QStringLiteral("1")));
         },
         "24.00", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Catalogue and model are made anew for each row, so no report or pending text carries
        // over to the next.
        Catalogue cat = Catalogue::Standard();
        CardModel model(cat, kCard, '.');
        c.act(cat, model);
        const int row = model.RowOf(c.group, c.subindex);
        // Asserted, because a negative row would give an invalid index and the checks below would
        // read nothing but empty data.
        ASSERT_GE(row, 0);
        const QModelIndex value = model.index(row, CardModel::kValueColumn);
        EXPECT_EQ(value.data().toString(), c.shown);
        EXPECT_EQ(value.data(CardModel::kHeardRole).toBool(), c.heard);
        EXPECT_EQ(value.data(CardModel::kSinceOpenRole).toBool(), c.sinceOpen);
        EXPECT_EQ(value.data(CardModel::kPendingRole).toBool(), c.pending);
        EXPECT_EQ(model.Pending(row), c.pending);
        // No action leaves a change on a second row, so the count for the whole card is 1 or 0.
        EXPECT_EQ(model.PendingCount(), c.pending ? 1 : 0);
        EXPECT_EQ(value.data(CardModel::kVerifiedRole).toInt(), c.verified);
    }
}

// The value itself, beside its text: raw, number and when it came.
TEST(CardModel, KeepsTheValueAndWhenItCame) {
    Catalogue cat = Catalogue::Standard();
    // With a decimal comma the text reads 24,50, while the number role still gives 24.5 as a
    // double, so a reader of the role need not parse the text.
    CardModel model(cat, kCard, ',');
    model.Report(Heard(cat, 11, 0, "24,50", 2450, 24.5));
    const CardModel::Entry& e = model.At(model.RowOf(11, 0));
    ASSERT_TRUE(e.reported);
    EXPECT_EQ(e.reported->raw, 2450);
    EXPECT_EQ(e.reported->number, 24.5);
    EXPECT_EQ(e.reported->atMs, 1700000000123);
    EXPECT_DOUBLE_EQ(model.index(model.RowOf(11, 0), CardModel::kValueColumn)
                         .data(CardModel::kNumberRole)
                         .toDouble(),
                     24.5);
    // A text has no number.
    model.Report(Heard(cat, 5, 0, "101", 0, std::nullopt));
    EXPECT_FALSE(model.index(model.RowOf(5, 0), CardModel::kValueColumn)
                     .data(CardModel::kNumberRole)
                     .isValid());
}

// What a view sees: the grid's columns, the edit rule in the flags, an
// edit through the model's own interface, and a change signal per report.
TEST(CardModel, AsATableModel) {
    Catalogue cat = Catalogue::Standard();
    CardModel model(cat, kCard, '.');
    EXPECT_EQ(model.rowCount(), static_cast<int>(cat.AddressIndex(kCard).size()));
    EXPECT_EQ(model.columnCount(), 4);
    const int row = model.RowOf(2, 1);
    const TQNvarobj* rec = cat.ByAddress(kCard, 2, 1);
    EXPECT_EQ(model.index(row, CardModel::kNumberColumn).data().toInt(), rec->row);
    EXPECT_EQ(model.index(row, CardModel::kUnitColumn).data().toString(), QStringLiteral("V<120"));
    EXPECT_TRUE(model.flags(model.index(row, CardModel::kValueColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(row, CardModel::kCaptionColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(model.RowOf(5, 0), CardModel::kValueColumn)) &
                 Qt::ItemIsEditable);

    // The spy is attached before the report, so the one signal counted below belongs to that
    // report.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.Report(Heard(cat, 2, 1, "48", 48, 48.0));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), row);
    // An edit through setData obeys the limits of Type: 999 is refused by returning false, 50 is
    // taken.
    EXPECT_FALSE(model.setData(model.index(row, CardModel::kValueColumn), QStringLiteral("999")));
    EXPECT_TRUE(model.setData(model.index(row, CardModel::kValueColumn), QStringLiteral("50")));
    EXPECT_EQ(model.index(row, CardModel::kValueColumn).data().toString(), QStringLiteral("50"));
    EXPECT_FALSE(model.setData(model.index(row, CardModel::kCaptionColumn), QStringLiteral("x")));
}

// What a send reads: per parameter the typed text while pending, else what
// the card reported, else the never-heard mark; no live values.
TEST(CardModel, TextsASendReads) {
    Catalogue cat = Catalogue::Standard();
    CardModel model(cat, kCard, '.');
    model.Report(Heard(cat, 2, 1, "48", 48, 48.0));
    model.Report(Heard(cat, 2, 3, "1.5", 15, 1.5));
    ASSERT_TRUE(model.Type(model.RowOf(2, 3), QStringLiteral("2.5")));
    model.Report(Heard(cat, 11, 0, "24.00", 2400, 24.0));
    const ParameterTexts texts = model.Texts();
    EXPECT_EQ(texts.at({2, 1}), "48");
    EXPECT_EQ(texts.at({2, 3}), "2.5");
    EXPECT_EQ(texts.at({2, 2}), std::string(kNeverHeardText));
    EXPECT_EQ(texts.count({11, 0}), 0u);
    // Parameters never heard are in the map too, under the mark, so its size equals the card's
    // parameter count however few were reported.
    EXPECT_EQ(texts.size(), ParametersByRow(cat, kCard).size());
}

// Where a value came from, for a report: the verify's time and what the
// card then held, and the file that put it there.
TEST(CardModel, KeepsWhereAValueCameFrom) {
    Catalogue cat = Catalogue::Standard();
    CardModel model(cat, kCard, '.');
    const int row = model.RowOf(2, 1);
    model.Report(Heard(cat, 2, 1, "48", 48, 48.0));
    ASSERT_TRUE(model.Type(row, QStringLiteral("60")));
    // Noting the file neither sends nor verifies, so the verify time is still 0 after it.
    model.FromFile(row, {"card2.qnp", "ab12", "60"});
    EXPECT_EQ(model.At(row).verifiedAtMs, 0);
    model.Sent(row);
    // The card answers 59 to a sent 60: the verdict is -1, and the text kept with it is the card's
    // 59, while the file's entry keeps 60.
    model.Report(Heard(cat, 2, 1, "59", 59, 59.0));
    model.Verify(row);
    const CardModel::Entry& e = model.At(row);
    EXPECT_EQ(e.verified, -1);
    // The time of a verify is not set by the test, so it can be checked just for being there.
    EXPECT_GT(e.verifiedAtMs, 0);
    EXPECT_EQ(e.verifiedText, "59");
    ASSERT_TRUE(e.file);
    EXPECT_EQ(e.file->name, "card2.qnp");
    EXPECT_EQ(e.file->sha256, "ab12");
    EXPECT_EQ(e.file->text, "60");
}
