/*
 * Compares the digest with fixed values and with the sha1sum program, over input fed whole, in
 * pieces and through a copied object. It then checks what an object still accepts once its digest
 * has been taken.
 */
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/SHA1.h"
#include "tests/support/Fixtures.h"

namespace {

std::string sha1sum(const std::string& bytes) {
    // The bytes go in on standard input; the first 40 characters of the output are the digest in
    // hex, and the file name column after them is cut off.
    auto r = MvTest::run({"sha1sum"}, bytes);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, 40);
}

TEST(SHA1, KnownDigests) {
    MvLib::SHA1 empty;
    EXPECT_EQ(empty.hexDigest(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    const std::string abc = "abc";
    MvLib::SHA1 once;
    once.processBytes(abc.begin(), abc.end());
    EXPECT_EQ(once.hexDigest(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    MvLib::SHA1 pieces;
    pieces.processBytes(abc.begin(), abc.begin() + 1).processBytes(abc.begin() + 1, abc.end());
    EXPECT_EQ(pieces.digest(), once.digest());
    // The digest is held as 32-bit words, the first being the first eight hex digits.
    EXPECT_EQ(once.digest()[0], 0xa9993e36u);
}

TEST(SHA1, EqualsSha1sumForEveryLengthClass) {
    std::mt19937 rng(99);
    // Padding takes at least 9 bytes and blocks have 64: 55 bytes just fill one block (55 + 9), 56
    // need a second, and 119 and 120 repeat that one block later.
    for (std::size_t n : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 1u << 20}) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        MvLib::SHA1 whole;
        whole.processBytes(bytes.data(), bytes.size());
        const std::string expected = sha1sum(bytes);
        EXPECT_EQ(whole.hexDigest(), expected) << n;
        // Fed in pieces of varying size.
        MvLib::SHA1 fed;
        std::size_t pos = 0;
        while (pos < n) {
            // Steps run from 0 to 129, so empty pieces and pieces longer than two blocks both
            // occur.
            const std::size_t step = std::min<std::size_t>(n - pos, rng() % 130);
            fed.processBytes(bytes.begin() + static_cast<long>(pos),
                             bytes.begin() + static_cast<long>(pos + step));
            pos += step;
        }
        EXPECT_EQ(fed.hexDigest(), expected) << n;
        // A copy carries the whole state.
        MvLib::SHA1 half;
        half.processBytes(bytes.data(), n / 2);
        MvLib::SHA1 copy = half;
        copy.processBytes(bytes.data() + n / 2, n - n / 2);
        EXPECT_EQ(copy.hexDigest(), expected) << n;
    }
}

TEST(SHA1, IllegalStateAndCorruption) {
    MvLib::SHA1 s;
    const std::string x = "x";
    s.processBytes(x.begin(), x.end());
    const std::string d = s.hexDigest();
    EXPECT_EQ(s.hexDigest(), d);
    EXPECT_NO_THROW(s.processBytes(x.begin(), x.begin()));  // empty range: nothing happens
    try {
        // Taking the digest has closed the object. Adding bytes now throws and also spoils it, so
        // the digest taken before can no longer be read until reset().
        s.processBytes(x.begin(), x.end());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "illegal state");
    }
    try {
        s.hexDigest();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "corrupted sha1");
    }
    EXPECT_THROW(s.digest(), std::runtime_error);
    s.reset();
    EXPECT_EQ(s.hexDigest(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
