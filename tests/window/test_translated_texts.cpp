// Texts the curves and the parameter files compose through the translation
// hook: shown in the window's language, while what other programs read
// (the .qnp file, the curve CSV's titles) stays as written.

#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/ui_text.h"
#include "curves/curve_variables.h"
#include "paramset/set_file.h"
#include "support/text_dictionary.h"

using namespace qn;
using qn::test::Translated;

TEST_F(Translated, ComposedTextsTakeTheTranslationsOrder) {
    EXPECT_EQ(ShownCurveTitle(3, 0), "Card 3 Speed");
    const SetFile file = ReadSetFile("card = 1\n0-0 poweronrun = \"1\n");
    ASSERT_FALSE(file.problems.empty());
    EXPECT_EQ(SetFileProblemsText(file.problems, 10), "line 2: quote not closed");
}

// What other programs read does not change with the window's language.
TEST_F(Translated, FilesAndCsvTitlesKeepTheChineseTexts) {
    const Catalogue cat = Catalogue::Standard();
    const std::string text = FormatSetFile(cat, 1, SetFileHeader{});
    EXPECT_NE(text.find("电机极对"), std::string::npos);
    EXPECT_EQ(text.find("Motor pole pairs"), std::string::npos);
    EXPECT_EQ(CurveTitle(3, 0), "卡3 转速");
}
