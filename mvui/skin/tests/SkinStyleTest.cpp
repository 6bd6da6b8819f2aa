// Which rule gives a view which attribute: matching, precedence,
// inheritance, skin application and the markup dump.
#include <gtest/gtest.h>

#include <fstream>

#include "mvlib/Text.h"
#include "mvui/skin/SkinStyle.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/view/ViewContainer.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

using Part = Skin::Directive::Part;

// Parses a skin straight from a string, so each test can state its few rules next to its checks.
MvLib::SharedRef<Skin> skinOf(const std::string& text, const char16_t* name = u"t.skin") {
    MvLib::InputData in(name, text.data(), uint32_t(text.size()));
    return MvLib::SharedRef<Skin>::adopt(new Skin(in, {}));
}

// A container that keeps what its style said.
struct Probe : ViewPane {
    explicit Probe(const char* type, const char* cls = nullptr, const char* id = nullptr) {
        setStyleType(type);
        setStyleClass(cls);
        setId(id);
    }
    void applyStyle(const Style& s) override {
        ++styled;
        Color c;
        // The field changes only when the getter answers true, so a colour still at its starting
        // value means that no rule gave one.
        if (s.getFontColor(c, 0)) fontColor = c;
        if (s.getFontColor(c, 1)) activeColor = c;
        Font* f = nullptr;
        if (s.getFont(f, 0)) font = {f->family, f->size, f->style};
        Brush* b = nullptr;
        // Unlike the colours, this and bg are set anew at every call, so a background that is gone
        // does not linger from an earlier skin.
        hasBackground = s.getBackground(b, 0);
        // Held without a reference, so the pointer is good only as long as the skin that owns the
        // brush.
        bg = b;
    }
    int notify(Notified* sender, const char* message) override {
        // Counted first and then passed on: the base class must still see the message for it to
        // travel up to the parent.
        if (message == kMsgRecomputeSize) ++recomputes;
        return ViewPane::notify(sender, message);
    }
    void invalidRect(const Rect& r) override {
        invalidated.push_back(r);
        ViewPane::invalidRect(r);
    }
    // The release gives up the reference that came with new, which leaves the child to its parent.
    // Returning the child lets calls be chained down the tree.
    Probe* add(Probe* child) {
        addView(child);
        child->release();
        return child;
    }
    int styled = 0, recomputes = 0;
    // No rule in these tests uses this colour, so it marks "never set".
    Color fontColor{1, 1, 1, 1}, activeColor{1, 1, 1, 1};
    struct {
        std::u16string family;
        double size = 0;
        int style = 0;
    } font;
    bool hasBackground = false;
    Brush* bg = nullptr;
    std::vector<Rect> invalidated;
};

// Interns into the same process-wide tables the skins use, so equal names have equal numbers. A
// null class or id becomes 0, no name.
Part part(const char* type, const char* cls = nullptr, const char* id = nullptr) {
    return {StyleNames::intern(StyleNames::kTypes, type), StyleNames::intern(StyleNames::kClasses, cls),
            StyleNames::intern(StyleNames::kIds, id), 0};
}

// gtest makes a new fixture for each test, so the support object is built before each test body
// and destroyed after it.
struct StyleFixture : ::testing::Test {
    ScopedTestSupport support;
};

TEST_F(StyleFixture, SelectorsMatchWithoutBacktracking) {
    auto skin = skinOf(
        "a<b c { font: 1px; }\n"  // c, then the nearest b, whose parent must be a
        "foldingpane<header label { font: 2px; }\n"
        "#x.y { font: 3px; }\n");
    const auto& d = skin->context->directives;
    // The path runs from the outermost view to the view being matched. The call also writes the
    // key, which these checks ignore.
    auto matches = [&](int rule, std::vector<Part> path) {
        uint32_t key = 0;
        return d[std::size_t(rule)]->matches(path, key);
    };
    // Starting from c, the blank in the selector allows z to be skipped; b is found next, and a is
    // its direct parent.
    EXPECT_TRUE(matches(0, {part("a"), part("b"), part("z"), part("c")}));
    // The nearest b sits under z: the a two steps up is not tried again.
    EXPECT_FALSE(matches(0, {part("a"), part("b"), part("z"), part("b"), part("c")}));
    EXPECT_TRUE(matches(1, {part("foldingpane"), part("header"), part("pane"), part("label")}));
    // The label does sit somewhere below a header, but the pane between foldingpane and header
    // breaks the "<".
    EXPECT_FALSE(matches(1, {part("foldingpane"), part("pane"), part("header"), part("label")}));
    // The last view of the path is x. A label further up does not make the rule apply to x.
    EXPECT_FALSE(
        matches(1, {part("foldingpane"), part("header"), part("label"), part("x")}));  // subject is strict
    EXPECT_TRUE(matches(2, {part("any", "y", "x")}));
    // The class alone is not enough: a part that names an id and a class needs both.
    EXPECT_FALSE(matches(2, {part("any", "y")}));
}

