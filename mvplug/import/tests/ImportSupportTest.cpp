/*
 * Checks three things the instrument importers rely on: finding an existing loop by its bounds,
 * taking bounded views of a record, and converting a cutoff between hertz and its stored value.
 * The cases share no state with each other. The cutoff case also runs the same formulas through
 * numpy and compares float bits, so it needs a Python with numpy.
 */
#include "mvplug/import/ImportSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "mvlib/ByteReader.h"
#include "mvplug/params/FreqParam.h"
#include "tests/support/Fixtures.h"

namespace {

using MvPlug::Loop;
using MvPlug::Filters::FreqParam;

TEST(ImportSupport, FindMatchingLoop) {
    // The order matters. Asking for 100..200 must pass over index 0, whose mode is None, and stop
    // at index 1 although index 2 has the same bounds.
    const std::vector<Loop> loops = {
        Loop(100, 200, Loop::None),   // bounds match but no loop
        Loop(100, 200, Loop::Slice),  // first real match
        Loop("b", 100, 200, Loop::Forward),
        Loop(100, 201, Loop::Forward),
    };
    struct Case {
        std::uint32_t start, end;
        std::ptrdiff_t expect;  // index, or size for none
    };
    // An expected 4 is the list's size, meaning the search returned last.
    const Case cases[] = {{100, 200, 1}, {100, 201, 3}, {101, 200, 4}, {0, 0, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(ZV::findMatchingLoop(loops.begin(), loops.end(), c.start, c.end) - loops.begin(), c.expect)
            << c.start << ".." << c.end;
    const std::vector<Loop> none;
    EXPECT_EQ(ZV::findMatchingLoop(none.begin(), none.end(), 0, 0), none.end());
    // Only the None record matches: not found.
    EXPECT_EQ(ZV::findMatchingLoop(loops.begin(), loops.begin() + 1, 100, 200), loops.begin() + 1);
}

// The record views an importer takes before reading a field of a fixed-size record.
TEST(ImportSupport, BoundedRecordViews) {
    const std::vector<std::uint8_t> bytes(1000, 0x5a);
    for (std::int64_t n : {140, 84, 180, 156, 420, 192}) {
        for (std::int64_t left : {n - 1, n, n + 1}) {
            MvLib::IO::ByteReader r(bytes.data(), bytes.size());
            // Leaves exactly left bytes to read: with n = 140 and left = 139 the offset is 861 of
            // 1000, one byte short of a record.
            r.seek(std::int64_t(bytes.size()) - left);
            const std::int64_t before = r.offset();
            if (left < n) {
                // Both forms of view must refuse the short record, with the same exception text.
                for (bool end : {false, true}) {
                    try {
                        end ? r.viewEnd(n) : r.view(n);
                        ADD_FAILURE() << n << " bytes with " << left << " left";
                    } catch (const std::out_of_range& e) {
                        EXPECT_STREQ(e.what(), "Address out of bounds");
                    }
                }
            } else {
                EXPECT_EQ(r.view(n), bytes.data() + bytes.size() - left);
                EXPECT_EQ(r.viewEnd(n), r.view(n) + n);
                // On an exact fit the record's end is also the reader's end, so the bound must be
                // inclusive.
                if (left == n) {
                    EXPECT_EQ(r.viewEnd(n), r.end());
                }
            }
            EXPECT_EQ(r.offset(), before);  // a view never moves the reader
        }
    }
}

TEST(ImportSupport, CutoffInHertz) {
    FreqParam f;
    f.setHz(5000.0f);
    EXPECT_EQ(f.value, 0.5f);
    EXPECT_EQ(f.hz(), 5000.0f);
    // Set directly because setHz stores no negative value. Squaring drops the sign, so hz() has to
    // put it back: -(0.25 * 20000) = -5000.
    f.value = -0.5f;
    EXPECT_EQ(f.hz(), -5000.0f);

    // numpy float32 renders the same formulas independently, bit for bit.
    const std::vector<float> inputs = {0.0f,   -10.0f, 1000.0f,   20000.0f, 30000.0f, 19999.5f,
                                       440.0f, 1e-3f,  12345.67f, -1e30f,   1e30f,    20.0f};
    std::ostringstream args;
    // Nine significant digits are enough for a float to survive the trip through decimal text
    // unchanged.
    args.precision(9);
    for (float x : inputs) args << x << ' ';
    const auto r = MvTest::python(
        "import numpy as np, sys\n"
        "f = np.float32\n"
        "for t in sys.argv[1].split():\n"
        "    h = f(float(t))\n"
        "    c = f(0.5) * ((abs(h) + f(20000)) - abs(h - f(20000)))\n"
        "    v = np.sqrt(c * f(4.9999999e-05))\n"
        "    back = f(-1 if np.signbit(v) else 1) * (v * v) * f(20000)\n"
        "    print(np.float32(v).view(np.uint32), np.float32(back).view(np.uint32))\n",
        {args.str()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    for (float x : inputs) {
        std::uint32_t vBits = 0, backBits = 0;
        out >> vBits >> backBits;
        f.setHz(x);
        std::uint32_t gotV, gotBack;
        const float back = f.hz();
        // Bits are compared because == would let 0.0 and -0.0 pass as equal.
        std::memcpy(&gotV, &f.value, 4);
        std::memcpy(&gotBack, &back, 4);
        EXPECT_EQ(gotV, vBits) << x;
        EXPECT_EQ(gotBack, backBits) << x;
    }
    f.setHz(20000.0f);
    EXPECT_EQ(f.value, 1.0f);
    // Above the limit: 0.5 * ((30000 + 20000) - 10000) = 20000, the same as the case before.
    f.setHz(30000.0f);
    EXPECT_EQ(f.value, 1.0f);
    f.setHz(-10.0f);
    EXPECT_EQ(f.value, 0.0f);
    f.setHz(1000.0f);
    EXPECT_NEAR(f.value, 0.2236068f, 1e-7f);
    EXPECT_NEAR(f.hz(), 999.99994f, 1e-4f);
}

}  // namespace
