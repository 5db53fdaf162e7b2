/*
 * Checks how a front key and the active latch together pick a command code, and whether that
 * choice lets the latch go. One test compares chosen pairs with a table; the other walks every key
 * under every latch and collects the codes, to show which ones can be produced at all.
 */
#include <gtest/gtest.h>

#include <set>

#include "protocol/PanelCommand.h"

namespace linamp {
namespace {

using K = FrontKey;
using L = ModifierLatch;

struct CodeCase {
    K key;
    L latch;
    int code;
    bool releases;
};

TEST(ChooseKeyCommand, ModifiedKeysFollowTheLatch) {
    // A latch that has no special meaning for a key leaves its plain code: CMinus gives 7 under
    // Display just as under None. Only codes 18, 19 and 21 release the latch. The Power and Cat
    // pairs keep it, so CPlus can send 25 again and again.
    const CodeCase cases[] = {
        {K::Input, L::None, 1, false},       {K::Input, L::Display, 19, true},
        {K::Input, L::Operate, 1, false},    {K::Input, L::Power, 1, false},
        {K::CPlus, L::None, 8, false},       {K::CPlus, L::Display, 21, true},
        {K::CPlus, L::Power, 25, false},     {K::CPlus, L::Cat, 27, false},
        {K::CMinus, L::None, 7, false},      {K::CMinus, L::Display, 7, false},
        {K::CMinus, L::Power, 24, false},    {K::CMinus, L::Cat, 26, false},
        {K::LMinus, L::Power, 28, false},    {K::LMinus, L::Cat, 30, false},
        {K::LMinus, L::Display, 5, false},   {K::LPlus, L::None, 6, false},
        {K::LPlus, L::Power, 29, false},     {K::LPlus, L::Cat, 31, false},
        {K::LPlus, L::Display, 6, false},    {K::Tune, L::None, 9, false},
        {K::Tune, L::Operate, 18, true},     {K::Tune, L::Display, 9, false},
        {K::BandPlus, L::Power, 3, false},   {K::BandMinus, L::Cat, 2, false},
        {K::Display, L::Display, 12, false}, {K::Power, L::Power, 11, false},
        {K::Operate, L::Operate, 13, false}, {K::Cat, L::Cat, 14, false},
        {K::Off, L::Power, 10, false},       {K::Set, L::None, 17, false},
        {K::LeftArrow, L::Cat, 15, false},   {K::RightArrow, L::None, 16, false},
        {K::Ant, L::Display, 4, false},
    };
    for (const auto& c : cases) {
        const auto got = ChooseKeyCommand(c.key, c.latch);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->code, c.code) << int(c.key) << "/" << int(c.latch);
        EXPECT_EQ(got->releasesLatch, c.releases) << int(c.key) << "/" << int(c.latch);
    }
}

TEST(ChooseKeyCommand, OnSendsNoFrameAndUnusedCodesNeverAppear) {
    std::set<int> codes;
    // The cast relies on the keys being numbered from 0 without gaps.
    for (int k = 0; k < kFrontKeyCount; ++k) {
        for (L latch : {L::None, L::Display, L::Power, L::Cat, L::Operate}) {
            const auto got = ChooseKeyCommand(static_cast<K>(k), latch);
            // On yields an empty optional, so the loop must move on before got->code is read.
            if (static_cast<K>(k) == K::On) {
                EXPECT_FALSE(got.has_value());
                continue;
            }
            codes.insert(got->code);
        }
    }
    for (int unused : {0, 20, 22, 23, 32}) EXPECT_EQ(codes.count(unused), 0u) << unused;
    // The set drops repeats: 19 + 1 + 8 = 28 distinct codes.
    EXPECT_EQ(codes.size(), 28u);  // 1..19, 21, 24..31
}

}  // namespace
}  // namespace linamp