TEST_F(StyleFixture, TheMatchCacheKeepsOneListPerPath) {
    auto skin = skinOf("a { font: 1px; } b a { font: 2px; } a { font: 3px; }");
    auto& c = *skin->context;
    // Receives the result when the cache is off; with the cache on, the list lives in the cache.
    Skin::Context::MatchList own;
    const std::vector<Part> path{part("b"), part("a")};
    // All three rules match this path: the keys are 1, 2 and 1 in the order of the text.
    const auto& first = c.matchingDirectives(path, own);
    ASSERT_EQ(first.size(), 3u);
    // Highest key first; among equal keys the later rule first.
    EXPECT_EQ(first[0].second, c.directives[1].get());
    EXPECT_EQ(first[1].second, c.directives[2].get());
    EXPECT_EQ(first[2].second, c.directives[0].get());
    // Compares addresses, not contents: the second call must hand out the stored list itself.
    EXPECT_EQ(&c.matchingDirectives(path, own), &first);
    EXPECT_EQ(c.matchCache.size(), 1u);
    c.cacheEnabled = false;
    const auto& uncached = c.matchingDirectives({part("a")}, own);
    EXPECT_EQ(&uncached, &own);
    // With no b above it, only the first and the third rule match.
    EXPECT_EQ(own.size(), 2u);
    // Still the one entry from before, so the uncached call has stored nothing.
    EXPECT_EQ(c.matchCache.size(), 1u);
}

TEST_F(StyleFixture, PrecedenceAndInheritance) {
    auto skin = skinOf(
        "* { font: 9.5px; }\n"
        "label { font: rgb(200,200,200); }\n"
        "foldingpane<header label { font: rgb(35, 35, 35) Tahoma 10px bold; }\n"
        "button { font: rgb(35,35,35); }\n"
        "#big button { font: rgb(1, 2, 3); }\n"
        "button:active { font: rgb(200,200,200); }\n"
        "pane { font: Tahoma; background: url(#greypanel.png); }\n"
        "x { position: 1/1; } x { position: 2/2; }\n"
        ".inherits { background: inherit; }\n");
    // The root lives on the stack and the others on the heap, owned by their parents. The tree
    // holds two labels under a header: one with the header directly in the folding pane, one with
    // a pane between.
    Probe root("foldingpane");
    Probe* header = root.add(new Probe("header"));
    Probe* inHeader = header->add(new Probe("label"));
    Probe* pane = root.add(new Probe("pane"));
    Probe* deep = pane->add(new Probe("header"))->add(new Probe("label"));
    Probe* plain = pane->add(new Probe("label", "plain"));
    Probe* inheriting = pane->add(new Probe("label", "inherits"));
    Probe* big = root.add(new Probe("pane", nullptr, "big"));
    Probe* button = big->add(new Probe("button"));
    skin->apply(&root);

    // The rule with three types has key 3 and goes before the plain label rule with key 1.
    EXPECT_EQ(inHeader->fontColor, Color(35, 35, 35));
    EXPECT_EQ(inHeader->font.family, u"Tahoma");
    EXPECT_EQ(deep->fontColor, Color(200, 200, 200));  // its header is not directly in the folding pane
    // Single attributes come from different rules: the colour from the label rule, the size from
    // "*".
    EXPECT_EQ(deep->font.size, 9.5);
    // The font comes down from the pane; its background does not, unless asked.
    EXPECT_EQ(plain->font.family, u"Tahoma");
    EXPECT_FALSE(plain->hasBackground);
    EXPECT_TRUE(inheriting->hasBackground);
    // The same pointer, so inheriting shares the pane's brush and does not load a second one.
    EXPECT_EQ(inheriting->bg, pane->bg);
    // An "active" rule goes before any rule without a state.
    EXPECT_EQ(button->fontColor, Color(1, 2, 3));
    // An id is worth 0x10000, so "#big button" has key 0x10001. That beats "button" in the normal
    // state but stays below the 0x1000002 of "button:active".
    EXPECT_EQ(button->activeColor, Color(200, 200, 200));
    // No rule names the folding pane as its subject, so only "*" reaches it.
    EXPECT_EQ(root.font.size, 9.5);

    // The caller owns the style that getStyle returns, hence the unique_ptr.
    auto x = std::unique_ptr<Skin::TopLevelStyleImpl>(skin->getStyle(nullptr, nullptr));
    Point margins;
    // A style of no type sees only "*" of these rules.
    EXPECT_FALSE(x->getMargins(margins, 0));
    const Skin::Directive::Part xe = part("x");
    Skin::TopLevelStyleImpl xs(xe, skin->context);
    ASSERT_TRUE(xs.getMargins(margins, 0));
    EXPECT_EQ(margins, Point(2, 2));  // the later of two equal rules
}

