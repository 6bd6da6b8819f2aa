/*
 * Checks how a plug-in's table of host parameters behaves: placing, replacing, appending,
 * clearing, moving and reading slots. Each test builds its own plug-in and compares three traces
 * of a call: the slots, the indices the parameter was told through setIndex, and, where a
 * RecordingDispatcher is attached, the notices sent to the host. Later tests cover how parameter
 * groups get names and ids, and the text conversions a parameter inherits when it does not
 * override them.
 */
#include <gtest/gtest.h>

#include "mvplug/HostParameters.h"
#include "mvplug/tests/TestPlugins.h"

using namespace MvPlug;
using MvPlugTest::RecordingDispatcher;
using MvPlugTest::ValueParameter;
using Group = AudioPlugin::ParameterGroup;

namespace {
// Returns the message of the exception that f throws, or an empty string when it throws nothing.
// Comparing the result with a non-empty text therefore proves both that the call threw and why.
std::string what(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(HostParameters, PlaceReplaceAndGroupCounts) {
    auto p = MvLib::makeRef<AudioPlugin>();
    RecordingDispatcher d(p.get());
    auto g = MvLib::makeRef<Group>(*p, u"Amp");
    auto a = MvLib::makeRef<ValueParameter>(u"a", g.get());
    auto b = MvLib::makeRef<ValueParameter>(u"b", g.get());

    EXPECT_EQ((p->setParameterAt(5, a)).get(), nullptr);
    EXPECT_EQ(g->count, 1);
    EXPECT_EQ((p->setParameterAt(5, a)).get(), a.get());  // itself: the slot is announced, the count stays
    EXPECT_EQ(g->count, 1);
    EXPECT_EQ((p->setParameterAt(5, b)).get(), a.get());
    EXPECT_EQ(g->count, 1);
    // Placing a again in its own slot did not call setIndex a second time; being replaced by b
    // told it -1.
    EXPECT_EQ(a->indices, (std::vector<int>{5, -1}));
    EXPECT_EQ(d.calls, (std::vector<std::string>{"slot 5", "slot 5", "slot 5"}));
    EXPECT_EQ((p->parameter(5)).get(), b.get());
    EXPECT_EQ((p->parameter(6)).get(), nullptr);
    // The table starts with 128 slots, so 127 is the last valid index here and both 128 and -1
    // throw.
    EXPECT_EQ(what([&] { p->parameter(128); }), "index : 128");
    EXPECT_EQ(what([&] { p->setParameterAt(-1, a); }), "index : -1");

    // Appending goes behind the 128 fixed slots even though most of them are empty, so a lands at
    // 128. The group count rises to 2 because b still sits in slot 5.
    p->addParameter(a);
    EXPECT_EQ(p->parameters().size(), 129u);
    EXPECT_EQ(a->indices.back(), 128);
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(what([&] { p->addParameter(nullptr); }), "null parameter");

    // Clearing empties the slots but keeps the grown table of 129. The parameters are told -2,
    // which sets this apart from the -1 of a replacement.
    p->removeAllParameters();
    EXPECT_EQ(p->parameters().size(), 129u);
    for (const auto& e : p->parameters()) EXPECT_EQ(e.get(), nullptr);
    EXPECT_EQ(a->indices.back(), -2);
    EXPECT_EQ(b->indices.back(), -2);
}

TEST(HostParameters, NormalizedValuesAndNotification) {
    struct Plugin : AudioPlugin {
        // Yields a value that names the slot: 4 gives 0.004, which cannot be mistaken for the 0.25
        // stored in the parameter.
        double getParameter(int index) override { return index / 1000.0; }
    };
    auto p = MvLib::makeRef<Plugin>();
    RecordingDispatcher d(p.get());
    auto a = MvLib::makeRef<ValueParameter>(u"a");
    p->setParameterAt(3, a);
    p->setNormalizedParameter(3, 0.25);
    EXPECT_EQ(a->value_, 0.25);
    EXPECT_EQ(p->normalizedParameter(3), 0.25);
    EXPECT_EQ(p->normalizedParameter(4), 0.004);  // an empty slot asks the plug-in
    p->setNormalizedParameter(4, 0.9);            // nothing to set
    EXPECT_THROW(p->setNormalizedParameter(200, 0.1), std::invalid_argument);
    // Drops the "slot 3" notice from the placing, so that the comparison below sees notifications
    // alone.
    d.calls.clear();
    p->notifyParameter(3);
    p->notifyParameter(4);
    p->notifyParameter(999);
    // An empty slot and an index beyond the table are both passed over silently, unlike the setter
    // above, which throws for 200.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"automate 3 0.250000"}));
}

TEST(HostParameters, AttachAndDetach) {
    auto p = MvLib::makeRef<AudioPlugin>();
    auto a = MvLib::makeRef<ValueParameter>(u"a");
    // The caller keeps this index and attachParameter updates it; -1 stands for not attached.
    int hostIndex = -1;
    EXPECT_EQ((p->attachParameter(hostIndex, a, 10)).get(), nullptr);
    EXPECT_EQ(hostIndex, 10);
    EXPECT_EQ((p->parameter(10)).get(), a.get());
    p->attachParameter(hostIndex, a, 20);  // moving empties the old slot
    EXPECT_EQ((p->parameter(10)).get(), nullptr);
    EXPECT_EQ((p->parameter(20)).get(), a.get());
    // The range is checked before the old slot is emptied, so a refused move leaves the parameter
    // where it was.
    EXPECT_EQ(what([&] { p->attachParameter(hostIndex, a, 128); }), "Invalid index : 128");
    EXPECT_EQ(hostIndex, 20);  // nothing changed
    EXPECT_EQ((p->parameter(20)).get(), a.get());
    // As a target, -1 is accepted and detaches the parameter, while 128 is an error.
    EXPECT_EQ((p->attachParameter(hostIndex, a, -1)).get(), nullptr);
    EXPECT_EQ(hostIndex, -1);
    EXPECT_EQ((p->parameter(20)).get(), nullptr);
    p->attachParameter(hostIndex, a, 7);
    p->detachParameter(hostIndex);
    EXPECT_EQ(hostIndex, -1);
    EXPECT_EQ((p->parameter(7)).get(), nullptr);
}

TEST(HostParameters, GroupsShareIdsByName) {
    auto p = MvLib::makeRef<AudioPlugin>();
    auto fx = MvLib::makeRef<Group>(*p, u"FX1");
    auto amp = MvLib::makeRef<Group>(*p, u"Amp");
    auto sub = MvLib::makeRef<Group>(*p, u"Mix", fx.get());
    auto again = MvLib::makeRef<Group>(*p, u"Amp");
    EXPECT_EQ(fx->id, 1);
    EXPECT_EQ(amp->id, 2);
    // A subgroup's name is put behind its parent's, and the joined name is what gets the id.
    EXPECT_EQ(sub->name, u"FX1 Mix");
    EXPECT_EQ(sub->id, 3);
    EXPECT_EQ(again->id, 2);
    // Four group objects share three entries, because the second "Amp" found the first one's id.
    EXPECT_EQ(p->groups().size(), 3u);
}

TEST(HostParameters, DefaultTextForms) {
    struct Cases {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {{u"0.25", true, 0.25}, {u"abc", false, 0.7}, {u"  1e-1", true, 0.1}, {u"", false, 0.7}};
    for (const auto& c : cases) {
        ValueParameter v(u"v");
        // Starts from a value that no case parses to, so a failed conversion shows that it left
        // the value alone.
        v.value_ = 0.7;
        // ValueParameter::textToValue returns 0 for everything, so the 0.25 expected here has to
        // come from the inherited fromText itself.
        EXPECT_EQ(v.fromText(c.text), c.ok);
        EXPECT_DOUBLE_EQ(v.value_, c.value);
    }
    ValueParameter v(u"v");
    v.value_ = 0.5;
    EXPECT_EQ(v.displayText(), u"0.50");
    EXPECT_EQ(v.shortName(), u"v");
    EXPECT_EQ(v.defaultValue(), 0.0);
}
