// The program's language: chosen from --lang or the desktop's languages; the
// toolkit's own dialogs and buttons speak it (the file dialog of "导出CSV",
// the standard buttons), and so do our own texts in English.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <optional>
#include <vector>

#include "app/translations.h"
#include "files/utf8.h"
#include "operator/dialogs_ui.h"

namespace {

using qn::U;

// Installed for one test, taken out after it: other tests see the toolkit as
// it comes.
struct Translated : testing::Test {
    // Owned by the fixture from SetUp on; null until then.
    QTranslator* installed = nullptr;
    void SetUp() override {
        installed = qn::InstallToolkitTranslations(*qApp, qn::LocaleOf(qn::Language::Chinese()));
        // A fatal failure here skips the test body, so no test compares texts without a
        // translator; TearDown still runs.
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
        // Made only now, with the translator already installed, because a standard button gets its
        // text when the box creates it.
        QDialogButtonBox box(c.button);
        // A mnemonic may follow ("保存(&S)").
        EXPECT_TRUE(box.button(c.button)->text().startsWith(U(c.text)))
            << box.button(c.button)->text().toStdString();
    }
}

TEST_F(Translated, TheSaveDialogReadsInChinese) {
    QFileDialog dialog(nullptr, U("导出CSV"));
    // A native dialog would have no Qt labels or buttons to search; the widget version builds them
    // as children.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Compared as whole texts, hence Save both with and without its mnemonic.
    const QStringList english = {QStringLiteral("Look in:"),       QStringLiteral("File name:"),
                                 QStringLiteral("Files of type:"), QStringLiteral("&Save"),
                                 QStringLiteral("Save"),           QStringLiteral("Cancel")};
    QStringList seen;
    for (const QLabel* l : dialog.findChildren<QLabel*>()) seen << l->text();
    for (const QPushButton* b : dialog.findChildren<QPushButton*>()) seen << b->text();
    // This loop would also pass if no widget had been found; the check for the Chinese Cancel
    // after it proves that the search reached translated buttons.
    for (const QString& text : seen) EXPECT_FALSE(english.contains(text)) << text.toStdString();
    EXPECT_TRUE(seen.contains(U("取消"))) << seen.join(U("|")).toStdString();
}

// The application object is shared by the tests, so this also notices a translator that a fixture
// failed to take out.
TEST(Untranslated, WithoutTheTranslationsTheToolkitStaysAsItComes) {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

TEST(Language, AskedElseTheDesktopsFirstLanguage) {
    using qn::Language;
    struct Case {
        const char* name;
        std::optional<Language> asked;
        QStringList desktop;
        Language chosen;
    };
    // What was asked for wins over the desktop. Otherwise only the first desktop entry counts:
    // de-DE followed by zh-CN gives English, although Chinese is in the list. The region plays no
    // part, so zh-TW is Chinese too, and a list that is empty or starts with another language
    // falls back to English.
    const Case cases[] = {
        {"Chinese desktop", std::nullopt, {"zh-CN", "en-US"}, Language::Chinese()},
        {"Chinese of Taiwan", std::nullopt, {"zh-TW"}, Language::Chinese()},
        {"English desktop", std::nullopt, {"en-US"}, Language::English()},
        {"German desktop", std::nullopt, {"de-DE", "zh-CN"}, Language::English()},
        {"C locale", std::nullopt, {"C"}, Language::English()},
        {"none known", std::nullopt, {}, Language::English()},
        {"--lang en on a Chinese desktop", Language::English(), {"zh-CN"}, Language::English()},
        {"--lang zh on an English desktop", Language::Chinese(), {"en-US"}, Language::Chinese()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qn::ChooseLanguage(c.asked, c.desktop), c.chosen);
    }
    EXPECT_EQ(qn::ParseLanguage(QStringLiteral("zh")), Language::Chinese());
    EXPECT_EQ(qn::ParseLanguage(QStringLiteral("en")), Language::English());
    // The option takes the exact lower-case codes only: zh_CN is refused here, although a desktop
    // entry of zh-CN selects Chinese.
    for (const char* other : {"", "EN", "zh_CN", "de", "english"}) {
        EXPECT_FALSE(qn::ParseLanguage(QString::fromLatin1(other))) << other;
    }
}

// What the program installs at start, taken out again after each test.
struct InLanguage : testing::Test {
    // Finds the new translators by comparing the application's direct children before and after
    // the call. One that was there already is left out, so TearDown does not delete what this test
    // did not install. This relies on the translators being parented to the application itself.
    void Install(qn::Language language) {
        const auto before = qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
        qn::InstallTranslations(*qApp, language);
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            if (!before.contains(t)) installed.push_back(t);
        }
    }
    // Deleting a translator also takes it off the application's list of children, so the next
    // test's comparison in Install starts without it.
    void TearDown() override {
        for (QTranslator* t : installed) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    // Filled by Install and deleted in TearDown; a second Install in the same test would add to
    // it.
    std::vector<QTranslator*> installed;
};

// The title is the telling check here: Cancel is also what the toolkit shows with no translator at
// all.
TEST_F(InLanguage, EnglishMessageTitleAndToolkit) {
    Install(qn::Language::English());
    EXPECT_EQ(qn::PromptTitle(), QStringLiteral("Notice"));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

// Here both texts differ from the English run, so the program's own title and the toolkit's button
// must each follow the chosen language.
TEST_F(InLanguage, ChineseMessageTitleAndToolkit) {
    Install(qn::Language::Chinese());
    EXPECT_EQ(qn::PromptTitle(), U("提示"));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), U("取消"));
}