TEST_F(StyleFixture, InheritIsPerGroup) {
    auto skin = skinOf(
        "outer { weight: 5; frame: 3px; position: 1/1; style: shift; }\n"
        "inner.pos { position: inherit; } inner.frame { frame: inherit; } inner { font: 2px; }\n");
    Skin::Directive::Path path{part("outer")};
    // The null first argument makes this the outermost style, with nothing above it to inherit
    // from.
    const Skin::StyleImpl outer(nullptr, &path, skin->context);
    auto childOf = [&](const char* cls, auto check) {
        // The part must be on the path before the inner style is made from it, and must stay there
        // until the check has run. The scope covers just this one call, so each child starts again
        // from the path with only outer on it.
        Skin::PathScope scope(path, part("inner", cls));
        const Skin::StyleImpl inner(&outer, &path, skin->context);
        check(inner);
    };
    int w = 0, text = 0;
    double width = 0;
    childOf("pos", [&](const Style& s) {
        // The weight comes through although only "position: inherit" is written.
        EXPECT_TRUE(s.getWeight(w, 0));  // the weight belongs to the position group
        EXPECT_EQ(w, 5);
        EXPECT_EQ(s.margins(Point()), Point(1, 1));
        EXPECT_FALSE(s.getFrameWidth(width, 0));
        EXPECT_FALSE(s.getTextStyle(text, 0));  // the style group is never inherited
    });
    childOf("frame", [&](const Style& s) {
        EXPECT_TRUE(s.getFrameWidth(width, 0));
        EXPECT_EQ(width, 3);
        // The same holds the other way round: inheriting the frame does not bring the weight
        // along.
        EXPECT_FALSE(s.getWeight(w, 0));
    });
    // A rule does match this child, but none of its attributes says inherit, so the frame of the
    // outer style stays out of reach.
    childOf(nullptr, [&](const Style& s) { EXPECT_FALSE(s.getFrameWidth(width, 0)); });
}

