// The hook through which the parts without Qt show their texts in the
// window's language: texts as written without a translator, translated
// (with their parts placed where the translation puts them) with one.

#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/fault_legend.h"
#include "catalogue/ui_text.h"
#include "support/text_dictionary.h"

using namespace qn;
using qn::test::Translated;

TEST(TextArg, PlacesEachPartWhereThePatternSays) {
    struct Case {
        const char* what;
        const char* pattern;
        std::initializer_list<std::string_view> args;
        const char* out;
    };
    const Case cases[] = {
        {"one part", "超出范围（%1）", {"0 到 255"}, "超出范围（0 到 255）"},
        {"parts turned round", "value %2 of %1", {"Speed", "abc"}, "value abc of Speed"},
        {"a part twice", "%1-%1", {"z"}, "z-z"},
        {"a place without its part stays", "%1 %3", {"x"}, "x %3"},
        {"a percent sign that is no place", "50% %1 %", {"x"}, "50% x %"},
        {"a part that looks like a place is not expanded", "%1 %2", {"%2", "y"}, "%2 y"},
        {"no parts", "尚未应答", {}, "尚未应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextArg(c.pattern, c.args), c.out);
    }
}

TEST(UiText, AsWrittenWithoutATranslator) {
    SetTextTranslator(nullptr);
    EXPECT_EQ(UiText("qn::FaultLegend", "U相过流保护"), "U相过流保护");
    EXPECT_EQ(FaultTip("2"), std::optional<std::string>("故障码 2：U相过流保护"));
}

TEST_F(Translated, ComposedTextsTakeTheTranslationsOrder) {
    EXPECT_EQ(FaultTip("2"), std::optional<std::string>("Fault code 2: U-phase overcurrent"));
}

// The catalogue keeps its own caption: files and the log read it.
TEST_F(Translated, TheCatalogueKeepsTheChineseCaption) {
    const Catalogue cat = Catalogue::Standard();
    const TQNvarobj* poles = cat.ByAddress(1, 2, 0);
    ASSERT_TRUE(poles);
    EXPECT_EQ(ShownCaption(*poles), "Motor pole pairs");
    EXPECT_EQ(poles->caption, "电机极对");
}
