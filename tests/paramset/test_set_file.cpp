// The parameter file: what a save writes, what a load takes from it, and
// every way a hand-edited file can be wrong.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue/conversion.h"
#include "catalogue/gbk.h"
#include "paramset/set_file.h"

using namespace qn;

namespace {

// Takes parameter files through writing, reading and checking, and compares the raw values and
// problem messages that come out. FormatSetFile turns a catalogue into text, ReadSetFile splits
// text into header, entries and problems, and CheckSetFile matches the entries with a card's
// records. The round-trip test feeds each step into the next; the others start from a saved or
// handwritten text, often altered by With or Without. Check, Loaded and ProblemsOf shorten that
// path. Nearly all tests check against card 2, whatever card the file itself names.
constexpr int kCard = 2;

SetFileHeader Header(int card = kCard) {
    return {"qnpmsm 0.1", card, "2024-03-05 14:07:09 +08:00"};
}

// The check of a file's bytes for card 2 of a default catalogue.
SetFileCheck Check(const std::string& bytes, std::uint8_t modeOutside = 0) {
    // Static because the check's values and missing list point at records of this catalogue, and
    // the tests follow those pointers after this function has returned.
    static const Catalogue cat = Catalogue::Standard();
    return CheckSetFile(cat, kCard, ReadSetFile(bytes), modeOutside);
}

std::string ProblemsOf(const SetFileCheck& c) {
    // The limit is far above what these files produce, so no problem is cut from the text the
    // tests search.
    return SetFileProblemsText(c.problems, 1000);
}

std::map<std::string, std::uint16_t> Loaded(const SetFileCheck& c) {
    std::map<std::string, std::uint16_t> out;
    // Keyed by caption and holding the raw value, not the text: a file's 1.30 in a field of tenths
    // appears here as 13.
    for (const SetFileValue& v : c.values) out[v.record->caption] = v.raw;
    return out;
}

// A whole file as a save writes it, with the catalogue's defaults.
std::string Saved(int card = kCard) {
    const Catalogue cat = Catalogue::Standard();
    return FormatSetFile(cat, card, Header(card));
}

// The raw values a record can hold that the card shows back as themselves.
std::vector<std::string> RawsFor(const TQNvarobj& rec) {
    // The lists take in both ends of each type and the steps where a sign could go wrong: 127 to
    // 128 for a byte, 32767 to 32768 for a word. 65531 is the word for -5.
    switch (rec.datatype) {
        case dtByte:
            return {"0", "1", "24", "127", "128", "255"};
        case dtLowNibble:
        case dtHighNibble:
            return {"0", "1", "15"};
        case dtWord:
            return {"0", "1", "1500", "32767", "32768", "65531", "65535"};
    }
    // Other types give no raw values, so the round-trip loop runs no case for them.
    return {};
}

}  // namespace