TEST_F(StyleFixture, GettersAndTheirForms) {
    auto skin = skinOf(
        "a { style: shift; font: bold; frame: 7px rounded #444444; position: center middle 10/3 1/2/3/4 4; "
        "weight: 2 3; }\n"
        ".help { font: 1px; } * { frame: 2px; } label { font: 3px; }\n");
    Skin::TopLevelStyleImpl a(part("a"), skin->context);
    // Clearing the bits 0x12001 of 0x30000 leaves 0x20000, and "shift" sets 0x2001, which gives
    // 0x22001. The bit 0x20000 shows that foreign bits survive, and the lost 0x10000 that the
    // group is replaced and not merged.
    int text = 0x30000;
    ASSERT_TRUE(a.getTextStyle(text, 0));
    EXPECT_EQ(text, 0x22001);
    Font* f = nullptr;
    ASSERT_TRUE(a.getFont(f, 0));
    // The rule says only "bold", so the family and the size checked here are the skin's defaults.
    EXPECT_EQ(f->family, u"Lucida Sans");
    EXPECT_EQ(f->size, 12);
    EXPECT_EQ(f->style, Font::kBold);
    LineStyle line;
    ASSERT_TRUE(a.getLineStyle(line, 0));
    EXPECT_EQ(line.lineCap, LineStyle::kLineCapRound);
    EXPECT_EQ(a.frameWidth(0), 7);
    // Hex 44 is 68 in decimal.
    EXPECT_EQ(a.frameColor(kBlackColor), Color(68, 68, 68));
    EXPECT_EQ(a.alignment(), 0x12);
    // The later position token wins: "10/3" sets margins too, but "1/2/3/4" follows and gives 1/2
    // as the offset and 3/4 as the margins. The single 4 after it is the spacing.
    EXPECT_EQ(a.margins(Point()), Point(3, 4));
    EXPECT_EQ(a.offset(Point()), Point(1, 2));
    EXPECT_EQ(a.spacing(0), 4);
    // Of the two numbers in "weight: 2 3" the last one counts.
    EXPECT_EQ(a.weight(0), 3);

    // A class without a type: the font comes from ".help" and the frame from "*".
    auto help = std::unique_ptr<Skin::TopLevelStyleImpl>(skin->getStyle(nullptr, "help"));
    ASSERT_TRUE(help->getFont(f, 0));
    EXPECT_EQ(f->size, 1);
    EXPECT_EQ(help->frameWidth(0), 2);
    // The style keeps the rules alive after the skin is gone.
    auto icon = std::unique_ptr<Skin::TopLevelStyleImpl>(skin->getStyle("helpicon", nullptr));
    skin = nullptr;
    EXPECT_EQ(icon->frameWidth(0), 2);
    // Neither "label" nor ".help" fits the type helpicon, and "*" sets no font.
    EXPECT_FALSE(icon->getFont(f, 0));
}

TEST_F(StyleFixture, ApplyingASubtreeStylesItAsPartOfItsTree) {
    auto skin = skinOf("outer inner { font: rgb(9, 9, 9); } outer { font: Tahoma; }");
    Probe* root = new Probe("outer");
    Probe* mid = root->add(new Probe("middle"));
    Probe* inner = mid->add(new Probe("inner"));
    // Not in a frame: the subtree stands alone and nothing matches.
    skin->apply(mid);
    // The rule needs an outer view above inner, and the walk that starts at mid does not see root
    // here, although root is its parent.
    EXPECT_EQ(inner->styled, 0);
    EXPECT_EQ(mid->styled, 0);
    // The size is computed anew even when no view was styled.
    EXPECT_EQ(mid->recomputes, 1);

    // In a frame under the outer view: its name matches, its font comes down.
    HeadlessFrame frame(200, 100);
    frame->addView(root);
    // The frame holds the tree from here on, so the reference from new is given up only after
    // addView.
    root->release();
    ASSERT_TRUE(mid->isAttached());
    root->setViewSize(Rect(0, 0, 100, 100));
    mid->setViewSize(Rect(1, 2, 30, 40));
    // Attaching and resizing may already have sent messages, so the counters are cleared just
    // before the call under test.
    mid->recomputes = 0;
    root->recomputes = 0;
    root->invalidated.clear();
    skin->apply(mid);
    // The outer view lends its name and font to the matching, but is not itself styled when a
    // subtree is applied.
    EXPECT_EQ(root->styled, 0);
    EXPECT_EQ(mid->styled, 0);  // no rule for it, none above it in this walk
    EXPECT_EQ(inner->styled, 1);
    EXPECT_EQ(inner->fontColor, Color(9, 9, 9));
    EXPECT_EQ(inner->font.family, u"Tahoma");
    EXPECT_EQ(mid->recomputes, 1);
    EXPECT_GE(root->recomputes, 1);  // passed up to the root
    ASSERT_FALSE(root->invalidated.empty());
    // The area is mid's own rectangle, in the coordinates of its parent.
    EXPECT_EQ(root->invalidated.back(), Rect(1, 2, 30, 40));

    // No rule anywhere: no applyStyle, but sizes and the screen are renewed.
    auto none = skinOf("nothing { font: 1px; }");
    root->invalidated.clear();
    mid->recomputes = 0;
    none->apply(mid);
    // Still 1 from the earlier call, so the second skin did not call applyStyle on it.
    EXPECT_EQ(inner->styled, 1);
    EXPECT_EQ(mid->recomputes, 1);
    EXPECT_EQ(root->invalidated.size(), 1u);
}

