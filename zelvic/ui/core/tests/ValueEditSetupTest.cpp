// The value-edit setups on the toolkit's sliding edits in a headless frame:
// range, default and steps per kind, typed text through the scripted native
// edit, the wheel with and without Shift, and values set by tag.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "mvui/testing/FakeTextEdit.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "zelvic/ui/core/ValueEdits.h"

using namespace ZV::Ui;
using MvUi::SlidingTextEdit;

namespace {

// Builds sliding edits in a headless frame, lets a setup function configure them and checks the
// ways a value gets in: typed text, the wheel, the edit table and direct calls. make creates and
// configures an edit, kind picks the setup for it, and type drives the scripted native edit.
// Values beyond the range that the setup gave end at its limit. This context numbers octaves so
// that key 60 is C4 and key 0 is C-1.
struct Context : MvPlug::Uix::UixContext {
    int octaveBase() const override { return 0; }
    bool showsNoteNumbers() const override { return false; }
};

using EditSetup = std::function<void(SlidingTextEdit*&, EditTable*)>;

// support and fakes are declared ahead of frame so that they exist before it and outlive it:
// members are built in this order and destroyed in reverse.
struct EditSetups : ::testing::Test {
    MvUiTest::ScopedTestSupport support;
    MvUiTest::ScopedFakeTextEdits fakes;
    MvUiTest::HeadlessFrame frame{300, 200};
    Context context;
    EditTable table{8};

    // A sliding edit in the frame, set up with the given tag.
    SlidingTextEdit* make(const EditSetup& setup, int tag = 3) {
        // The local reference ends on return; the pointer handed back stays valid as long as the
        // frame holds the view. The rectangle is the same for each edit, so tests that make them
        // in a loop remove the old one before the next.
        auto edit = SlidingTextEdit::create(nullptr, tag, u"", 6);
        edit->setViewSize(MvUi::Rect(10, 10, 70, 30));
        frame->addView(edit.get());
        SlidingTextEdit* e = edit.get();
        setup(e, &table);
        return e;
    }
    // Typed into the native edit and confirmed with Return.
    void type(SlidingTextEdit* e, const std::u16string& text) {
        frame->setFocusView(e);
        e->openNativeEdit();
        // A failing ASSERT_TRUE returns from this helper alone, and the calling test goes on.
        ASSERT_TRUE(fakes.last());
        fakes.last()->replaceAll(text);
        fakes.last()->pressReturn();
    }
    EditSetup kind(ValueEditKind k) {
        switch (k) {
            case ValueEditKind::Key:
                return [this](SlidingTextEdit*& e, EditTable* t) { setupKeyEdit(e, context, t); };
            case ValueEditKind::OptionalKey:
                return [this](SlidingTextEdit*& e, EditTable* t) { setupOptionalKeyEdit(e, context, t); };
            case ValueEditKind::MidiValue:
                return [](SlidingTextEdit*& e, EditTable* t) { setupMidiValueEdit(e, t); };
            case ValueEditKind::SignedMidiValue:
                return [](SlidingTextEdit*& e, EditTable* t) { setupSignedMidiValueEdit(e, t); };
            case ValueEditKind::Offset:
                return [](SlidingTextEdit*& e, EditTable* t) { setupOffsetEdit(e, t); };
            case ValueEditKind::Unit:
                return [](SlidingTextEdit*& e, EditTable* t) { setupUnitEdit(e, t); };
            case ValueEditKind::Float500:
                return [](SlidingTextEdit*& e, EditTable* t) { setupFloat500Edit(e, t); };
            case ValueEditKind::Percent:
                return [](SlidingTextEdit*& e, EditTable* t) { setupPercentEdit(e, t); };
        }
        // Reached just for a value outside the enumeration; the empty function would throw when
        // make calls it.
        return {};
    }
};

// The position in this list is also the tag in the first test and the index into its shown texts,
// so the order has to match there. Eight kinds fill tags 0 to 7 of the table.
const ValueEditKind kKinds[] = {ValueEditKind::Key,       ValueEditKind::OptionalKey,
                                ValueEditKind::MidiValue, ValueEditKind::SignedMidiValue,
                                ValueEditKind::Offset,    ValueEditKind::Unit,
                                ValueEditKind::Float500,  ValueEditKind::Percent};

}  // namespace