// Every parameter through a save and a load: the value a load takes is the
// raw value the card held, for every raw value the card can show, the
// control parameter under every control mode, and the version's text read
// back as it was written.
TEST(SetFile, EveryParameterComesBackUnchanged) {
    const Catalogue fresh = Catalogue::Standard();
    // The loop walks an untouched catalogue and changes a new one for each case, so no value
    // carries over from one case to the next.
    for (const auto& [key, base] : fresh.AddressIndex(kCard)) {
        // Text has no raw number to compare; the version's text is tested separately below.
        if (base->kind != kParameter || base->datatype == dtText) continue;
        // Only the control parameter's scale depends on the mode, so the other parameters need a
        // single mode. Mode 9 is included to see an unknown one refused.
        const std::vector<int> modes = IsControlParameter(*base)
                                           ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9}
                                           : std::vector<int>{0};
        for (const int mode : modes) {
            for (const std::string& raw : RawsFor(*base)) {
                SCOPED_TRACE(base->name + " " + base->caption + " raw " + raw + " mode " +
                             std::to_string(mode));
                Catalogue cat = Catalogue::Standard();
                // The mode is set before the value under test. When the parameter under test is
                // the control mode itself, the next line replaces this 0 with the raw value; in
                // the other order the raw value would be lost.
                cat.ByAddress(kCard, 0, 2)->value = std::to_string(mode);
                cat.ByAddress(kCard, base->group, base->subindex)->value = raw;
                const SetFileCheck c =
                    CheckSetFile(cat, kCard, ReadSetFile(FormatSetFile(cat, kCard, Header())), 0);
                // A mode the cards do not have is never loaded (nor sent).
                if (!KnownControlMode(mode) ||
                    (IsControlModeParameter(*base) && !KnownControlMode(std::stoll(raw)))) {
                    EXPECT_FALSE(c.ok());
                    continue;
                }
                ASSERT_TRUE(c.ok()) << ProblemsOf(c);
                EXPECT_TRUE(c.missing.empty());
                // Looked up in the catalogue that was checked, because records are compared by
                // pointer below; the one from the outer loop belongs to another catalogue.
                const TQNvarobj* rec = cat.ByAddress(kCard, base->group, base->subindex);
                bool found = false;
                for (const SetFileValue& v : c.values) {
                    if (v.record != rec) continue;
                    found = true;
                    EXPECT_EQ(std::to_string(v.raw), raw);
                    // What the grid then shows is what it showed before the save.
                    EXPECT_EQ(ShowRaw(v.place, v.raw, '.'),
                              RawToDisplay(cat, kCard, *rec, '.').text);
                }
                // Also covers parameters that are written but not loaded, such as the card number:
                // for those the value must be absent.
                EXPECT_EQ(found, LoadedFromSetFile(*rec));
            }
        }
    }

    // The version's text, whatever it holds, as the file's value.
    const std::string texts[] = {
        "101", "A\"#", "a\\b", "中文", "? ?", "x=1", std::string("\x01\x7F", 2)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Catalogue cat = Catalogue::Standard();
        cat.ByAddress(kCard, 5, 0)->value = text;
        const SetFile file = ReadSetFile(FormatSetFile(cat, kCard, Header()));
        ASSERT_TRUE(file.problems.empty()) << SetFileProblemsText(file.problems);
        bool found = false;
        for (const SetFileEntry& e : file.entries) {
            // Group 5 holds the version, the entry whose text was set above.
            if (e.group != 5) continue;
            found = true;
            EXPECT_EQ(e.value, text);
        }
        EXPECT_TRUE(found);
    }
}

