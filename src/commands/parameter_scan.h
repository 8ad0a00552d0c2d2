#pragma once
// Which parameters of a card the operator changed in its grid, and the group
// writes that carry them. Plain C++: the window hands in the value texts,
// by parameter.

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/parameter_texts.h"
#include "link/send_list.h"

namespace qn {

// One record whose value the scan found changed, found again by its place.
struct ParameterChange {
    int group = 0;
    int subindex = 0;
    std::string before;
    std::string after;
};

// A cell that cannot be sent, and why, in the operator's words.
struct Unsendable {
    std::string caption;
    std::string reason;  // "不是数字", "超出范围（0 到 255）"

    friend bool operator==(const Unsendable&, const Unsendable&) = default;
};

// A value that fits its field but lies outside the range its unit column
// states: sent only when the operator says so.
struct OutsideStated {
    std::string caption;
    std::string value;  // as the grid shows it
    std::string range;  // as the unit column states it: "V<120"
};

struct ParameterScan {
    // One write per changed group, keyed by the group number, in the order
    // the groups were first met in the rows.
    SendList frames;
    // What changed, in row order.
    std::vector<ParameterChange> changes;
    // The cells that cannot be sent: no number, or one the card would not
    // show back as typed (ReadTyped). When there is any, `frames` and
    // `changes` are empty.
    std::vector<Unsendable> unsendable;
    // Changed values outside their stated range, in row order.
    std::vector<OutsideStated> outside;
};

// Scans the card's parameters in row order, each with its text in `texts`,
// against what `reported` holds. The scan works on its own copy of the
// card's records, so that the control parameter is read under the control
// mode just taken from the same grid; `reported` is never changed. Records
// that are never written (Writable) are not read.
ParameterScan ScanModifiedParameters(const Catalogue& reported, int card,
                                     const ParameterTexts& texts, char sep);

// The operator's message for unsendable cells, one line per cell.
std::string UnsendableMessage(const std::vector<Unsendable>& cells);

// "额定电压 255 超出建议范围 V<120", one line per value.
std::string OutsideStatedText(const std::vector<OutsideStated>& values);

}  // namespace qn
