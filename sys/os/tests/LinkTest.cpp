// Links open through xdg-open with an argument vector, and only web links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sys/os/Link.h"

namespace fs = std::filesystem;

TEST(Links, OnlyWebLinksAreOpened) {
    // The refused rows cover other schemes, plain paths, a leading "-" that xdg-open could take
    // for an option, a prefix with nothing behind it, and a space or line break inside the link.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"file:///etc/passwd", false},
        {"/home/user/song.zvp", false},
        {"C:\\Samples\\kick.wav", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"-https://example.org", false},
        {"https://", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto argv = Sys::Os::linkCommand(c.url);
        EXPECT_EQ(argv.has_value(), c.opened) << c.url;
        if (argv) {
            // The link is passed on as given: the upper-case row keeps its capitals, as only the
            // comparison ignores case.
            EXPECT_EQ(*argv, (std::vector<std::string>{"xdg-open", c.url}));
        }
    }
}

// A script named xdg-open, in a folder put first on PATH, stands in for the real opener and
// records its arguments.
TEST(Links, TheOpenerGetsTheLinkAsOneArgumentWithoutAShell) {
    const fs::path dir = fs::temp_directory_path() / ("mv-link-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "args";
    {
        // The inner block closes the stream, so the script is complete on disk before it is run.
        std::ofstream s(dir / "xdg-open");
        s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    // Characters a shell would act on reach the opener untouched.
    EXPECT_TRUE(Sys::Os::openLink("https://example.org/?a=1&b=$(id);x"));
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading 1 is the argument count.
    EXPECT_EQ(got, "1|https://example.org/?a=1&b=$(id);x|");
    // Removed so that the file's absence below shows that the refused link started no opener.
    fs::remove(out);
    EXPECT_FALSE(Sys::Os::openLink("file:///bin/sh"));
    EXPECT_FALSE(fs::exists(out));
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
}
