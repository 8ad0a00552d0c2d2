// The toolkit's own dialogs and buttons speak the program's language: the
// file dialog of "导出CSV" and the standard buttons, with the translations
// the program installs at start.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include "app/translations.h"

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Installed for one test, taken out after it: other tests see the toolkit as
// it comes.
struct Translated : testing::Test {
    QTranslator* installed = nullptr;
    void SetUp() override {
        installed = qn::InstallToolkitTranslations(*qApp, qn::ProgramLanguage());
        ASSERT_TRUE(installed) << "no Chinese translations of the toolkit found";
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
};

}  // namespace

TEST_F(Translated, StandardButtonsReadInChinese) {
    struct Case {
        QDialogButtonBox::StandardButton button;
        const char* text;
    };
    const Case cases[] = {
        {QDialogButtonBox::Ok, "确定"},   {QDialogButtonBox::Cancel, "取消"},
        {QDialogButtonBox::Save, "保存"}, {QDialogButtonBox::Open, "打开"},
        {QDialogButtonBox::Yes, "是"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QDialogButtonBox box(c.button);
        // A mnemonic may follow ("保存(&S)").
        EXPECT_TRUE(box.button(c.button)->text().startsWith(U(c.text)))
            << box.button(c.button)->text().toStdString();
    }
}

TEST_F(Translated, TheSaveDialogReadsInChinese) {
    QFileDialog dialog(nullptr, U("导出CSV"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList english = {QStringLiteral("Look in:"),       QStringLiteral("File name:"),
                                 QStringLiteral("Files of type:"), QStringLiteral("&Save"),
                                 QStringLiteral("Save"),           QStringLiteral("Cancel")};
    QStringList seen;
    for (const QLabel* l : dialog.findChildren<QLabel*>()) seen << l->text();
    for (const QPushButton* b : dialog.findChildren<QPushButton*>()) seen << b->text();
    for (const QString& text : seen) EXPECT_FALSE(english.contains(text)) << text.toStdString();
    EXPECT_TRUE(seen.contains(U("取消"))) << seen.join(U("|")).toStdString();
}

TEST(Untranslated, WithoutTheTranslationsTheToolkitStaysAsItComes) {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}
