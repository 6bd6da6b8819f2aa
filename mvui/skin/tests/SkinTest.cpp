// Skin texts into rules: includes, names, failures with their places, and
// declarations into attributes.
#include <gtest/gtest.h>

#include <fstream>

#include "mvlib/Text.h"
#include "mvui/skin/Skin.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/Recording.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;
using namespace MvUiTest;
using Attr = Skin::Attribute;

namespace {

std::u16string wide(const std::filesystem::path& p) {
    return MvLib::fromUtf8(p.string());
}

// A skin from narrow text, named name.
MvLib::SharedRef<Skin> skinOf(const std::string& text, const std::vector<std::u16string>& folders = {},
                              const char16_t* name = u"t.skin") {
    // The length is passed separately, so the text needs no terminating null. Parsing happens
    // inside the Skin constructor, so the local reader lives long enough, and a bad text leaves
    // this function as an exception.
    MvLib::InputData in(name, text.data(), uint32_t(text.size()));
    return MvLib::SharedRef<Skin>::adopt(new Skin(in, folders));
}

// Gives each test its own folder with two images and uses that folder as the search list. Members
// are built in order, so dir must stand before folders, whose initialiser reads its path.
struct SkinFixture : ::testing::Test {
    ScopedTestSupport support;
    MvTest::TempDir dir;
    std::vector<std::u16string> folders{wide(dir.path())};

