#pragma once
// A small dictionary standing in for the program's translation, installed
// through the hook the parts without Qt show their texts by.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "catalogue/ui_text.h"

namespace qn::test {

inline std::string Dictionary(const char* context, const char* source) {
    static const std::map<std::pair<std::string, std::string>, std::string> words = {
        {{"qn::FaultLegend", "故障码 %1：%2"}, "Fault code %1: %2"},
        {{"qn::FaultLegend", "U相过流保护"}, "U-phase overcurrent"},
        {{"qn::Catalogue", "转速"}, "Speed"},
        {{"qn::Catalogue", "电机极对"}, "Motor pole pairs"},
        {{"qn::CurveVariables", "卡%1 %2"}, "Card %1 %2"},
        {{"qn::SetFile", "第 %1 行"}, "line %1"},
        {{"qn::SetFile", "%1：%2"}, "%1: %2"},
        {{"qn::SetFile", "引号没有闭合"}, "quote not closed"},
    };
    const auto it = words.find({context, source});
    return it == words.end() ? std::string(source) : it->second;
}

// A test with the dictionary installed, and none after it.
struct Translated : testing::Test {
    void SetUp() override { SetTextTranslator(&Dictionary); }
    void TearDown() override { SetTextTranslator(nullptr); }
};

}  // namespace qn::test