TEST_F(StyleFixture, TheBuiltInSkinStylesASampleTree) {
    MvLib::ResourceInputData in(MvLib::ResourceName(u"DEFAULT.SKIN"));
    auto skin = MvLib::SharedRef<Skin>::adopt(new Skin(in, {}));
    Probe root("frame");
    Probe* pane = root.add(new Probe("pane"));
    Probe* button = pane->add(new Probe("button", nullptr, "nothing-special"));
    Probe* list = pane->add(new Probe("listbox"));
    Probe* label = pane->add(new Probe("label"));
    skin->apply(&root);
    EXPECT_EQ(button->fontColor, Color(35, 35, 35));
    EXPECT_EQ(button->activeColor, Color(200, 200, 200));
    // The background is known only as a Brush, so the cast checks at the same time that "?2"
    // produced a strip of frames.
    auto* strip = dynamic_cast<MultiBitmap*>(button->bg);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getFrameCount(), 2);
    // The four insets of the button image make the strip's source a bitmap of nine parts.
    EXPECT_NE(dynamic_cast<NinePartTiledBitmap*>(strip->source.get()), nullptr);
    EXPECT_EQ(list->fontColor, Color(122, 189, 255));
    EXPECT_EQ(label->fontColor, Color(200, 200, 200));
    EXPECT_EQ(label->font.size, 9.5);
    // A button id of the included text takes its own image.
    Probe* undo = pane->add(new Probe("button", nullptr, "undo"));
    // Applied to the new button alone, which is enough because its rule needs no view above it.
    skin->apply(undo);
    auto* undoStrip = dynamic_cast<MultiBitmap*>(undo->bg);
    ASSERT_NE(undoStrip, nullptr);
    // Pointer equality: the strip must use the bitmap the skin keeps under this name. at() throws
    // if the name was never loaded.
    EXPECT_EQ(undoStrip->source.get(), skin->context->bitmaps.at("#btn-undo.png").get());
}

TEST_F(StyleFixture, MarkupOfATreeIsWellFormed) {
    MvTest::TempDir dir;
    // An empty skin will do, because the markup tells of the views and not of the rules.
    auto skin = skinOf("");
    Probe root("pane");
    root.add(new Probe("label", "title", "x"));
    // The class holds all four characters that the writer has to escape inside an attribute.
    Probe* inner = root.add(new Probe("pane", "odd\"<&>", nullptr));
    inner->add(new Probe("button", nullptr, "undo"));
    const auto file = dir / "tree.xml";
    skin->writeMarkup(&root, MvLib::FS::FileInfo(MvLib::fromUtf8(file.string())));
    const auto bytes = MvTest::readFile(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<pane>\n"
              "\t<label class=\"title\" id=\"x\"/>\n"
              "\t<pane class=\"odd&quot;&lt;&amp;&gt;\">\n"
              "\t\t<button id=\"undo\"/>\n"
              "\t</pane>\n"
              "</pane>\n");
    // xmllint parses the file with a second, independent reader; --noout keeps it from printing
    // the tree, so only errors are reported.
    const auto r = MvTest::run({"xmllint", "--noout", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // With no view there is nothing to write, and not even an empty file may appear.
    skin->writeMarkup(nullptr, MvLib::FS::FileInfo(MvLib::fromUtf8((dir / "none.xml").string())));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.xml"));
    // The directory does not exist, so the file cannot be opened; that must surface as an
    // exception and not pass silently.
    EXPECT_THROW(
        skin->writeMarkup(&root, MvLib::FS::FileInfo(MvLib::fromUtf8((dir / "no/such/x.xml").string()))),
        std::ios_base::failure);
}

}  // namespace
