// Pages of handed-over memory leave the process behind the reading, and only
// those whose bytes the page cache keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sys/os/Pages.h"
#include "tests/support/Fixtures.h"

namespace {

const std::size_t kPage = std::size_t(::sysconf(_SC_PAGESIZE));
constexpr std::size_t kPages = 16;

bool present(const std::uint8_t* p) {
    return MvTest::presentPages(p, 1) == 1;
}

std::vector<std::uint8_t> pattern() {
    std::vector<std::uint8_t> b(kPages * kPage);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 7 + i / kPage);
    return b;
}

}  // namespace

// A range that starts and ends inside pages, read to page 9: whole pages 1 to
// 8 go but page 5, which the host wrote. The bytes are as they were, the
// written one included, whichever pages went.
TEST(PagesBehind, FilePagesGoBehindTheReadingAndKeepTheirBytes) {
    MvTest::TempDir dir;
    const auto file = dir / "state";
    const std::vector<std::uint8_t> bytes = pattern();
    MvTest::writeFile(file, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int shared = ::memfd_create("state", MFD_CLOEXEC);
    ASSERT_GE(shared, 0);
    ASSERT_EQ(::write(shared, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    const std::size_t size = bytes.size();
    struct Case {
        const char* what;
        int fd;
        int flags;
        bool goes;
    } cases[] = {
        {"a file mapped privately", fd, MAP_PRIVATE, true},
        {"shared memory", shared, MAP_SHARED, true},
        {"anonymous memory", -1, MAP_PRIVATE | MAP_ANONYMOUS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, c.flags, c.fd, 0);
        ASSERT_NE(m, MAP_FAILED);
        auto* base = static_cast<std::uint8_t*>(m);
        if (c.fd < 0) std::memcpy(base, bytes.data(), size);
        std::vector<std::uint8_t> expected(base, base + size);
        // The host's own change, in a private mapping its alone.
        const bool written = c.flags & MAP_PRIVATE;
        if (written) base[5 * kPage + 3] = expected[5 * kPage + 3] = 0xEE;
        for (std::size_t i = 0; i < size; i += kPage) (void)*static_cast<volatile std::uint8_t*>(base + i);
        for (std::size_t i = 0; i < kPages; ++i) ASSERT_TRUE(present(base + i * kPage)) << "page " << i;

        Sys::Os::PagesBehind behind(base + 100, size - 200);
        EXPECT_EQ(behind.fromFile(), c.goes);
        behind.upTo(base + 9 * kPage + 10);
        for (std::size_t i = 0; i < kPages; ++i) {
            const bool gone = c.goes && i >= 1 && i <= 8 && !(written && i == 5);
            EXPECT_EQ(present(base + i * kPage), !gone) << "page " << i;
        }
        behind.upTo(base + size);
        EXPECT_EQ(present(base + (kPages - 2) * kPage), !c.goes);
        EXPECT_TRUE(present(base + (kPages - 1) * kPage)) << "the last page is not wholly the range's";
        EXPECT_TRUE(std::vector<std::uint8_t>(base, base + size) == expected);
        ::munmap(m, size);
    }
    ::close(shared);
    ::close(fd);
}
