// One reading of a typed number wherever it comes from: the motor panel's
// set-point, a cell of the parameter grid (which the command line's `set`
// fills the same way) and a parameter file. The same text gives the same
// raw value in all of them, or is refused by all of them; nothing is
// rounded on the way to a card.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "commands/parameter_scan.h"
#include "commands/setpoint.h"
#include "paramset/set_file.h"

using namespace qn;

namespace {

constexpr int kCard = 1;
constexpr int kRunModeRow = 11;
constexpr int kRunParmRow = 12;

// The grid's value column with the control mode and the control parameter typed.
ParameterTexts GridWith(const Catalogue& cat, const std::string& mode, const std::string& text) {
    ParameterTexts cells;
    for (const TQNvarobj* rec : ParametersByRow(cat, kCard))
        cells[PlaceKey(*rec)] = RawToDisplay(cat, kCard, *rec, '.').text;
    cells[PlaceKey(*cat.ByRow(kCard, kRunModeRow, kParameter))] = mode;
    cells[PlaceKey(*cat.ByRow(kCard, kRunParmRow, kParameter))] = text;
    return cells;
}

// The raw control parameter each path would send; none when refused.
std::optional<std::uint16_t> ByPanel(int mode, const std::string& text) {
    const Setpoint sp = ReadSetpoint(mode, text, '.');
    if (sp.error != SetpointError::kNone) return std::nullopt;
    return sp.value;
}

std::optional<std::uint16_t> ByGrid(int mode, const std::string& text) {
    Catalogue cat = Catalogue::Standard();
    const ParameterScan scan =
        ScanModifiedParameters(cat, kCard, GridWith(cat, std::to_string(mode), text), '.');
    if (!scan.unsendable.empty()) return std::nullopt;
    for (const ParameterChange& c : scan.changes)
        if (c.group == 0 && c.subindex == 3) return static_cast<std::uint16_t>(std::stoul(c.after));
    return static_cast<std::uint16_t>(std::stoul(cat.ByAddress(kCard, 0, 3)->value));
}

std::optional<std::uint16_t> ByFile(int mode, const std::string& text) {
    const Catalogue cat = Catalogue::Standard();
    const std::string file =
        "card = 1\n0-2 runmode = " + std::to_string(mode) + "\n0-3 runparm = " + text + "\n";
    const SetFileCheck check = CheckSetFile(cat, kCard, ReadSetFile(file), 0);
    if (!check.ok()) return std::nullopt;
    for (const SetFileValue& v : check.values)
        if (IsControlParameter(*v.record)) return v.raw;
    return std::nullopt;
}

}  // namespace

TEST(TypedNumbers, TheSameTextGivesTheSameRawValueOrTheSameRefusalEverywhere) {
    struct Case {
        int mode;
        const char* text;
        std::optional<std::uint16_t> raw;  // none: refused everywhere
    };
    const Case cases[] = {
        {0, "1500", 1500},
        {0, "1500.0", 1500},  // zeros beyond the field change nothing
        {0, "+0100", 100},
        {0, "1e3", std::nullopt},     // no exponent
        {0, "327.67", std::nullopt},  // a fraction where whole numbers go
        {0, "32768", std::nullopt},   // would read back as -32768
        {0, "-32768", 0x8000},
        {1, "0.35", std::nullopt},  // tenths only: never rounded to 0.4 or 0.3
        {1, "0.3", 3},
        {1, "327.68", std::nullopt},  // hundredths where tenths go
        {1, "3276.7", 32767},
        {2, "0.005", std::nullopt},
        {2, "-1.5", 0xFF6A},
        {2, "327.67", 32767},
        {2, "327.68", std::nullopt},
        {4, "0.00", 0},
        {4, "12.5", std::nullopt},
        {6, "100", 1000},
        {2, "1,5", std::nullopt},
        {2, "", std::nullopt},
        {2, "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " '" << c.text << "'");
        EXPECT_EQ(ByPanel(c.mode, c.text), c.raw) << "panel";
        EXPECT_EQ(ByGrid(c.mode, c.text), c.raw) << "grid and command line";
        EXPECT_EQ(ByFile(c.mode, c.text), c.raw) << "parameter file";
    }
}

// Only the modes the mode list offers, in the grid, a file and the panel.
TEST(TypedNumbers, TheSameControlModesEverywhere) {
    for (int mode = -1; mode <= 10; ++mode) {
        SCOPED_TRACE(mode);
        const bool known = mode >= 0 && mode <= 6;
        EXPECT_EQ(FindPanelMode(mode) != nullptr, known) << "panel";
        EXPECT_EQ(ByGrid(mode, "0").has_value(), known) << "grid and command line";
        EXPECT_EQ(ByFile(mode, "0").has_value(), known) << "parameter file";
    }
}

// The range the unit column states is advice that asks first; where the
// field ends sooner ("<6" for the PI constants, which end at 3.2767) the
// field's own limit is the one that counts.
TEST(StatedRange, ValuesOutsideTheUnitColumnsRangeAreNamed) {
    struct Case {
        int row;
        const char* text;
        const char* named;  // nullptr: within the stated range
    };
    const Case cases[] = {
        {4, "119", nullptr},
        {4, "120", "额定电压 120 超出建议范围 V<120"},
        {4, "255", "额定电压 255 超出建议范围 V<120"},
        {18, "4", nullptr},
        {18, "30", nullptr},
        {18, "0", "IQ时间常数 0 超出建议范围 3-30"},
        {18, "255", "IQ时间常数 255 超出建议范围 3-30"},
        {21, "7", "速度时间常数 7 超出建议范围 8-30"},
        {6, "25.0", "限制电流 25.00 超出建议范围 A<25"},
        {6, "24.9", nullptr},
        {16, "3.2767", nullptr},  // "<6": the field ends first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " '" << c.text << "'");
        Catalogue cat = Catalogue::Standard();
        ParameterTexts cells = GridWith(cat, "0", "1500");
        cells[PlaceKey(*cat.ByRow(kCard, c.row, kParameter))] = c.text;
        const ParameterScan scan = ScanModifiedParameters(cat, kCard, cells, '.');
        ASSERT_TRUE(scan.unsendable.empty());
        EXPECT_EQ(OutsideStatedText(scan.outside), c.named ? c.named : "");
        EXPECT_FALSE(scan.frames.empty()) << "it can still be sent, when the operator says so";
    }
}
