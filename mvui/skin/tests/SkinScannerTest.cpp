// The hand-written skin scanner against the language's patterns run as
// std::regex: the edge cases of the language and generated texts.
#include <gtest/gtest.h>
#include <pthread.h>

#include <random>

#include "mvui/skin/Skin.h"
#include "mvui/skin/SkinScanner.h"
#include "mvui/testing/SkinReference.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

// Compares the whole scan result, not just the rules, and prints both sides on a difference. It
// uses EXPECT, so one failing text does not hide the ones after it.
void expectSameAsReference(const std::string& text) {
    const SkinSyntax ours = scanSkin(text);
    const SkinSyntax ref = referenceScan(text);
    EXPECT_EQ(ours, ref) << "text: [" << text << "]\nours:\n"
                         << describe(ours) << "reference:\n"
                         << describe(ref);
}

TEST(SkinScanner, EdgeCasesAgreeWithTheReference) {
    // Rows are C strings and end at the first zero byte, so such a byte cannot be tried here. Many
    // rows are broken on purpose: what counts is that both scanners break them up alike.
    const char* cases[] = {
        "",
        "/* only */ // comments\n",
        "/* a */ b { font: bold; }",
        "b { font: bold; } // note",
        "b { font: bold; } // note\r\n c { x: y; }",
        "//\r\r\n a { b: c; }",
        "/*/ a { b: c; } */ d { e: f; }",
        "/* never closed a { b: c; }",
        "@import \"#buttons-default.skinc\"\r\nb { c: d; }",
        "@import url(\"a.skin\") flags | more\nb { c: d; }",
        "@import url(a.skin)\n@import \"b\" foo\nbar { x: y; }",
        "@import \"x\" // why\nb { c: d; }",
        "a { x: y; }\n@import \"late\"\n",
        "@importx \"a\"\n@import  \"\"\n@import \"b\"",
        "x {} y { a: b; }",
        "a, b { font: 9px; }",
        "a,,b { font: 9px; }",
        "a, , b { font: 9px; }",
        "a, { font: 9px; }",
        "listbox:active { font: #dddddd; } listbox:hover { x: y; } a:active b { x: y; }",
        "button.name#x { x: y; } button#x.name { x: y; }",
        "a > b { x: y; } > c { x: y; } }d { x: y; }",
        "foldingpane<header.vertical { x: y; } foldingpane<header label { x: y; }",
        "#main-upper-panel foldingpane { x: y; } * { x: y; } #setup<header<pane<label { x: y; }",
        "a { font: 9.5px; font: 9,5px; b:c:d; e::f ; g : h; last: no-semicolon }",
        "a { x: rgb(300, 0, 0) #ABC #aBcDeF rgba( 1 ,2, 3 , 4 ) rgb(1,2) rgb(99999999999999999999, 1, 1); }",
        "a { f: \"Segoe UI\" 9.5 #cccccc 'single q' \"unclosed; }",
        "a { b: url(#x.png?2, 1, 2, 3) url(#button.png?2, 6, 6, 6, 6) url(\"#q.png\") url( ) url(\" \"); }",
        "a { b: url(,1) url(a,) url(a\"b) fn() w(x)y \" stray \"\" ; }",
        "a { p: 0/0 2 left 1/2/3/4 -1.5px/.5 1. +3 1e5 007 "
        "99999999999999999999999 .5/; }",
        "a { n: 1"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000px; }",
        "\xc3\xa9t\xc3\xa9 { font: \xff\xfe; }",
        "a\tb\v{ c\f:\rd; }",
    };
    for (const char* c : cases) expectSameAsReference(c);
}

