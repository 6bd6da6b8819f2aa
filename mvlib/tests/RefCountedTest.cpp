/*
 * Follows the count of an object that carries its own reference count through copy, move,
 * self-assignment and reassignment. Item's destructor adds to a counter outside the object, so a
 * deletion can still be seen once the object is gone. A last test does the same for a change
 * counter that is copied.
 */
#include "mvlib/RefCounted.h"

#include <gtest/gtest.h>

namespace {

struct Item : MvLib::RefCounted {
    explicit Item(int* deaths) : deaths(deaths) {}
    ~Item() override { ++*deaths; }
    int* deaths;
};

TEST(SharedRef, LastReleaseDeletesAndSelfAssignmentIsSafe) {
    int deaths = 0;
    {
        auto a = MvLib::makeRef<Item>(&deaths);
        EXPECT_EQ(a->refCount(), 1);
        MvLib::SharedRef<Item> b = a;
        EXPECT_EQ(a->refCount(), 2);
        MvLib::SharedRef<Item>& alias = b;
        b = alias;  // self-assignment
        EXPECT_EQ(a->refCount(), 2);
        MvLib::SharedRef<Item> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refCount(), 2);
        c = nullptr;
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(SharedRef, ReassignmentTakesTheNewBeforeReleasingTheOld) {
    int deaths = 0;
    auto a = MvLib::makeRef<Item>(&deaths);
    // Building a second reference from the raw pointer works because the count lives in the
    // object: both share it.
    MvLib::SharedRef<Item> b(a.get());
    a = MvLib::SharedRef<Item>();  // b still holds it
    EXPECT_EQ(deaths, 0);
    // b is the only holder here, so releasing first would delete the item and leave b pointing at
    // freed memory.
    b = b.get();  // pointer to itself: count never touches 0
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(b->refCount(), 1);
}

TEST(ModCounted, CopyTakesTheCount) {
    MvLib::ModCounted m;
    EXPECT_FALSE(m.isModified());
    m.touch();
    m.touch();
    MvLib::ModCounted copy = m;
    EXPECT_EQ(copy.modCount(), 2);
    m.clearModified();
    EXPECT_FALSE(m.isModified());
    EXPECT_TRUE(copy.isModified());
}

}  // namespace
