/*
 * Holds the fixed table of variables and builds from it, for each card, a set of records with two
 * ways to find them: by place in a frame and by place in the grid. Registration creates a record
 * and files pointers to it in two ordered key lists and, where the address fits, in a flat array.
 * Lookups then hand out those same pointers, so a value written through one lookup is seen through
 * the others. Registration has to come first, since a lookup for anything not registered gives
 * nullptr.
 */
#include "catalogue/catalogue.h"

#include <stdexcept>

#include "catalogue/ui_text.h"

namespace qn {

// Built once, on the first call, and shared by later callers. Row order matters: it becomes the
// order of both indexes and so of every walk over a card. Names are no key, as runmode stands at
// 0-2 and again at 10-0; address and grid place tell rows apart.
const std::vector<CatalogueRow>& StandardCatalogue() {
    // name, group, subindex, offset, datatype, caption, value, unit, scale, row, kind
    static const std::vector<CatalogueRow> rows = {
        {"ver", 5, 0, 0, dtText, QN_TEXT_NOOP("qn::Catalogue", "版本"), "101", "MOT", 1, 1,
         kParameter},
        {"motindex", 1, 0, 0, dtByte, QN_TEXT_NOOP("qn::Catalogue", "卡编号"), "1", "--", 1, 2,
         kParameter},
        {"motpolar", 2, 0, 0, dtByte, QN_TEXT_NOOP("qn::Catalogue", "电机极对"), "3", "--", 1, 3,
         kParameter},
        {"maxvol", 2, 1, 1, dtByte, QN_TEXT_NOOP("qn::Catalogue", "额定电压"), "24", "V<120", 1, 4,
         kParameter},
        {"maxcurr", 2, 2, 2, dtByte, QN_TEXT_NOOP("qn::Catalogue", "额定电流"), "15", "A<30", 1, 5,
         kParameter},
        {"lmtcurr", 2, 3, 3, dtByte, QN_TEXT_NOOP("qn::Catalogue", "限制电流"), "0", "A<25", 10, 6,
         kParameter},
        {"rdcpolar", 3, 0, 0, dtByte, QN_TEXT_NOOP("qn::Catalogue", "旋变极对"), "3", "--", 1, 7,
         kParameter},
        {"iniangle", 3, 1, 1, dtWord, QN_TEXT_NOOP("qn::Catalogue", "初始角度"), "3120", "RAD", 1,
         8, kParameter},
        {"poweronrun", 0, 0, 0, dtHighNibble, QN_TEXT_NOOP("qn::Catalogue", "上电运行"), "1", "--",
         1, 9, kParameter},
        {"progcontrl", 0, 1, 0, dtLowNibble, QN_TEXT_NOOP("qn::Catalogue", "电脑可控"), "1", "--",
         1, 10, kParameter},
        {"runmode", 0, 2, 1, dtByte, QN_TEXT_NOOP("qn::Catalogue", "控制模式"), "0", "--", 1, 11,
         kParameter},
        {"runparm", 0, 3, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "控制参数"), "1500", "R/M", 1,
         12, kParameter},
        {"outvol", 4, 0, 0, dtByte, QN_TEXT_NOOP("qn::Catalogue", "输出电压"), "0", "--", 1, 13,
         kParameter},
        {"quansu", 4, 1, 1, dtWord, QN_TEXT_NOOP("qn::Catalogue", "限制圈数"), "0", "--", 10, 14,
         kParameter},
        {"quansu", 4, 2, 3, dtByte, QN_TEXT_NOOP("qn::Catalogue", "VF电压"), "0", "--", 10, 15,
         kParameter},
        {"iqkp", 48, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "IQ比例常数"), "0", "<6", 10000,
         16, kParameter},
        {"iqki", 48, 1, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "IQ积分常数"), "0", "<6", 10000,
         17, kParameter},
        {"iqtim", 48, 3, 5, dtByte, QN_TEXT_NOOP("qn::Catalogue", "IQ时间常数"), "3", "3-30", 1, 18,
         kParameter},
        {"spkp", 49, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "速度比例常数"), "0", "<6", 10000,
         19, kParameter},
        {"spki", 49, 1, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "速度积分常数"), "0", "<6", 10000,
         20, kParameter},
        {"sptim", 48, 2, 4, dtByte, QN_TEXT_NOOP("qn::Catalogue", "速度时间常数"), "8", "8-30", 1,
         21, kParameter},
        {"motstu", 6, 0, 0, dtText, QN_TEXT_NOOP("qn::Catalogue", "系统状态"), "RUN", "ING", 1, 1,
         kLive},
        {"errcode", 10, 1, 1, dtByte, QN_TEXT_NOOP("qn::Catalogue", "故障码"), "0", "--", 1, 2,
         kLive},
        {"runmode", 10, 0, 0, dtByte, QN_TEXT_NOOP("qn::Catalogue", "控制模式"), "0", "--", 1, 3,
         kLive},
        {"stu", 16, 2, 4, dtByte, QN_TEXT_NOOP("qn::Catalogue", "电机状态"), "0", "--", 1, 4,
         kLive},
        {"speed", 16, 1, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "转速"), "0", "R/M", 1, 5, kLive},
        {"vzovol", 10, 4, 4, dtWord, QN_TEXT_NOOP("qn::Catalogue", "内核温度"), "0", "C", 10, 6,
         kLive},
        {"busvol", 11, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "母线电压"), "0", "V", 100, 7,
         kLive},
        {"buscurr", 11, 1, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "母线电流"), "0", "A", 100, 8,
         kLive},
        {"ucurr", 11, 2, 4, dtWord, QN_TEXT_NOOP("qn::Catalogue", "U相电流"), "0", "A", 100, 9,
         kLive},
        {"vcurr", 12, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "V相电流"), "0", "A", 100, 10,
         kLive},
        {"xiangvl", 12, 1, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "相电压"), "0", "V", 100, 11,
         kLive},
        {"vcurr", 13, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "旋变电角"), "0", "HEX", 1, 12,
         kLive},
        {"wcurr", 13, 1, 2, dtByte, QN_TEXT_NOOP("qn::Catalogue", "旋变DOSLOT"), "0", "--", 1, 13,
         kLive},
        {"vd", 14, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "Vd电压"), "0", "V", 100, 14, kLive},
        {"vq", 14, 1, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "Vq电压"), "0", "V", 100, 15, kLive},
        {"vs", 14, 2, 4, dtWord, QN_TEXT_NOOP("qn::Catalogue", "扭矩设定"), "0", "NM", 10, 16,
         kLive},
        {"idcur", 15, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "Id电流"), "0", "A", 100, 17,
         kLive},
        {"iqcur", 15, 1, 2, dtWord, QN_TEXT_NOOP("qn::Catalogue", "Iq电流"), "0", "A", 100, 18,
         kLive},
        {"idset", 15, 2, 4, dtWord, QN_TEXT_NOOP("qn::Catalogue", "当前圈数"), "0", "RND", 10, 19,
         kLive},
        {"iqset", 16, 0, 0, dtWord, QN_TEXT_NOOP("qn::Catalogue", "Iq设置电流"), "0", "A", 100, 20,
         kLive},
        {"buszovol", 10, 2, 2, dtByte, QN_TEXT_NOOP("qn::Catalogue", "外部电压"), "0", "V", 10, 21,
         kLive},
        {"buszovol", 10, 3, 3, dtByte, QN_TEXT_NOOP("qn::Catalogue", "外部电流"), "0", "mA", 10, 22,
         kLive},
    };
    return rows;
}