TEST(SkinScanner, SelectorKeysOfTheLanguage) {
    struct Case {
        const char* selector;
        // The expected weight of the selector. Each named type adds 1, so three types give 3, and
        // an id adds 0x10000. The state active on the subject adds 0x1000001, as listbox:active
        // shows against listbox:hover. On an outer part, as in "a:active b", it adds nothing, and
        // neither does "*".
        uint32_t key;
        const char* subject;  // type of the first part after reversal
    };
    const Case cases[] = {
        {"foldingpane<header label", 3, "label"},
        {"#main-upper-panel foldingpane", 0x10001, "foldingpane"},
        {"listbox:active", 0x1000002, "listbox"},
        {"listbox:hover", 1, "listbox"},
        {"a:active b", 2, "b"},
        {"*", 0, "*"},
    };
    for (const auto& c : cases) {
        // The scanner reads rules, not bare selectors, so a small body is added to each one.
        const auto s = scanSkin(std::string(c.selector) + " { x: y; }");
        // ASSERT rather than EXPECT, because the following lines index into these lists.
        ASSERT_EQ(s.rules.size(), 1u) << c.selector;
        ASSERT_EQ(s.rules[0].selectors.size(), 1u);
        const auto& sel = s.rules[0].selectors[0];
        EXPECT_EQ(sel.key, c.key) << c.selector;
        // The parts stay in the order of the text, so the subject, the view the rule is for, is
        // the last one.
        EXPECT_EQ(sel.compounds.back().type, c.subject);
        EXPECT_TRUE(sel.compounds.back().strict);
    }
    // Strictness: "<" and the subject.
    const auto s = scanSkin("foldingpane<header label { x: y; }");
    const auto& parts = s.rules[0].selectors[0].compounds;
    ASSERT_EQ(parts.size(), 3u);
    // A part is strict when "<" follows it: header must sit directly in foldingpane. A blank
    // follows header, so other views may stand between it and label.
    EXPECT_TRUE(parts[0].strict);
    EXPECT_FALSE(parts[1].strict);
    EXPECT_TRUE(parts[2].strict);
}

TEST(SkinScanner, CommentsKeepTheirLineEndAndMapBack) {
    SkinScan::OffsetMap map;
    const std::string text = "a /* x\ny */ b // c\r\nd";
    const std::string out = SkinScan::removeComments(text, &map);
    // Each comment becomes a single blank, which keeps the words around it apart. The line feed
    // inside the block comment is lost, but the one that ends the "//" comment stays.
    EXPECT_EQ(out, "a   b  \r\nd");
    // "d" is on line 3, column 1 of the original.
    const std::size_t d = out.find('d');
    const auto place = SkinScan::placeOf(text, map.original(d));
    EXPECT_EQ(place.line, 3u);
    EXPECT_EQ(place.column, 1u);
    EXPECT_EQ(map.original(out.find('b')), text.find('b'));
}

TEST(SkinScanner, ValueFormsAgreeWithTheReference) {
    // These go to the value readers directly and not through the tokenizer, so that forms such as
    // an unclosed "rgb(1,2,3" reach them whole. 2147483648 is one more than a 32-bit int can hold.
    const char* tokens[] = {"#ABC",
                            "#aabbcc",
                            "#aabbccd",
                            "rgb(300, 0, 0)",
                            "rgba(1,2,3,256)",
                            "rgb( 1,2 ,3 )",
                            "rgb(1,2,3",
                            "12",
                            " 12 ",
                            "2147483648",
                            "-1",
                            "9.5px",
                            "9,5px",
                            ".5",
                            "1.",
                            "+.5px",
                            "4/2",
                            "4px/2px",
                            "4/2/",
                            "1/2/3/4",
                            "1/2/3/4px",
                            "1/2/3",
                            "url(#x.png)",
                            "url(\"#x.png\")",
                            "url(#x.png?2, 6, 6, 6, 6)",
                            "url( a ,1)",
                            "url(\" \")",
                            "url(\"\")",
                            "url()",
                            "url(a,)",
                            "bold",
                            "px",
                            "-",
                            "+"};
    for (const char* t : tokens) EXPECT_EQ(scannedForms(t), referenceForms(t)) << t;
}

TEST(SkinScanner, InsetsReadLikeFourNumbersWithCommas) {
    // The array is reused by all the calls; only as many entries as the returned count belong to
    // the latest one.
    double v[4] = {};
    EXPECT_EQ(SkinScan::readInsets(" 6, 6, 7, 8", v), 4);
    EXPECT_EQ(v[3], 8);
    EXPECT_EQ(SkinScan::readInsets(" 1, 2, 3", v), 3);
    // The blank after 1 ends the reading there, although three more numbers follow. Blanks before
    // a number do no harm, as the first call shows.
    EXPECT_EQ(SkinScan::readInsets("1 ,2,3,4", v), 1);  // a comma must follow at once
    // "inf" is not taken as a number, which a plain strtod would do.
    EXPECT_EQ(SkinScan::readInsets("1,inf,3,4", v), 1);
    EXPECT_EQ(SkinScan::readInsets("\"", v), 0);
}