TEST_F(EditSetups, EveryKindGetsItsRangeDefaultStepsAndPair) {
    // An untouched edit supplies the toolkit's own steps: a form with a wheelStep or fineDivisor
    // of 0 leaves them as they are.
    const SlidingTextEdit plain(nullptr, 0, u"", 0);
    const char16_t* shown[] = {u"C-1", u"C-1", u"0", u"0", u"0", u"0", u"0", u"0"};
    int tag = 0;
    for (ValueEditKind k : kKinds) {
        const ValueEditForm& form = valueEditForm(k);
        SlidingTextEdit* e = make(kind(k), tag);
        const std::string what = "kind " + std::to_string(tag);
        EXPECT_EQ(e->min, form.minimum) << what;
        EXPECT_EQ(e->max, form.maximum) << what;
        EXPECT_EQ(e->defaultValue, form.defaultValue) << what;
        EXPECT_EQ(e->value, form.defaultValue) << what;
        EXPECT_EQ(e->increment, form.wheelStep != 0 ? form.wheelStep : plain.increment) << what;
        EXPECT_EQ(e->fineDivisor, form.fineDivisor != 0 ? form.fineDivisor : plain.fineDivisor) << what;
        EXPECT_EQ(e->getText(), shown[tag]) << what;
        EXPECT_EQ(table.at(tag), e) << what;
        ++tag;
    }
    // A tag beyond the table: configured, not entered.
    SlidingTextEdit* far = make(kind(ValueEditKind::Percent), 8);
    EXPECT_EQ(far->max, 100);
    EXPECT_EQ(table.at(8), nullptr);
    // Without a table, and with no edit at all.
    SlidingTextEdit* e = make([](SlidingTextEdit*& x, EditTable*) { setupOffsetEdit(x); }, 1);
    EXPECT_EQ(e->min, -50);
    // Tag 1 still belongs to the OptionalKey edit from the loop, because this setup was called
    // without the table.
    EXPECT_NE(table.at(1), e);
    SlidingTextEdit* none = nullptr;
    setupUnitEdit(none, &table);
    setupKeyEdit(none, context, &table);
    EXPECT_EQ(none, nullptr);
}

TEST_F(EditSetups, BaseSetups) {
    SlidingTextEdit* b = make([](SlidingTextEdit*& e, EditTable*) { setupIntEdit(e, -10, 20, 5); });
    EXPECT_EQ(b->getText(), u"5");
    // The formatter cuts the fraction off; rounding would show 13.
    b->setValue(12.9);
    EXPECT_EQ(b->getText(), u"12");
    EXPECT_EQ(b->increment, 1.0);
    // A divisor below 1 makes the Shift step larger: 1 / 0.1 = 10. The float edit below has a
    // divisor of 10, so its step shrinks from 0.1 to 0.01.
    EXPECT_EQ(b->fineDivisor, 0.1f);
    SlidingTextEdit* w = make([](SlidingTextEdit*& e, EditTable*) { setupInt32Edit(e, 0, 100000, 70000); });
    EXPECT_EQ(w->getText(), u"70000");  // a byte would wrap
    type(w, u"99999x");
    EXPECT_EQ(w->value, 99999);
    SlidingTextEdit* f = make([](SlidingTextEdit*& e, EditTable*) { setupFloatEdit(e, 0.5f, 0.0f, 2.0f); });
    EXPECT_EQ(f->getText(), u"0.50");
    EXPECT_EQ(f->max, 2.0);
    // The step is a float widened to double, so the expected value has to be as well: double(0.1f)
    // is not equal to 0.1.
    EXPECT_EQ(f->increment, double(0.1f));
    EXPECT_EQ(f->fineDivisor, 10.0f);
    SlidingTextEdit* m =
        make([](SlidingTextEdit*& e, EditTable* t) { setupMidiValueEdit(e, 1, 16, 1, t); }, 5);
    EXPECT_EQ(m->min, 1);
    EXPECT_EQ(m->max, 16);
    EXPECT_EQ(m->value, 1);
    EXPECT_EQ(table.at(5), m);
    // An edit without a formatter shows two decimals.
    auto plain = SlidingTextEdit::create(nullptr, 0, u"", 0);
    plain->setValue(0.5);
    EXPECT_EQ(plain->getText(), u"0.50");
}

TEST_F(EditSetups, TypedText) {
    // Start and expected value differ in the rows where the text counts and are the same where it
    // is rejected: letters, x and H9 hold no value. Leading digits are enough, so 12abc gives 12.
    // 1e8 ends at the limit of 500, which shows that the exponent is read; the 1 alone would give
    // 1.
    struct Case {
        ValueEditKind kind;
        double start;
        const char16_t* text;
        double value;
    };
    const Case cases[] = {
        {ValueEditKind::MidiValue, 64, u"-5", 0},
        {ValueEditKind::MidiValue, 64, u"127", 127},
        {ValueEditKind::MidiValue, 64, u"letters", 64},
        {ValueEditKind::MidiValue, 64, u"300", 127},
        {ValueEditKind::MidiValue, 64, u"12abc", 12},
        {ValueEditKind::Offset, 0, u"300", 50},
        {ValueEditKind::SignedMidiValue, 0, u"-300", -127},
        {ValueEditKind::Unit, 0.5, u"1.5", 1.0},
        {ValueEditKind::Unit, 0.5, u"-0.2", 0.0},
        {ValueEditKind::Unit, 0.5, u"0.25", 0.25},
        {ValueEditKind::Unit, 0.5, u"x", 0.5},
        {ValueEditKind::Float500, 0, u"750", 500},
        {ValueEditKind::Float500, 0, u"1e8", 500},
        {ValueEditKind::Percent, 0, u"101", 100},
        {ValueEditKind::Key, 0, u"C4", 60},
        {ValueEditKind::Key, 60, u"H9", 60},
        {ValueEditKind::OptionalKey, 60, u"none", -1},
    };
    for (const Case& c : cases) {
        SlidingTextEdit* e = make(kind(c.kind));
        e->setValue(c.start);
        type(e, c.text);
        EXPECT_EQ(e->value, c.value) << int(c.kind) << " '" << std::string(c.text, c.text + 1) << "...'";
        frame->removeView(e);
    }
}