// The return may move the catalogue but cannot copy it: a copy's indexes would point into the
// source's records. Moving a deque keeps its elements where they are, so the stored pointers stay
// good.
Catalogue Catalogue::Standard() {
    Catalogue c;
    c.RegisterAll(StandardCatalogue());
    return c;
}

// The dash keeps pairs apart: group 1, subindex 11 gives "1-11", while group 11, subindex 1 gives
// "11-1".
std::string Catalogue::AddressKey(int group, int subindex) {
    return std::to_string(group) + "-" + std::to_string(subindex);
}

// Same form as an address key, so the text alone does not tell which index it belongs to; each key
// must be looked up in its own list.
std::string Catalogue::RowKey(int row, int kind) {
    return std::to_string(row) + "-" + std::to_string(kind);
}

void Catalogue::RegisterVariable(std::string_view name, int group, int subindex, int offset,
                                 int datatype, std::string_view caption, std::string_view value,
                                 std::string_view unit, int scale, int row, int kind) {
    // Every card gets its own record, so a value set for one card leaves the others alone.
    for (auto& card : cards_) {
        TQNvarobj& r = card.records.emplace_back();
        r.setName(name);
        r.group = group;
        r.subindex = subindex;
        r.setCaption(caption);
        r.setValue(value);
        r.setUnit(unit);
        r.datatype = datatype;
        r.offset = offset;
        r.kind = kind;
        r.row = row;
        r.scale = scale;
        // The lists take every registration, even a repeated key or an address too large for the
        // table. The stored pointer relies on the record never moving: records may be appended,
        // but removing one would leave its entries dangling.
        card.address.emplace_back(AddressKey(group, subindex), &r);
        card.rows.emplace_back(RowKey(row, kind), &r);
        // An ordered list finds the first of equal keys; so does the table.
        if (group >= 0 && group < kGroupSlots && subindex >= 0 && subindex < kSubSlots) {
            // Six slots per group: group 11, subindex 1 lands in slot 11 * 6 + 1 = 67, and the
            // last slot is 255 * 6 + 5 = 1535.
            TQNvarobj*& slot = card.byAddress[group * kSubSlots + subindex];
            if (!slot) slot = &r;
        }
    }
}