// Strings random pieces together until the chosen length is reached, so the last piece may run a
// little past the limit. The pieces include openers without their closers, which yields unfinished
// comments, strings and brackets as well as valid rules.
std::string generated(std::mt19937& rng, std::size_t limit) {
    static const char* pieces[] = {
        "@import ",
        "\"a.skin\"",
        "url(",
        "\"",
        ")",
        "'",
        "/*",
        "*/",
        "//",
        "\n",
        "\r\n",
        "\r",
        "{",
        "}",
        ",",
        ";",
        ":",
        "<",
        ">",
        "#",
        ".",
        "*",
        " ",
        "\t",
        "a",
        "b-c",
        "active",
        "label",
        "x_1",
        "|",
        "?",
        "2",
        "9.5px",
        "4/2",
        "1/2/3/4",
        "-",
        "+",
        "rgb(1, 2, 300)",
        "rgba(",
        "#aabbcc",
        "url(#x.png?2, 6, 6, 6, 6)",
        "font",
        "background",
        "none",
        "(",
        "0",
        ".5",
    };
    // Both bounds of the distribution are included, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> len(1, limit);
    std::string s;
    const std::size_t n = len(rng);
    while (s.size() < n) s += pieces[pick(rng)];
    return s;
}

TEST(SkinScanner, GeneratedTextsAgreeWithTheReference) {
    // The fixed seed gives the same texts on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(59);
    for (int i = 0; i < 1500; ++i) {
        // Every tenth text may reach about 2000 characters, 150 of the 1500; the others stay near
        // 300 or below.
        const std::string text = generated(rng, i % 10 == 0 ? 2000 : 300);
        const SkinSyntax ours = scanSkin(text);
        const SkinSyntax ref = referenceScan(text);
        // Stops at the first difference, since each message can hold a long text and two full
        // listings.
        ASSERT_EQ(ours, ref) << "text: [" << text << "]\nours:\n"
                             << describe(ours) << "reference:\n"
                             << describe(ref);
    }
}

// Runs fn on a thread with a 256 KB stack.
template <typename F>
void onSmallStack(F fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create wants;
    // fn travels through the void pointer instead.
    auto body = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    // The thread gets the address of the local fn, which stays valid because the join below waits
    // for the thread to end before this function returns.
    ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(SkinScanner, HugeTextsScanOnASmallStack) {
    // 10 << 20 is 10485760 characters, 40 times the 256 KB stack. A scanner that recursed once per
    // character would overflow it.
    const std::string comment = "/*" + std::string(10 << 20, 'x') + "*/ a { b: c; }";
    // No brace ever comes, and the text ends in an unfinished import, so the scanner has to get
    // through everything and still find no rule.
    const std::string noBrace = std::string(10 << 20, 'a') + "@import url(\"";
    // The last two start at 99, a value no check below accepts, so a body that did not run cannot
    // pass.
    std::size_t rules = 0, braceless = 0, parsed = 99, parsedBraceless = 99;
    // The thread only stores its results; the checks follow after the join, on the test's own
    // thread.
    onSmallStack([&] {
        rules = scanSkin(comment).rules.size();
        braceless = scanSkin(noBrace).rules.size();
        // From here the same texts go through the whole Skin constructor, so that building the
        // directives is held to the small stack as well.
        MvLib::InputData a(u"comment.skin", comment.data(), uint32_t(comment.size()));
        parsed = Skin(a, {}).context->directives.size();
        MvLib::InputData b(u"braceless.skin", noBrace.data(), uint32_t(noBrace.size()));
        parsedBraceless = Skin(b, {}).context->directives.size();
    });
    EXPECT_EQ(rules, 1u);
    EXPECT_EQ(braceless, 0u);
    EXPECT_EQ(parsed, 1u);
    EXPECT_EQ(parsedBraceless, 0u);
}

}  // namespace
