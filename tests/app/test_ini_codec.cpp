/*
 * Checks how IniDocument reads and edits INI text, and how ParseIniInteger reads a number, all on
 * strings in memory. Lookups are tried first on an untouched document. The Set tests then compare
 * the whole of Text, so a line that moved or changed by accident shows up as well. The integer
 * test needs no document.
 */
#include <gtest/gtest.h>

#include "app/ini_codec.h"

using namespace qn;

TEST(IniCodec, ReadsValuesExactlyAsStored) {
    const IniDocument doc(
        "[comset]\r\ncomname=COM3\r\ncombaud=\r\n[IPSET]\r\n SVRIP = 127.0.0.1 \r\nsvrprt=2000\r\n");
    struct Case {
        const char* section;
        const char* key;
        bool present;
        const char* value;
    };
    const Case cases[] = {
        {"comset", "comname", true, "COM3"},
        {"comset", "combaud", true, ""},         // present and empty stays empty
        {"ipset", "svrip", true, " 127.0.0.1 "},  // no trimming of values
        {"IpSet", "SvrPrt", true, "2000"},       // names match without regard to case
        {"comset", "svrip", false, ""},          // a key of another section
        {"conselect", "usecom", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const auto v = doc.Get(c.section, c.key);
        ASSERT_EQ(v.has_value(), c.present);
        if (c.present) {
            EXPECT_EQ(*v, c.value);
        }
    }
}

TEST(IniCodec, SetReplacesInPlaceAppendsAndKeepsEverythingElse) {
    IniDocument doc("; tool settings\n[comset]\ncomname=COM1\nextra=keep me\n\n[other]\nx=1\n");
    doc.Set("comset", "comname", "COM7");    // in place
    doc.Set("comset", "combaud", "115200");  // appended after the section's last line
    doc.Set("ipset", "svrip", "127.0.0.1");  // new section at the end
    // combaud lands after extra but before the blank line, so the gap in front of [other] stays.
    EXPECT_EQ(doc.Text(),
              "; tool settings\n[comset]\ncomname=COM7\nextra=keep me\ncombaud=115200\n\n"
              "[other]\nx=1\n[ipset]\nsvrip=127.0.0.1\n");
}

TEST(IniCodec, KeepsLineEndsAndCutsValuesAtALineBreak) {
    IniDocument doc("[conselect]\r\nusecom=1\r\nuseip=0");
    doc.Set("conselect", "useip", "1");
    // Written whole, this value would add a second [conselect] with usecom=0; only COM1 may get
    // through. The document ended without a line break, so one goes in ahead of [comset], as \r\n
    // like the others.
    doc.Set("comset", "comname", "COM1\r\n[conselect]\r\nusecom=0");
    EXPECT_EQ(doc.Text(), "[conselect]\r\nusecom=1\r\nuseip=1\r\n[comset]\r\ncomname=COM1");
    EXPECT_EQ(IniDocument(doc.Text()).Get("conselect", "usecom"), "1");
}

TEST(IniCodec, IntegersAsBooleansReadThem) {
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    // Hex may fill all 32 bits and is then read as signed, so 0xFFFFFFFF gives -1, while decimal
    // 2147483648, one above the largest int32, is refused.
    const Case cases[] = {
        {"1", true, 1},           {"0", true, 0},     {"0x10", true, 16},       {"0X1f", true, 31},
        {"-1", true, -1},         {" 7 ", true, 7},   {"0xFFFFFFFF", true, -1}, {"yes", false, 0},
        {"", false, 0},           {"1.0", false, 0},  {"0x", false, 0},         {"0x1G", false, 0},
        {"2147483648", false, 0}, {"true", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = ParseIniInteger(c.text);
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*v, c.value);
        }
    }
}
