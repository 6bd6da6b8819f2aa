#include <gtest/gtest.h>
TEST(VstHostPlaceholder, Builds) { SUCCEED(); }