    void SetUp() override {
        // Images by an outside writer: 20 x 12 and 8 x 30.
        auto r = MvTest::python(
            "import sys\nfrom PIL import Image\n"
            "Image.new('RGBA', (20, 12), (1, 2, 3, 255)).save(sys.argv[1] + '/p.png')\n"
            "Image.new('RGBA', (8, 30), (9, 9, 9, 255)).save(sys.argv[1] + '/strip.png')\n",
            {dir.path().string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void write(const std::string& name, const std::string& text) { MvTest::writeFile(dir / name, text); }
};

std::vector<int> idsOf(const Skin::AttributeList& list) {
    std::vector<int> ids;
    for (const auto& a : list) ids.push_back(a->id);
    return ids;
}

// Fetches attribute i as type T. A missing index throws from at() and a wrong type throws
// logic_error, so a mismatch fails the test. The reference points into an attribute held by the
// list: with a temporary list it may be used within the same expression but not kept.
template <typename T>
const T& valueOf(const Skin::AttributeList& list, std::size_t i) {
    auto* a = dynamic_cast<const Skin::AttributeImpl<T>*>(list.at(i).get());
    if (!a) throw std::logic_error("attribute " + std::to_string(i) + " has another type");
    return a->value;
}

// Tokens of a declaration value, as the parser splits them.
Skin::AttributeList declare(Skin::Context& context, const std::string& name,
                            std::vector<std::string_view> tokens) {
    Skin::AttributeList list;
    Skin::parseDeclaration(context, list, name, tokens.data(), tokens.data() + tokens.size());
    return list;
}

TEST_F(SkinFixture, IncludesComeFirstAndEachTextParsesOnce) {
    // This file imports main.skin back while main.skin is still being read. The parse must end,
    // and main.skin must not be loaded a second time.
    write("inc.skinc", "@import \"main.skin\"\r\nb { font: 9px; }\r\n");
    write("main.skin",
          "/* head */\r\n@import \"#inc.skinc\"\r\n@import url(\"inc.skinc\") | flags\r\na { font: 10px; "
          "}\r\n");
    Skin skin(MvLib::FS::FileInfo(wide(dir / "main.skin")), folders);
    const auto& d = skin.context->directives;
    ASSERT_EQ(d.size(), 2u);  // the cycle and the second spelling add nothing
    EXPECT_EQ(d[0]->selectors[0].parts[0].type, StyleNames::intern(StyleNames::kTypes, "b"));
    EXPECT_EQ(d[1]->selectors[0].parts[0].type, StyleNames::intern(StyleNames::kTypes, "a"));
    EXPECT_EQ(skin.context->loadedFiles.size(), 2u);
}

// Two directives show that the comment after the closing quote swallows neither the import before
// it nor the rule on the next line.
TEST_F(SkinFixture, AnImportEndingInACommentStillIncludes) {
    write("inc.skinc", "b { font: 9px; }");
    auto skin = skinOf("@import \"inc.skinc\" // shared rules\na { font: 1px; }\n", folders);
    EXPECT_EQ(skin->context->directives.size(), 2u);
}

TEST_F(SkinFixture, FailuresNameTheTextLineAndColumn) {
    write("bad.skinc", "\n\nx { background: url(#none.png); }");
    write("up.skin", "a { font: 1px; }");
    struct Case {
        std::string text, message;
    };
    // Places are 1-based, and comments and line breaks count. In the first text two spaces, the
    // eleven characters of "background:" and one more space put url at column 15. A misplaced
    // import is reported at the brace of the rule before it, 1:3, and a quoted name starts behind
    // its quote, 1:10. A failure inside an include carries that file's path. Since up.skin does
    // exist in the folder, the two path cases show that a path is not cut down to its last name.
    const Case cases[] = {
        {"a {\n  background: url(#x.png);\n}", "Could not resolve #x.png (t.skin:2:15)"},
        {"/* one\ntwo */ a { background:\n url(#x.png); }", "Could not resolve #x.png (t.skin:3:2)"},
        {"a { font: 1px; }\n@import \"up.skin\"\n",
         "Syntax error: @include statements must preceed all other "
         "directives (t.skin:1:3)"},
        {"@import \"../up.skin\"\n", "Could not resolve ../up.skin (t.skin:1:10)"},
        {"@import \"elsewhere/up.skin\"\n", "Could not resolve elsewhere/up.skin (t.skin:1:10)"},
        {"@import \"#bad.skinc\"\n",
         "Could not resolve #none.png (" + MvLib::toUtf8(wide(dir / "bad.skinc")) + ":3:17)"},
        {"a { background: url(#p.png?-1); }", "Invalid style identifier: url(#p.png?-1) (t.skin:1:17)"},
        {"a { background: url(?2); }", "Invalid style identifier: url(?2) (t.skin:1:17)"},
        {"a { background: url(#?2); }", "Could not resolve # (t.skin:1:17)"},
        {"a { background: none url(\"\"); }", "(no error)"},  // the name cannot be empty: no image
    };
    for (const auto& c : cases)
        EXPECT_EQ(MvTest::errorOf([&] { skinOf(c.text, folders); }), c.message) << c.text;
    // The frame count's conversion keeps its kind of failure.
    EXPECT_THROW(skinOf("a { background: url(#p.png?); }", folders), std::invalid_argument);
    // 99999999999 is above 2147483647, the largest 32-bit int, so it fails as a range error, while
    // a question mark without digits fails as an invalid argument.
    EXPECT_THROW(skinOf("a { background: url(#p.png?99999999999); }", folders), std::out_of_range);
    EXPECT_THROW(Skin(MvLib::FS::FileInfo(wide(dir / "absent.skin")), folders), std::ios_base::failure);
    EXPECT_THROW(Skin(MvLib::FS::FileInfo(wide(dir.path())), folders), std::ios_base::failure);
}

TEST_F(SkinFixture, AFileLosesTheCarriageReturnsBeforeLineFeeds) {
    write("crlf.skin", "a { font: \"Two\r\nWords\"; }\r\nb\r{ font: 2px; }");
    Skin skin(MvLib::FS::FileInfo(wide(dir / "crlf.skin")), folders);
    const auto& d = skin.context->directives;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(valueOf<std::string>(d[0]->attributes, 0), "Two\nWords");
    // A lone CR stays: it is a blank inside the selector.
    EXPECT_EQ(d[1]->selectors[0].parts[0].type, StyleNames::intern(StyleNames::kTypes, "b"));
}

TEST_F(SkinFixture, SelectorsOfARule) {
    auto skin = skinOf(
        "a, b { font: 9px; }\n"
        "a,,b { font: 9px; }\n"
        "a, , b { font: 9px; }\n"
        "a > b,> c { font: 9px; }\n"
        "x {} y { font: 9px; }\n"
        "#main-upper-panel foldingpane, listbox:active, foldingpane<header label { font: 9px; }\n");
    const auto& d = skin->context->directives;
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0]->selectors.size(), 2u);
    EXPECT_EQ(d[1]->selectors.size(), 2u);  // the empty middle piece is ignored
    ASSERT_EQ(d[2]->selectors.size(), 3u);  // " " is one compound with no words
    EXPECT_EQ(d[2]->selectors[2].key, 0u);
    ASSERT_EQ(d[3]->selectors.size(), 1u);  // "a" alone; ">c" has no compound
    EXPECT_EQ(d[3]->selectors[0].parts.size(), 1u);
    // "}" begins the selector text of the rule after an empty block.
    EXPECT_EQ(d[4]->selectors.size(), 0u);
    ASSERT_EQ(d[5]->selectors.size(), 3u);  // sorted by key, highest first
    // Keys compare as plain numbers. In these three the low digits equal the number of compounds,
    // 2, 1 and 3, while :active adds 0x10000 and the # name adds 0x1000000. Three plain types, key
    // 3, therefore rank below one type with a state, 0x10001.
    EXPECT_EQ(d[5]->selectors[0].key, 0x1000002u);
    EXPECT_EQ(d[5]->selectors[1].key, 0x10001u);
    EXPECT_EQ(d[5]->selectors[2].key, 3u);
    // Parts are stored from the right end of the selector: the text ends in label, and label is
    // part 0.
    const auto& label = d[5]->selectors[2].parts;
    ASSERT_EQ(label.size(), 3u);
    EXPECT_EQ(label[0].type, StyleNames::intern(StyleNames::kTypes, "label"));
    EXPECT_EQ(label[0].flags, Skin::Directive::Part::kStrict);
    EXPECT_EQ(label[1].flags, 0);
    EXPECT_EQ(label[2].flags, Skin::Directive::Part::kStrict);
}

TEST_F(SkinFixture, DeclarationsBecomeAttributes) {
    const auto skin = skinOf("");
    Skin::Context& c = *skin->context;
    {
        // Colours and lengths yield attributes in the order of their tokens, while family and
        // style follow after the last token. So Tahoma, second in the text, comes third in the
        // list.
        auto l = declare(c, "font", {"rgb(35, 35, 35)", "Tahoma", "10px", "bold"});
        EXPECT_EQ(idsOf(l),
                  (std::vector<int>{Attr::kFontColor, Attr::kFontSize, Attr::kFontFamily, Attr::kFontStyle}));
        EXPECT_EQ(valueOf<Color>(l, 0), Color(35, 35, 35));
        EXPECT_EQ(valueOf<double>(l, 1), 10);
        EXPECT_EQ(valueOf<std::string>(l, 2), "Tahoma");
        EXPECT_EQ(valueOf<int>(l, 3), Font::kBold);
    }
    struct Case {
        const char* name;
        std::vector<std::string_view> tokens;
        std::vector<int> ids;
    };
    const std::string tooLarge = "1" + std::string(400, '0') + "px";
    // In frame, position and background the word "inherit" makes an attribute of its own; in font
    // it does not, and in style it is ignored. Two numbers joined by a slash are margins, four are
    // an offset and then margins, and three match no form and are dropped. Declaration names are
    // case-sensitive, so "Font" yields nothing.
    const Case cases[] = {
        {"font", {"Segoe UI", "9.5", "#cccccc"}, {Attr::kFontSize, Attr::kFontColor, Attr::kFontFamily}},
        {"font", {"9,5px", "bolder", "inherit"}, {Attr::kFontFamily}},
        {"font", {tooLarge}, {Attr::kFontFamily}},  // too large to be a length
        {"frame",
         {"7px", "rounded", "#444444"},
         {Attr::kFrameWidth, Attr::kFrameColor, Attr::kFrameLineStyle}},
        {"frame", {"none"}, {Attr::kFrameColor}},
        {"frame", {"inherit"}, {Attr::kInherit}},
        {"position", {"1/2/3/4"}, {Attr::kOffset, Attr::kMargins}},
        {"position", {"4/2", "2"}, {Attr::kMargins, Attr::kSpacing}},
        {"position",
         {"0/0", "2", "left", "middle", "pack"},
         {Attr::kMargins, Attr::kSpacing, Attr::kAlignment}},
        {"position", {"1/2/3", "inherit"}, {Attr::kInherit}},
        {"style", {"shift", "inherit"}, {Attr::kTextStyle}},
        {"style", {"bold"}, {}},
        {"weight", {"2", "3", "x"}, {Attr::kWeight, Attr::kWeight}},
        {"Font", {"9px"}, {}},
        {"background",
         {"rgba(35, 35, 35, 0)", "none", "inherit", "bogus"},
         {Attr::kBackground, Attr::kBackground, Attr::kInherit}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(idsOf(declare(c, k.name, k.tokens)), k.ids) << k.name << " " << k.tokens[0];

    EXPECT_EQ(valueOf<std::string>(declare(c, "font", {"Segoe UI", "9.5"}), 1), "Segoe UI");
    const auto frame = declare(c, "frame", {"7px", "dashed", "rounded", "#444444"});
    EXPECT_EQ(valueOf<Color>(frame, 1), Color(68, 68, 68, 255));
    EXPECT_EQ(valueOf<LineStyle>(frame, 2), LineStyle(LineStyle::kLineCapRound, 0, {1, 1}, 0));
    EXPECT_EQ(valueOf<Color>(declare(c, "frame", {"none"}), 0), kTransparentColor);
    EXPECT_EQ(valueOf<Attr::Klass>(declare(c, "frame", {"inherit"}), 0), Attr::kFrameGroup);
    const auto quad = declare(c, "position", {"1/2/3/4"});
    EXPECT_EQ(valueOf<Point>(quad, 0), Point(1, 2));
    EXPECT_EQ(valueOf<Point>(quad, 1), Point(3, 4));
    struct Align {
        std::vector<std::string_view> words;
        int flags;
    };
    // Words combine as bits: left, middle and pack give 0x1 | 0x10 | 0x40 = 0x51. On one axis the
    // later word replaces the earlier, so "left right" keeps no 0x1. The last four words set one
    // bit each, 0x80 to 0x400, which add up to 0x780.
    const Align aligns[] = {{{"center", "middle", "10/3"}, 0x12},
                            {{"top", "bottom"}, 0x20},
                            {{"left", "right"}, 0x4},
                            {{"0/0", "2", "left", "middle", "pack"}, 0x51},
                            {{"fixed", "minimal", "column", "row"}, 0x780}};
    for (const auto& a : aligns) {
        const auto l = declare(c, "position", a.words);
        // The alignment is gathered over all words and added behind margins and spacing, hence the
        // last index.
        EXPECT_EQ(valueOf<int>(l, l.size() - 1), a.flags) << a.words[0];
    }
    EXPECT_EQ(valueOf<int>(declare(c, "style", {"shift"}), 0), 0x2001);
    EXPECT_EQ(valueOf<int>(declare(c, "style", {"lowercase", "doubleclick"}), 0), 0x12000);
    EXPECT_EQ(valueOf<int>(declare(c, "weight", {"2", "3"}), 1), 3);
    EXPECT_EQ(valueOf<int>(declare(c, "weight", {"99999999999"}), 0), 0x7FFFFFFF);  // saturates
    // Colour components keep their low 8 bits, however long.
    EXPECT_EQ(valueOf<Color>(declare(c, "font", {"rgb(300, 0, 0)"}), 0), Color(44, 0, 0));
    // The first component is 256 times 10^19 plus 1, too long for 64 bits, and its low 8 bits are
    // 1. An alpha of 255 equals a colour given without alpha.
    EXPECT_EQ(valueOf<Color>(declare(c, "font", {"rgba(2560000000000000000001, 1, 2, 255)"}), 0),
              Color(1, 1, 2));
    EXPECT_EQ(idsOf(declare(c, "font", {"#ABC"})), std::vector<int>{Attr::kFontFamily});
}

TEST_F(SkinFixture, ColourBrushesAndFontsAreSharedPerSkin) {
    const auto skin = skinOf("");
    Skin::Context& c = *skin->context;
    const auto a = declare(c, "background", {"transparent", "none", "rgb(50, 50, 50)"});
    const auto b = declare(c, "background", {"rgb(50,50,50)"});
    // Brushes are compared by address. "transparent" and "none" name one brush, and blanks inside
    // rgb() make no difference, so sharing goes by colour and not by text: four words leave two
    // brushes.
    EXPECT_EQ(valueOf<Brush*>(a, 0), valueOf<Brush*>(a, 1));
    EXPECT_EQ(valueOf<Brush*>(a, 2), valueOf<Brush*>(b, 0));
    EXPECT_EQ(valueOf<Brush*>(a, 0)->getColor(), kTransparentColor);
    EXPECT_EQ(c.colorBrushes.size(), 2u);

    // An empty family and a size of 0 ask for the defaults. They are filled in before the lookup,
    // which is why the explicit "Lucida Sans" at 12 below returns this same font.
    Font* f = c.font("", 0, 0);
    EXPECT_EQ(f->family, u"Lucida Sans");
    EXPECT_EQ(f->size, 12);
    EXPECT_EQ(c.font("", Font::kBold, 0)->style, Font::kBold);
    EXPECT_EQ(c.font("Lucida Sans", 0, 12), f);
    EXPECT_NE(c.font("Tahoma", 0, 12), f);
    EXPECT_EQ(c.fonts.size(), 3u);
    EXPECT_EQ(c.font("\xff", 0, 9)->family, u"?");
}

TEST_F(SkinFixture, ImagesWithFramesAndInsets) {
    const auto skin = skinOf("", folders);
    Skin::Context& c = *skin->context;
    // The number after the question mark is the frame count, and four numbers after the name are
    // insets. With both, the frames wrap a nine-part bitmap that wraps the image, which is the
    // nesting the casts below take apart.
    const auto l = declare(c, "background",
                           {"url(#p.png?2, 6, 6, 6, 6)", "url(#strip.png?3, 1, 2, 3)", "url(\"#p.png\")",
                            "url(#p.png, 1, 2, 3, 4)"});
    ASSERT_EQ(l.size(), 4u);
    auto* multi = dynamic_cast<MultiBitmap*>(valueOf<Brush*>(l, 0));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getFrameCount(), 2);
    auto* nine = dynamic_cast<NinePartTiledBitmap*>(multi->source.get());
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->insets.left, 6);
    EXPECT_EQ(nine->getSize(), Point(20, 12));
    // Three insets count as none: the strip is over the plain bitmap.
    auto* strip = dynamic_cast<MultiBitmap*>(valueOf<Brush*>(l, 1));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getFrameCount(), 3);
    EXPECT_EQ(strip->source.get(), c.bitmaps.at("#strip.png").get());
    EXPECT_EQ(valueOf<Brush*>(l, 2), c.bitmaps.at("#p.png").get());  // one bitmap per name
    auto* four = dynamic_cast<NinePartTiledBitmap*>(valueOf<Brush*>(l, 3));
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->insets.top, 2);
    EXPECT_EQ(four->insets.bottom, 4);
    // Just the two plain images are listed by name; the wrappers built for frames and insets are
    // not counted here.
    EXPECT_EQ(c.bitmaps.size(), 2u);
}

