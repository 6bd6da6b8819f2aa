// Text conversions, file lists and the selection answers.
#include <gtest/gtest.h>

#include "sys/win/Selection.h"
#include "sys/win/Text.h"

using namespace Sys::Win;

TEST(Text, Utf8RoundTripsAndBadBytesBecomeReplacements) {
    // One character for each length in UTF-8: 1, 2, 3 and 4 bytes, ten in all. The last is a
    // surrogate pair in UTF-16, so the way back must build two units from it.
    const std::u16string s = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(utf16ToUtf8(s), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(s)), s);
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"\xc3", u"\uFFFD"},                                // cut short
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
        {"\xed\xa0\x80x", u"\uFFFD\uFFFD\uFFFDx"},          // a surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xff", u"\uFFFD"},
    };
    // Each rejected byte gives its own U+FFFD and decoding goes on at the next byte. The encoded
    // surrogate therefore gives three of them, and the x after it survives.
    for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.in), c.out);
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
    // A character outside Latin-1 becomes one question mark, and a surrogate pair counts as one
    // character, so the euro sign and the emoji give two marks and not three.
    EXPECT_EQ(utf16ToLatin1(u"\u00e9\u20ac\U0001F600"), "\xe9??");
    EXPECT_EQ(latin1ToUtf16("\xe9"), u"\u00e9");
}

TEST(Text, UriListsToPathsAndBack) {
    // Accepted are an empty host, localhost and the short form with one slash, with CRLF, a bare
    // LF or nothing at the end. Another scheme, another host, a cut escape and an encoded zero
    // byte drop their line without ending the list.
    const std::string list =
        "# a comment\r\n"
        "file:///tmp/a%20b.wav\r\n"
        "file://localhost/tmp/c.wav\n"
        "http://example.com/x.wav\r\n"
        "file://elsewhere.invalid/tmp/d.wav\r\n"
        "file:/tmp/e%C3%A9.wav\r\n"
        "file:///tmp/bad%2\r\n"
        "file:///tmp/nul%00x\r\n"
        "file:///tmp/last.wav";
    EXPECT_EQ(pathsFromUriList(list), (std::vector<std::string>{"/tmp/a b.wav", "/tmp/c.wav",
                                                                "/tmp/e\xc3\xa9.wav", "/tmp/last.wav"}));
    // The percent sign in the name has to be escaped itself, as %25, or "%z" would be read as a
    // broken escape on the way back.
    const std::vector<std::string> paths{"/tmp/x y/%z\xc3\xa9.wav", "/a"};
    EXPECT_EQ(uriListFromPaths(paths), "file:///tmp/x%20y/%25z%C3%A9.wav\r\nfile:///a\r\n");
    EXPECT_EQ(pathsFromUriList(uriListFromPaths(paths)), paths);
}

TEST(Selection, TargetsAndBytesForTextAndFiles) {
    SelectionData text{{}, u"caf\u00e9 \u20ac", true};
    EXPECT_EQ(selectionTargets(text), (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8",
                                                                "STRING", "TEXT", "text/plain"}));
    EXPECT_EQ(*selectionBytes("UTF8_STRING", text), "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(*selectionBytes("STRING", text), "caf\xe9 ?");
    EXPECT_FALSE(selectionBytes("text/uri-list", text));
    EXPECT_FALSE(selectionBytes("image/png", text));

    // Files are offered as text too: the plain paths, unescaped, with a newline between them and
    // none at the end, unlike the URI list where a CRLF ends each entry.
    SelectionData files{{"/tmp/a.wav", "/tmp/b c.wav"}, {}, false};
    EXPECT_EQ(selectionTargets(files).front(), "text/uri-list");
    EXPECT_EQ(*selectionBytes("text/uri-list", files), "file:///tmp/a.wav\r\nfile:///tmp/b%20c.wav\r\n");
    EXPECT_EQ(*selectionBytes("UTF8_STRING", files), "/tmp/a.wav\n/tmp/b c.wav");
    EXPECT_TRUE(selectionTargets(SelectionData{}).empty());
}

TEST(Selection, ReadingPrefersFilesThenUtf8) {
    EXPECT_EQ(bestTarget({"STRING", "text/uri-list", "UTF8_STRING"}, true), "text/uri-list");
    // The flag says whether files are welcome; the order in which the owner lists its targets does
    // not decide.
    EXPECT_EQ(bestTarget({"STRING", "text/uri-list", "UTF8_STRING"}, false), "UTF8_STRING");
    EXPECT_EQ(bestTarget({"STRING"}, true), "STRING");
    EXPECT_EQ(bestTarget({"image/png"}, true), "");
    SelectionData d;
    readSelection("STRING", "caf\xe9", d);
    EXPECT_EQ(d.text, u"caf\u00e9");
    readSelection("text/uri-list", "file:///x\r\n", d);
    EXPECT_EQ(d.paths, std::vector<std::string>{"/x"});
}
