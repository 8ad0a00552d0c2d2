#pragma once
// The four cards' records and their two indexes each. The one place that
// holds them: there are no other copies and no globals.

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/varobj.h"

namespace qn {

inline constexpr int kCardCount = 4;

// An ordered list of (key, record) pairs in registration order, as the
// indexes are specified; the records are owned by the Catalogue.
using IndexList = std::vector<std::pair<std::string, TQNvarobj*>>;

// One row of the fixed table, in the argument order of RegisterVariable.
struct CatalogueRow {
    const char* name;
    int group;
    int subindex;
    int offset;
    int datatype;
    const char* caption;
    const char* value;
    const char* unit;
    int scale;
    int row;
    int kind;
};

// The 43 rows, in registration order.
const std::vector<CatalogueRow>& StandardCatalogue();

// Groups as they travel in frames.
inline constexpr std::array<int, 8> kParameterGroups = {0, 1, 2, 3, 4, 5, 48, 49};
inline constexpr std::array<int, 8> kLiveGroups = {6, 10, 11, 12, 13, 14, 15, 16};

// The version (group 5) is only ever read: a write of group 5 carries code
// 0x45, the set-point command's, and the card would take the text's bytes
// as a control mode and a set-point.
inline constexpr int kVersionGroup = 5;

// The record's caption as the window shows it, in the window's language;
// files keep `caption` as it is.
std::string ShownCaption(const TQNvarobj& r);

// Whether the program ever writes the record to a card. The card number
// (group 1) keeps its write: renumbering a card is intended.
inline bool Writable(const TQNvarobj& r) {
    return r.kind == kParameter && r.group != kVersionGroup;
}

class Catalogue {
  public:
    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // A catalogue with the standard 43 rows registered for every card.
    static Catalogue Standard();
    Catalogue(Catalogue&&) = default;

    // Makes one record per card and appends it to both indexes of that card.
    void RegisterVariable(std::string_view name, int group, int subindex, int offset, int datatype,
                          std::string_view caption, std::string_view value, std::string_view unit,
                          int scale, int row, int kind);
    void RegisterAll(const std::vector<CatalogueRow>& rows);

    static bool ValidCard(int card) { return card >= 1 && card <= kCardCount; }

    // Lookup by place in a frame (<group>-<subindex>); nullptr when absent.
    TQNvarobj* ByAddress(int card, int group, int subindex);
    const TQNvarobj* ByAddress(int card, int group, int subindex) const;
    // Lookup by grid place (<row>-<kind>); nullptr when absent.
    TQNvarobj* ByRow(int card, int row, int kind);
    const TQNvarobj* ByRow(int card, int row, int kind) const;
    // Lookup by index key text, first match as an ordered list finds it.
    TQNvarobj* ByAddressKey(int card, std::string_view key);
    TQNvarobj* ByRowKey(int card, std::string_view key);

    // The walk over all of a card's records, in registration order.
    const IndexList& AddressIndex(int card) const { return cards_.at(card - 1).address; }
    const IndexList& RowIndex(int card) const { return cards_.at(card - 1).rows; }

    static std::string AddressKey(int group, int subindex);
    static std::string RowKey(int row, int kind);

  private:
    // Frames carry the group in one byte and subindices 0 to 5: a flat table
    // keeps the decoder's lookups free of string work.
    static constexpr int kGroupSlots = 256;
    static constexpr int kSubSlots = 6;

    struct Card {
        std::deque<TQNvarobj> records;  // deque: stable addresses
        IndexList address;
        IndexList rows;
        std::array<TQNvarobj*, kGroupSlots * kSubSlots> byAddress{};
    };
    std::array<Card, kCardCount> cards_;
};

}  // namespace qn