TEST(SkinAttribute, GroupsOfTheIds) {
    // The index is the attribute id: 0 to 3 are font, 4 to 6 frame, 7 background, 8 to 12 position
    // and 13 style. An id inserted in the middle shifts the rest of the table.
    const Attr::Klass want[] = {Attr::kFontGroup,     Attr::kFontGroup,       Attr::kFontGroup,
                                Attr::kFontGroup,     Attr::kFrameGroup,      Attr::kFrameGroup,
                                Attr::kFrameGroup,    Attr::kBackgroundGroup, Attr::kPositionGroup,
                                Attr::kPositionGroup, Attr::kPositionGroup,   Attr::kPositionGroup,
                                Attr::kPositionGroup, Attr::kStyleGroup};
    for (int id = 0; id < 14; ++id) EXPECT_EQ(Attr::group(id), want[id]) << id;
    EXPECT_EQ(MvTest::errorOf([] { Attr::group(14); }), "type");
    EXPECT_THROW(Attr::group(-1), std::invalid_argument);
}

TEST(SkinBuiltIn, Parses) {
    ScopedTestSupport support;
    MvLib::ResourceInputData in(MvLib::ResourceName(u"default.skin"));
    auto skin = MvLib::SharedRef<Skin>::adopt(new Skin(in, {}));
    const auto& c = *skin->context;
    // The rules of the include land in the same list as those of the skin, so both texts count.
    // The exact numbers here must follow a change to the bundled skin.
    EXPECT_EQ(c.directives.size(), 138u + 69u);
    // Known by the names they are stored under, however they were asked for.
    EXPECT_EQ(c.loadedFiles, (std::set<std::u16string>{u"DEFAULT.SKIN", u"BUTTONS-DEFAULT.SKINC"}));
    EXPECT_EQ(c.bitmaps.size(), 82u);
    // "#greypanel.png" found GREYPANEL.PNG.
    ASSERT_TRUE(c.bitmaps.count("#greypanel.png"));
    EXPECT_EQ(c.bitmaps.at("#greypanel.png")->getSize(), Point(96, 80));
}

TEST(SkinBuiltIn, AFolderFileReplacesABuiltInImage) {
    ScopedTestSupport support;
    MvTest::TempDir dir;
    auto r =
        MvTest::python("import sys\nfrom PIL import Image\nImage.new('RGBA', (7, 9)).save(sys.argv[1])\n",
                       {(dir / "button.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = "a { background: url(#button.png) url(#greypanel.png); }";
    MvLib::InputData in(u"t.skin", text.data(), uint32_t(text.size()));
    // The folder holds button.png alone, so the two names resolve differently: the 7 x 9 image
    // from the folder wins over the built-in one, and greypanel.png, absent there, falls back to
    // the built-in 96 x 80.
    Skin skin(in, {MvLib::fromUtf8(dir.path().string())});
    EXPECT_EQ(skin.context->bitmaps.at("#button.png")->getSize(), Point(7, 9));
    EXPECT_EQ(skin.context->bitmaps.at("#greypanel.png")->getSize(), Point(96, 80));
}

}  // namespace
