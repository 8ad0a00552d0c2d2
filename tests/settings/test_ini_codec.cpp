/*
 * Checks the INI codec purely in memory: a string is parsed into an IniDocument, Get looks values
 * up, Set changes them, and Text() is compared byte for byte with the expected file. Some tests
 * parse the resulting text a second time, to show that a later reader finds the value that was
 * set. ParseIniInteger is tested separately, on plain strings.
 */
#include <gtest/gtest.h>

#include "settings/ini_codec.h"

using namespace qn;

TEST(IniCodec, ReadsValuesExactlyAsStored) {
    // The spaces around SVRIP are not part of the key, so svrip finds it, while those after the
    // equals sign belong to the value.
    const IniDocument doc(
        "[comset]\r\ncomname=COM3\r\ncombaud=\r\n[IPSET]\r\n SVRIP = 127.0.0.1 "
        "\r\nsvrprt=2000\r\n");
    struct Case {
        const char* section;
        const char* key;
        bool present;
        const char* value;
    };
    const Case cases[] = {
        {"comset", "comname", true, "COM3"},
        {"comset", "combaud", true, ""},          // present and empty stays empty
        {"ipset", "svrip", true, " 127.0.0.1 "},  // no trimming of values
        {"IpSet", "SvrPrt", true, "2000"},        // names match without regard to case
        {"comset", "svrip", false, ""},           // a key of another section
        {"conselect", "usecom", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const auto v = doc.Get(c.section, c.key);
        // Stops the test on a mismatch, so the dereference below never touches an empty optional.
        ASSERT_EQ(v.has_value(), c.present);
        if (c.present) {
            EXPECT_EQ(*v, c.value);
        }
    }
}

TEST(IniCodec, SetReplacesInPlaceAppendsAndKeepsEverythingElse) {
    IniDocument doc("; tool settings\n[comset]\ncomname=COM1\nextra=keep me\n\n[other]\nx=1\n");
    doc.Set("comset", "comname", "COM7");    // in place
    // The blank line before [other] stays where it is: combaud goes directly after extra=keep me.
    doc.Set("comset", "combaud", "115200");  // appended after the section's last line
    doc.Set("ipset", "svrip", "127.0.0.1");  // new section at the end
    EXPECT_EQ(doc.Text(),
              "; tool settings\n[comset]\ncomname=COM7\nextra=keep me\ncombaud=115200\n\n"
              "[other]\nx=1\n[ipset]\nsvrip=127.0.0.1\n");
}

TEST(IniCodec, KeepsLineEndsAndCutsValuesAtALineBreak) {
    // The last line has no end. Replacing its value adds none, but appending [comset] first has to
    // close it, with CR LF as in the rest of the text.
    IniDocument doc("[conselect]\r\nusecom=1\r\nuseip=0");
    doc.Set("conselect", "useip", "1");
    // Only COM1 is stored. Written whole, the value would add a second [conselect] section with
    // usecom=0.
    doc.Set("comset", "comname", "COM1\r\n[conselect]\r\nusecom=0");
    EXPECT_EQ(doc.Text(), "[conselect]\r\nusecom=1\r\nuseip=1\r\n[comset]\r\ncomname=COM1");
    EXPECT_EQ(IniDocument(doc.Text()).Get("conselect", "usecom"), "1");
}

TEST(IniCodec, EachLineKeepsItsOwnLineEnd) {
    // A file touched by different editors: the save changes only the key it sets.
    struct Case {
        const char* name;
        const char* text;
        const char* saved;
    };
    // In the fourth case the missing end becomes CR LF, like the file's first line, although the
    // line just before ends in LF. In the last case a CR does not count as a line end, so an LF is
    // added before [comset] and both CRs stay.
    const Case cases[] = {
        {"LF line in a CRLF file", "[comset]\r\n; note\ncomname=COM1\r\n",
         "[comset]\r\n; note\ncomname=COM7\r\n"},
        {"CRLF line in an LF file", "[comset]\n; note\r\ncomname=COM1\n",
         "[comset]\n; note\r\ncomname=COM7\n"},
        {"last line ends in a lone CR", "[comset]\ncomname=COM1\n; end\r",
         "[comset]\ncomname=COM7\n; end\r"},
        {"a key appended after a last line without its end", "[x]\r\ny=1\n[comset]",
         "[x]\r\ny=1\n[comset]\r\ncomname=COM7"},
        {"a section appended after a last line ending in two CRs", "; end\r\r",
         "; end\r\r\n[comset]\ncomname=COM7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniDocument doc(c.text);
        doc.Set("comset", "comname", "COM7");
        EXPECT_EQ(doc.Text(), c.saved);
        // The new value must also be found on reading back, not just look right in the text.
        EXPECT_EQ(IniDocument(doc.Text()).Get("comset", "comname"), "COM7");
    }
}

TEST(IniCodec, IntegersAsBooleansReadThem) {
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    // Hex covers the full 32 bits and is read as signed, so 0xFFFFFFFF gives -1, while decimal
    // 2147483648 is one above the signed maximum and is rejected. Spaces around the number are
    // allowed; a bare 0x or any trailing character that is not a digit makes the whole text
    // invalid.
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

TEST(IniCodec, AByteOrderMarkIsNotPartOfTheFirstLineAndIsKept) {
    // The bracket ends the last hex escape; a hex digit directly after \xBF would be taken as part
    // of it.
    const std::string text = "\xEF\xBB\xBF[a]\r\nk=v\r\n";
    IniDocument doc(text);
    // Were the mark left on the first line, that line would not start with a bracket and section a
    // would not be found.
    EXPECT_EQ(doc.Get("a", "k"), "v");
    EXPECT_EQ(doc.Text(), text);
    doc.Set("a", "k", "w");
    doc.Set("b", "x", "1");
    EXPECT_EQ(doc.Text(), "\xEF\xBB\xBF[a]\r\nk=w\r\n[b]\r\nx=1\r\n");
    // A text holding nothing but the mark comes back as it was, too.
    EXPECT_EQ(IniDocument("\xEF\xBB\xBF").Text(), "\xEF\xBB\xBF");
}