// Appends without clearing: registering the same rows twice doubles the walks, while lookups still
// find the first set.
void Catalogue::RegisterAll(const std::vector<CatalogueRow>& rows) {
    for (const auto& r : rows)
        RegisterVariable(r.name, r.group, r.subindex, r.offset, r.datatype, r.caption, r.value,
                         r.unit, r.scale, r.row, r.kind);
}

namespace {
// Compares the key as exact text from the front, so "01-0" does not find "1-0".
TQNvarobj* FindKey(const IndexList& list, std::string_view key) {
    for (const auto& [k, rec] : list)
        if (k == key) return rec;
    return nullptr;
}
}  // namespace

// Addresses within the table cost one array read, and an empty slot is already the nullptr for an
// absent record. Both bounds are needed: subindex 6 of group 0 would otherwise read the slot of
// group 1, subindex 0.
TQNvarobj* Catalogue::ByAddress(int card, int group, int subindex) {
    if (!ValidCard(card)) return nullptr;
    Card& c = cards_[card - 1];
    if (group >= 0 && group < kGroupSlots && subindex >= 0 && subindex < kSubSlots)
        return c.byAddress[group * kSubSlots + subindex];
    // Addresses outside the table, negative ones included, exist only in the ordered list.
    return FindKey(c.address, AddressKey(group, subindex));
}

// Casting const away is sound because the other overload changes nothing, and the result is const
// again for the caller.
const TQNvarobj* Catalogue::ByAddress(int card, int group, int subindex) const {
    return const_cast<Catalogue*>(this)->ByAddress(card, group, subindex);
}

// Has no flat table behind it: each call builds a key and scans the card's list.
TQNvarobj* Catalogue::ByRow(int card, int row, int kind) {
    if (!ValidCard(card)) return nullptr;
    return FindKey(cards_[card - 1].rows, RowKey(row, kind));
}

const TQNvarobj* Catalogue::ByRow(int card, int row, int kind) const {
    return const_cast<Catalogue*>(this)->ByRow(card, row, kind);
}

// Scans the list even for addresses the table holds, since the key arrives as text and is not
// parsed.
TQNvarobj* Catalogue::ByAddressKey(int card, std::string_view key) {
    if (!ValidCard(card)) return nullptr;
    return FindKey(cards_[card - 1].address, key);
}

TQNvarobj* Catalogue::ByRowKey(int card, std::string_view key) {
    if (!ValidCard(card)) return nullptr;
    return FindKey(cards_[card - 1].rows, key);
}

// The stored caption is itself the text looked up, under the same context the table's captions are
// marked with; the two contexts must stay equal.
std::string ShownCaption(const TQNvarobj& r) {
    return UiText("qn::Catalogue", r.caption.c_str());
}

}  // namespace qn
