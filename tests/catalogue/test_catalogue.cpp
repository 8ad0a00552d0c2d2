/*
 * Checks the four-card table of records that Catalogue::Standard() builds, and the GBK length,
 * cutting and conversion helpers that bound its text fields. Each catalogue test builds its own
 * catalogue, so a value written in one test cannot reach another. Records are reached by numeric
 * address, by numeric row or by text key, and the tests require these routes to end at the same
 * pointer. The GBK tests first fix how bytes are counted and then show the same counting in the
 * setters of a record.
 */
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/gbk.h"

using namespace qn;

// The address index is keyed by group and sub-index, the row index by row and a second number.
// Position i means the same record in both, so the first record answers to 5-0 in one and to 1-2
// in the other.
TEST(Catalogue, EveryCardHasBothIndexesInRegistrationOrder) {
    Catalogue cat = Catalogue::Standard();
    for (int card = 1; card <= 4; ++card) {
        SCOPED_TRACE(card);
        const IndexList& addr = cat.AddressIndex(card);
        const IndexList& rows = cat.RowIndex(card);
        // The size is asserted, not just expected, because the fixed positions up to 42 are read
        // below and a shorter list would be read past its end.
        ASSERT_EQ(addr.size(), 43u);
        ASSERT_EQ(rows.size(), 43u);
        EXPECT_EQ(addr[0].first, "5-0");
        EXPECT_EQ(addr[1].first, "1-0");
        EXPECT_EQ(addr[2].first, "2-0");
        EXPECT_EQ(addr[41].first, "10-2");
        EXPECT_EQ(addr[42].first, "10-3");
        EXPECT_EQ(rows[0].first, "1-2");
        EXPECT_EQ(rows[42].first, "22-1");
        // Both indexes point at the same records, in the same order.
        for (std::size_t i = 0; i < 43; ++i) EXPECT_EQ(addr[i].second, rows[i].second);
    }
}

// Address keys and row keys share one table of cases and run against each card. The last row keys
// show where the two halves of the table end: 22-1 is found, 22-2 is not, as one kind has 22 rows
// and the other 21.
TEST(Catalogue, LookupsByAddressAndRow) {
    Catalogue cat = Catalogue::Standard();
    struct Case {
        const char* key;
        bool byRow;
        const char* name;  // nullptr: no record
        const char* caption;
        int row;
    };
    const Case cases[] = {
        {"0-2", false, "runmode", "控制模式", 11},    {"10-0", false, "runmode", "控制模式", 3},
        {"48-2", false, "sptim", "速度时间常数", 21}, {"48-3", false, "iqtim", "IQ时间常数", 18},
        {"7-0", false, nullptr, nullptr, 0},          {"49-2", false, nullptr, nullptr, 0},
        {"21-2", true, "sptim", "速度时间常数", 21},  {"22-1", true, "buszovol", "外部电流", 22},
        {"22-2", true, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        for (int card = 1; card <= 4; ++card) {
            TQNvarobj* r = c.byRow ? cat.ByRowKey(card, c.key) : cat.ByAddressKey(card, c.key);
            // A case without a name expects no record and must leave here, since the checks below
            // read through the pointer.
            if (!c.name) {
                EXPECT_EQ(r, nullptr);
                continue;
            }
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->name, c.name);
            EXPECT_EQ(r->caption, c.caption);
            EXPECT_EQ(r->row, c.row);
        }
    }
    // The numeric lookups agree with the keyed ones.
    EXPECT_EQ(cat.ByAddress(2, 48, 2), cat.ByAddressKey(2, "48-2"));
    EXPECT_EQ(cat.ByRow(3, 22, 1), cat.ByRowKey(3, "22-1"));
    // Each of these breaks one part of the address: a group with no records, card 0, card 5,
    // sub-index 6 and a negative group. All must give a null pointer, so callers can test the
    // result instead of checking ranges first.
    EXPECT_EQ(cat.ByAddress(1, 7, 0), nullptr);
    EXPECT_EQ(cat.ByAddress(0, 0, 2), nullptr);
    EXPECT_EQ(cat.ByAddress(5, 0, 2), nullptr);
    EXPECT_EQ(cat.ByAddress(1, 0, 6), nullptr);
    EXPECT_EQ(cat.ByAddress(1, -1, 0), nullptr);
}

TEST(Catalogue, DefaultsBeforeAnyFrame) {
    Catalogue cat = Catalogue::Standard();
    const TQNvarobj* ver = cat.ByAddress(1, 5, 0);
    const TQNvarobj* motstu = cat.ByAddress(1, 6, 0);
    const TQNvarobj* runparm = cat.ByAddress(1, 0, 3);
    EXPECT_EQ(ver->value, "101");
    EXPECT_EQ(ver->unit, "MOT");
    EXPECT_EQ(motstu->value, "RUN");
    EXPECT_EQ(motstu->unit, "ING");
    EXPECT_EQ(runparm->value, "1500");
}

TEST(Catalogue, TableInvariantsHold) {
    Catalogue cat = Catalogue::Standard();
    const IndexList& addr = cat.AddressIndex(1);
    // Holds the last row seen for each kind, indexed by the kind itself. Starting at 0 forces the
    // first row of a kind to be 1.
    int lastRow[3] = {0, 0, 0};
    for (const auto& [key, r] : addr) {
        SCOPED_TRACE(key);
        EXPECT_GE(r->subindex, 0);
        EXPECT_LE(r->subindex, 5);
        // A word is sixteen bits and so takes two bytes: offset 4 is the last that leaves its
        // second byte at 5.
        if (r->datatype == dtWord) {
            EXPECT_LE(r->offset, 4);
        }
        // Rows are counted per kind, so records of the two kinds may alternate in the index
        // without upsetting the count. If a kind went from row 3 to row 5, this would expect 4 and
        // fail. A new record therefore has to be registered in row order within its kind.
        EXPECT_EQ(r->row, lastRow[r->kind] + 1);  // rows 1..N without gaps, rising
        lastRow[r->kind] = r->row;
        // Every record of a group has the kind of that group.
        for (const auto& [k2, other] : addr)
            if (other->group == r->group) {
                EXPECT_EQ(other->kind, r->kind);
            }
    }
    // The two counts add up to the 43 entries each index holds: 21 parameters and 22 live values.
    // Adding a record changes one of these numbers and the index size together.
    EXPECT_EQ(lastRow[kParameter], 21);
    EXPECT_EQ(lastRow[kLive], 22);
}