TEST_F(EditSetups, ShownText) {
    SlidingTextEdit* k = make(kind(ValueEditKind::OptionalKey));
    k->setValue(-1);
    EXPECT_EQ(k->getText(), u"none");
    k->setValue(61);
    EXPECT_EQ(k->getText(), u"C#4");
    SlidingTextEdit* u = make(kind(ValueEditKind::Unit));
    u->setValue(0.25);
    EXPECT_EQ(u->getText(), u"0.25");
    SlidingTextEdit* o = make(kind(ValueEditKind::Offset));
    // Cut toward zero: rounding down would show -8.
    o->setValue(-7.8);
    EXPECT_EQ(o->getText(), u"-7");
}

TEST_F(EditSetups, WheelStepsWithAndWithoutShift) {
    // The expected values are start + distance * step, limited to the range; with Shift the step
    // is divided by the fine divisor. MidiValue from 64 gives 64 + 1 / 0.1 = 74, and from 120 the
    // 130 is held at 127; Unit gives 0.5 + 0.1 / 10 = 0.51.
    struct Case {
        ValueEditKind kind;
        double start;
        double distance;
        bool shift;
        double value;
    };
    const Case cases[] = {
        {ValueEditKind::MidiValue, 64, 1, false, 65}, {ValueEditKind::MidiValue, 64, -2, false, 62},
        {ValueEditKind::MidiValue, 64, 1, true, 74},  {ValueEditKind::MidiValue, 120, 1, true, 127},
        {ValueEditKind::Offset, 0, -1, true, -10},    {ValueEditKind::Percent, 50, 1, false, 51},
        {ValueEditKind::Key, 60, 1, false, 61},       {ValueEditKind::Unit, 0.5, 1, false, 0.6},
        {ValueEditKind::Unit, 0.5, 1, true, 0.51},    {ValueEditKind::Float500, 499.95, 1, false, 500},
    };
    for (const Case& c : cases) {
        SlidingTextEdit* e = make(kind(c.kind));
        e->setValue(c.start);
        frame->setFocusView(e);
        EXPECT_TRUE(frame.wheel(20, 20, c.distance, MvUi::kVerticalWheel,
                                MvUi::ButtonState(c.shift ? MvUi::kShift : 0u)));
        // Steps such as 0.1f have no exact binary value, so the sums are compared with a
        // tolerance.
        EXPECT_NEAR(e->value, c.value, 1e-6) << int(c.kind) << " " << c.distance << " " << c.shift;
        frame->setFocusView(nullptr);
        frame->removeView(e);
    }
}

TEST_F(EditSetups, ValuesByTag) {
    SlidingTextEdit* midi = make(kind(ValueEditKind::MidiValue), 0);
    SlidingTextEdit* offset = make(kind(ValueEditKind::Offset), 1);
    SlidingTextEdit* unit = make(kind(ValueEditKind::Unit), 2);
    SlidingTextEdit* wide = make(
        [](SlidingTextEdit*& e, EditTable* t) {
            // setupInt32Edit gets no table here, so the edit is entered by hand.
            t->add(e);
            setupInt32Edit(e, 0, 100000, 0);
        },
        3);
    // The unsigned type matters: 200 is limited to 127, while read as a signed byte it would be
    // -56 and end at 0.
    table.setValue(0, static_cast<unsigned char>(200));
    EXPECT_EQ(midi->value, 127);  // clamped by the control
    table.setValue(0, 42);
    EXPECT_EQ(midi->getText(), u"42");
    table.setValue(1, static_cast<signed char>(-3));
    EXPECT_EQ(offset->value, -3);
    table.setValue(2, 0.25f);
    EXPECT_EQ(unit->value, 0.25);
    table.setValue(2, true);
    EXPECT_EQ(unit->value, 1.0);
    // Needs more than 16 bits: cut to those, 70000 would become 4464.
    table.setValue(3, 70000u);
    EXPECT_EQ(wide->value, 70000);
    // Tags without a control, or beyond the table, change nothing.
    table.setValue(4, 1);
    // Valid tags end at 7, so 8 and -1 fall outside the table, while 4 above has a place with no
    // edit in it.
    table.setValue(8, 1);
    table.setValue(-1, 1);
    // Not while the user types into it.
    frame->setFocusView(midi);
    midi->openNativeEdit();
    table.setValueUnlessEditing(0, 7.0);
    EXPECT_EQ(midi->value, 42);
    // Taking the focus away ends the typing, so the same call now gets through and 7 replaces 42.
    frame->setFocusView(nullptr);
    table.setValueUnlessEditing(0, 7.0);
    EXPECT_EQ(midi->value, 7);
}