// The file as people and version control see it.
TEST(SetFile, ASaveWritesAHeaderAndOneCommentedLinePerParameterInGridOrder) {
    const std::string text = Saved();
    // A search backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(text.rfind("# ", 0), 0u) << "it opens with a comment";
    const std::string lines[] = {
        "program = qnpmsm 0.1\n",
        "format = 1\n",
        "card = 2\n",
        "saved = 2024-03-05 14:07:09 +08:00\n",
        "5-0  ver        = \"101\"    # 版本 MOT\n",
        "2-2  maxcurr    = 15       # 额定电流 A<30\n",
        "2-3  lmtcurr    = 0.00     # 限制电流 A<25\n",
        "0-3  runparm    = 1500     # 控制参数 R/M\n",
        "48-0 iqkp       = 0.0000   # IQ比例常数 <6\n",
        "4-1  quansu     = 0.00     # 限制圈数 --\n",
        "4-2  quansu     = 0.00     # VF电压 --\n",
    };
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
    // Grid order: each row after the one before it.
    std::size_t at = 0;
    for (const char* key :
         {"5-0 ", "1-0 ", "2-0 ", "0-0 ", "0-3 ", "48-0", "48-3", "49-1", "48-2"}) {
        // The newline before the key ties the match to a line start, and searching from the last
        // hit makes a key that stands too early count as not found.
        const std::size_t next = text.find(std::string("\n") + key, at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next + 1;
    }
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

struct Case {
    const char* what;
    // Each is a part of the message, not the whole of it, so a case may give only the beginning of
    // a problem.
    std::string file;
    // Each must stand in the one message, in this order; none: the file loads.
    std::vector<std::string> problems;
    std::map<std::string, std::uint16_t> loaded = {};  // some of what a load takes
    // Compared only when the file is expected to load; a refused file's count is not checked.
    std::size_t missing = 0;
    std::uint8_t modeOutside = 0;
};

// Replaces the first line that starts with `key` in a saved file.
std::string With(std::string file, const std::string& key, const std::string& line) {
    // The key is sought after a newline, so the first line can't match. In a saved file that is a
    // comment.
    const std::size_t at = file.find("\n" + key);
    if (at == std::string::npos) return file + line + "\n";
    const std::size_t end = file.find('\n', at + 1);
    // The old line is cut without its newline, which then ends the new one.
    return file.replace(at + 1, end - at - 1, line);
}

std::string Without(std::string file, const std::string& key) {
    const std::size_t at = file.find("\n" + key);
    if (at == std::string::npos) return file;
    // The count takes in the line's own newline, so no blank line stays behind and later lines
    // move up by one.
    return file.erase(at + 1, file.find('\n', at + 1) - at);
}

TEST(SetFile, HandEditedFilesLoadOrAreRefusedWithEveryProblemListed) {
    const std::string saved = Saved();
    const std::string header = "card = 1\n";
    std::string reversed;  // the saved lines backwards
    // Each round copies the line before end and moves end back to the newline in front of it. The
    // text ends in a newline, so the first round adds a blank line: a, b becomes blank, b, a.
    for (std::size_t end = saved.size(); end > 0;) {
        const std::size_t start = saved.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        reversed += saved.substr(from, end - from) + "\n";
        end = start == std::string::npos ? 0 : start;
    }
    std::string crlf;
    for (const char c : saved) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // The missing counts are 19 less the loadable parameters the file names: one gives 18, three
    // give 16. The version and card number count on neither side, so the file with 5-0, 1-0 and
    // 2-0 still misses 18. Raw values follow the field's scale: -0.0001 at four decimals is -1,
    // held as 65535. The text with NUL bytes gets its length, 9 + 2 = 11, since a plain literal
    // would end at the first zero.
    const Case cases[] = {
        {"as saved", saved, {}, {{"额定电流", 15}, {"控制参数", 1500}}},
        {"lines in reverse order", reversed, {}, {{"额定电流", 15}, {"IQ时间常数", 3}}},
        {"Windows line ends and a byte-order mark", "\xEF\xBB\xBF" + crlf, {}, {{"额定电压", 24}}},
        {"comments, blank lines, values edited by hand",
         "# my drive\n\n  card = 1   # from the bench\n"
         "2-2 maxcurr=20\n2-1   maxvol =  48   # more\n\t\n3-1 iniangle = +1000\n",
         {},
         {{"额定电流", 20}, {"额定电压", 48}, {"初始角度", 1000}},
         16},
        {"finer digits refused, as a typed value is",
         header + "2-3 lmtcurr = 1.26\n3-1 iniangle = 1e3\n",
         {"第 2 行：限制电流的值 1.26：最多 1 位小数（0.0 到 25.5）",
          "第 3 行：初始角度的值“1e3”不是数字"}},
        {"zeros beyond the field's decimals change nothing",
         header + "2-3 lmtcurr = 1.30\n",
         {},
         {{"限制电流", 13}},
         18},
        {"a control mode the cards do not have",
         header + "0-2 runmode = 9\n",
         {"第 2 行：没有控制模式 9（只有 0 到 6）"}},
        {"negative words",
         header + "48-0 iqkp = -0.0001\n3-1 iniangle = -5\n",
         {},
         {{"IQ比例常数", 65535}, {"初始角度", 65531}},
         17},
        {"version and card number are never loaded",
         header + "5-0 ver = \"999\"\n1-0 motindex = 3\n2-0 motpolar = 4\n",
         {},
         {{"电机极对", 4}},
         18},
        {"the control parameter under the file's control mode",
         header + "0-2 runmode = 2\n0-3 runparm = 15.00\n",
         {},
         {{"控制模式", 2}, {"控制参数", 1500}},
         17},
        {"the control parameter under the grid's mode when the file has none",
         header + "0-3 runparm = 1.5\n",
         {},
         {{"控制参数", 15}},
         18,
         1},
        {"unknown key, wrong name, junk, duplicate",
         header + "7-0 foo = 1\n2-2 maxvol = 15\nhello world\n2-1 maxvol = 24\n2-1 maxvol = 25\n",
         {"第 2 行：没有参数 7-0（foo）", "第 3 行：2-2 是 maxcurr（额定电流），不是 maxvol",
          "第 4 行：无法识别：“hello world”", "第 6 行：2-1 maxvol 重复（第 5 行已有）"}},
        {"values that are no number or do not fit",
         header + "2-2 maxcurr = abc\n2-1 maxvol = 300\n2-3 lmtcurr = 1,5\n0-0 poweronrun = 16\n"
                  "3-1 iniangle =\n48-0 iqkp = 3.2768\n",
         {"第 2 行：额定电流的值“abc”不是数字", "第 3 行：额定电压的值 300 超出范围（0 到 255）",
          "第 4 行：限制电流的值“1,5”不是数字", "第 5 行：上电运行的值 16 超出范围（0 到 15）",
          "第 6 行：初始角度没有值",
          "第 7 行：IQ比例常数的值 3.2768 超出范围（-3.2768 到 3.2767）"}},
        {"the control parameter out of the range of the file's mode",
         header + "0-2 runmode = 2\n0-3 runparm = 1500\n",
         {"第 3 行：控制参数的值 1500 超出范围（-327.68 到 327.67 A，控制模式 2）"}},
        {"the control parameter out of the range of the grid's mode",
         header + "0-3 runparm = 400\n",
         {"控制参数的值 400 超出范围（-327.68 到 327.67 A，控制模式 2）"},
         {},
         0,
         2},
        {"header: card out of range, unknown item, later format, card twice",
         "card = 5\ncolour = red\nformat = 2\ncard = 1\n2-2 maxcurr = 15\n",
         {"第 1 行：卡号“5”不是 1 到 4", "第 2 行：未知的项“colour”",
          "第 3 行：文件格式“2”不受支持（本程序读格式 1）", "第 4 行：“card”重复（第 1 行已有）"}},
        {"a quote left open, and text after one",
         header + "5-0 ver = \"101\n5-0 ver = \"1\" 2\n",
         {"第 2 行：引号没有闭合"}},
        {"no card", Without(saved, "card"), {"文件中没有卡号（card = 1 到 4）"}},
        {"empty", "", {"文件中没有卡号（card = 1 到 4）", "文件中没有参数"}},
        {"only comments", "# nothing\n\n", {"文件中没有卡号", "文件中没有参数"}},
        {"NUL bytes", std::string("card = 1\n\0\0", 11), {"文件含有零字节，不是文本文件"}},
        {"too big",
         std::string(kSetFileMaxBytes + 1, '#'),
         {"文件太大（1048577 字节，上限 1048576 字节）"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SetFileCheck check = Check(c.file, c.modeOutside);
        const std::string message = ProblemsOf(check);
        if (c.problems.empty()) {
            EXPECT_TRUE(check.ok()) << message;
        } else {
            EXPECT_FALSE(check.ok());
            std::size_t at = 0;
            for (const std::string& p : c.problems) {
                const std::size_t found = message.find(p, at);
                EXPECT_NE(found, std::string::npos) << "want: " << p << "\nin:\n" << message;
                // Moving past the match enforces the order. After a miss the position stays, so
                // the remaining problems are still looked for.
                if (found != std::string::npos) at = found + p.size();
            }
        }
        const auto loaded = Loaded(check);
        for (const auto& [caption, raw] : c.loaded) {
            // Stops here if the caption is absent, since at() below would throw.
            ASSERT_TRUE(loaded.count(caption)) << caption;
            EXPECT_EQ(loaded.at(caption), raw) << caption;
        }
        if (c.problems.empty()) {
            EXPECT_EQ(check.missing.size(), c.missing);
        }
        for (const SetFileValue& v : check.values) {
            EXPECT_TRUE(LoadedFromSetFile(*v.record)) << v.record->caption << " is never loaded";
        }
    }
}

// A file saved on a Chinese Windows editor in the local code page.
TEST(SetFile, AGbkFileReadsLikeItsUtf8Original) {
    const std::string utf8 = With(Saved(), "2-2", "2-2 maxcurr = 20 # 额定电流，改过");
    const std::string gbk = Utf8ToGbk(utf8);
    // Were the two texts equal, the comparison below would prove nothing about the code page.
    ASSERT_NE(gbk, utf8) << "the comments are Chinese";
    const SetFileCheck a = Check(utf8);
    const SetFileCheck b = Check(gbk);
    ASSERT_TRUE(b.ok()) << ProblemsOf(b);
    EXPECT_EQ(Loaded(a), Loaded(b));
    // Two empty results would also be equal, so one edited value is checked by number.
    EXPECT_EQ(Loaded(b).at("额定电流"), 20);
    EXPECT_EQ(ReadSetFile(gbk).header.program, "qnpmsm 0.1");
}

TEST(SetFile, MissingParametersAreNamedInRowOrderAndTheCardNumberIsNotAmongThem) {
    // Keys match at line starts only, so removing 2-2 leaves 48-2 in place for the second call.
    std::string file = Without(Without(Saved(), "2-2"), "48-2");
    // The card number and the version are taken out as well, yet the file must still load and
    // neither may be listed as missing.
    file = Without(Without(file, "1-0"), "5-0");
    const SetFileCheck c = Check(file);
    ASSERT_TRUE(c.ok()) << ProblemsOf(c);
    ASSERT_EQ(c.missing.size(), 2u);
    EXPECT_EQ(c.missing[0]->name, "maxcurr");
    EXPECT_EQ(c.missing[1]->name, "sptim");
    EXPECT_EQ(c.fileCard, kCard);
}

TEST(SetFile, TheMessageListsEveryProblemUpToItsLimit) {
    std::string file = "card = 1\n2-2 maxcurr = 15\n";
    for (int i = 0; i < 40; ++i) file += "junk " + std::to_string(i) + "\n";
    const SetFileCheck c = Check(file);
    ASSERT_EQ(c.problems.size(), 40u);
    const std::string text = SetFileProblemsText(c.problems, 30);
    EXPECT_EQ(text.rfind("第 3 行：无法识别：“junk 0”", 0), 0u) << text;
    EXPECT_NE(text.find("第 32 行"), std::string::npos);
    EXPECT_EQ(text.find("第 33 行"), std::string::npos);
    EXPECT_NE(text.find("……另有 10 处"), std::string::npos);
}

// A reader stops one byte past the limit: the message gives the file's own
// size, and the limit.
TEST(SetFile, ATooBigFileIsNamedWithItsOwnSize) {
    // The text is one byte over the limit, as a reader that stops there would pass it; the second
    // argument is the file's full size, which the message must give instead of 1048577.
    const SetFile file = ReadSetFile(std::string(kSetFileMaxBytes + 1, '#'), 1590287);
    // Size is the only problem reported, though the text also has no card and no parameters.
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.problems[0].text, "文件太大（1590287 字节，上限 1048576 字节），不是参数文件");
}
