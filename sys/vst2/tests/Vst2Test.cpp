/*
 * Checks the four-character codes and the truncating string copy against fixed results.
 */
#include "sys/vst2/Vst2.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Vst2, MagicAndFourCC) {
    EXPECT_EQ(vst2::kEffectMagic, 0x56737450);
    EXPECT_EQ(vst2::fourCC('N', 'v', 'E', 'f'), 0x4e764566);
    // A negative char must fill its own byte and nothing else.
    EXPECT_EQ(vst2::fourCC('\xff', 0, 0, 1), static_cast<int32_t>(0xff000001u));
}

TEST(Vst2, CopyStringTruncatesToTheBuffer) {
    // Eight characters and the terminator.
    char buf[9];
    std::memset(buf, 'x', sizeof buf);
    vst2::copyString(buf, "a very long name", sizeof buf);
    EXPECT_STREQ(buf, "a very l");
    vst2::copyString(buf, nullptr, sizeof buf);
    EXPECT_STREQ(buf, "");
    vst2::copyString(nullptr, "x", 4);  // a host may pass null: no crash
}

}  // namespace
