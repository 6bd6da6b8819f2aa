/*
 * Checks the look-ups by name, by number and with letter case ignored, against a schema and a
 * bitmap built into the test program, and the queries that must answer null.
 */
#include "resources/ResourceTable.h"

#include <gtest/gtest.h>

#include "tests/support/Fixtures.h"

namespace {

TEST(ResourceTable, FindsByTypeAndNameOrIdWithTheFileBytes) {
    auto* s = MvRes::find("SCHEMA", "probe.xsd");
    ASSERT_NE(s, nullptr);
    auto want = MvTest::readFile(std::string(MV_TEST_DATA) + "/schema/probe.xsd");
    EXPECT_EQ(std::vector<unsigned char>(s->data, s->data + s->size), want);
    // This entry can be found by name alone.
    EXPECT_EQ(s->id, -1);

    auto* b = MvRes::find("BITMAP", 101);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "knob.bin");
    ASSERT_EQ(b->size, 4u);
    EXPECT_EQ(b->data[3], 0xff);
    // Both look-ups must lead to the same entry, so the pointers are compared.
    EXPECT_EQ(MvRes::find("BITMAP", "knob.bin"), b);
}

TEST(ResourceTable, NamesMayDifferInCase) {
    auto* s = MvRes::find("SCHEMA", "probe.xsd");
    EXPECT_EQ(MvRes::findAnyCase("SCHEMA", "PROBE.XSD"), s);
    EXPECT_EQ(MvRes::findAnyCase("SCHEMA", "Probe.xsd"), s);
    EXPECT_EQ(MvRes::findAnyCase("schema", "probe.xsd"), nullptr);  // the type is exact
    // A name that is merely the start of another does not match.
    EXPECT_EQ(MvRes::findAnyCase("SCHEMA", "probe.xs"), nullptr);
}

TEST(ResourceTable, MissingEntriesAnswerNull) {
    EXPECT_EQ(MvRes::find("SCHEMA", "absent.xsd"), nullptr);
    EXPECT_EQ(MvRes::find("schema", "probe.xsd"), nullptr);  // types compare exactly
    EXPECT_EQ(MvRes::find("BITMAP", 102), nullptr);
    // The -1 of unnumbered entries is no id to search for.
    EXPECT_EQ(MvRes::find("BITMAP", -1), nullptr);
}

}  // namespace