// Writes one card and reads the others, which would fail if the cards shared record objects
// instead of holding their own.
TEST(Catalogue, CardsAreIndependent) {
    Catalogue cat = Catalogue::Standard();
    cat.ByAddress(3, 0, 2)->setValue("2");
    EXPECT_EQ(cat.ByAddress(3, 0, 2)->value, "2");
    for (int card : {1, 2, 4}) EXPECT_EQ(cat.ByAddress(card, 0, 2)->value, "0");
    EXPECT_NE(cat.ByAddress(1, 0, 2), cat.ByAddress(3, 0, 2));
}

// Both records take address 7-0. The numeric and the keyed lookup return the first one, while the
// index still lists both, hence a size of 2. Registration names no card, yet card 2 has the
// records.
TEST(Catalogue, RegisterKeepsFirstOfRepeatedKeys) {
    Catalogue cat;
    cat.RegisterVariable("a", 7, 0, 0, dtByte, "A", "1", "", 1, 1, kParameter);
    cat.RegisterVariable("b", 7, 0, 1, dtByte, "B", "2", "", 1, 2, kParameter);
    EXPECT_EQ(cat.ByAddress(2, 7, 0)->name, "a");
    EXPECT_EQ(cat.ByAddressKey(2, "7-0")->name, "a");
    EXPECT_EQ(cat.AddressIndex(2).size(), 2u);
}

TEST(Gbk, LengthsAndCutsNeverSplitACharacter) {
    struct Case {
        const char* text;
        // Limits and lengths count bytes in GBK, not UTF-8 bytes or characters. The length is that
        // of the whole text and does not depend on the limit.
        std::size_t limit;
        std::size_t gbkLength;
        const char* fitted;
    };
    const Case cases[] = {
        {"RUN", 16, 3, "RUN"},
        {"控制参数", 64, 8, "控制参数"},
        {"IQ比例常数", 16, 10, "IQ比例常数"},
        {"IQ比例常数", 5, 10, "IQ比"},  // 2 + 2 = 4; one more character would be 6
        {"IQ比例常数", 3, 10, "IQ"},    // the next character needs two bytes
        {"abcdefghijklmnopq", 16, 17, "abcdefghijklmnop"},
        {"", 16, 0, ""},
        {"€5", 1, 2, "€"},         // one byte in code page 936
        {"é1", 2, 3, "é"},         // a pinyin letter: two bytes
        {"😀1", 1, 2, "😀"},         // GBK lacks it: sent as one '?'
        {"a\xE4\xB8", 1, 2, "a"},  // a cut-off UTF-8 character counts as one '?'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GbkLength(c.text), c.gbkLength);
        EXPECT_EQ(GbkFit(c.text, c.limit), c.fitted);
    }
}

TEST(Gbk, ConvertsBothWaysThroughTheSystemConverter) {
    struct Case {
        const char* utf8;
        const char* gbk;
        // A character replaced by '?' cannot be recovered, so those cases are not converted back.
        bool both;  // false: only UTF-8 to GBK
    };
    // The literals are split after a hex escape because the escape would otherwise swallow a
    // following digit or letter from A to F.
    const Case cases[] = {
        {"版1",
         "\xB0\xE6"
         "1",
         true},
        {"电机控制", "\xB5\xE7\xBB\xFA\xBF\xD8\xD6\xC6", true},
        {"COM7", "COM7", true},
        {"€", "\x80", true},
        {"😀版", "?\xB0\xE6", false},
        {"\xFF版", "?\xB0\xE6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
        if (c.both) {
            EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
        }
    }
    // Bytes that start no character are one '?' each; what follows stays put.
    EXPECT_EQ(GbkToUtf8("\xB0"
                        "1\xFF"
                        "2\xB0"),
              "?1?2?");
    // The length 3 is passed because the text holds a zero byte, at which construction from a
    // plain C string would stop. Control bytes and the zero must come through unchanged.
    EXPECT_EQ(GbkToUtf8(std::string("\x01\x00"
                                    "A",
                                    3)),
              std::string("\x01\x00"
                          "A",
                          3));
}

TEST(Gbk, RecordFieldsKeepTheirLimits) {
    TQNvarobj r;
    // 40 single-byte letters and 20 Chinese characters make 80 bytes. The cut at 64 keeps the
    // letters and 12 characters: 40 + 24 = 64.
    r.setCaption(std::string(40, 'x') + "一二三四五六七八九十一二三四五六七八九十");
    EXPECT_EQ(GbkLength(r.caption), 64u);
    r.setValue("12345678901234567890");
    EXPECT_EQ(r.value, "1234567890123456");
    r.setUnit("单位单位单位单位单位单位单位单位单位");  // 18 characters, 36 bytes
    EXPECT_EQ(GbkLength(r.unit), 32u);
    // Twelve characters are 24 bytes, and the limit of 16 leaves the first eight.
    r.setName("速度比例常数速度比例常数");
    EXPECT_EQ(GbkLength(r.name), 16u);
    EXPECT_EQ(r.name, "速度比例常数速度");
}
