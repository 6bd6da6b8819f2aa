// Insert units of groups and send units of performances through the program
// and performance documents: written with their parameters, read back by the
// factories and the parameters' own text forms.
#include <gtest/gtest.h>

#include <string>

#include "DocTestSupport.h"
#include "mvlib/InputData.h"
#include "mvplug/params/Param.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/Bank.h"

using namespace ZV;
namespace BW = ZV::BankWriter;

namespace {

// The reader's own message, after the frame's position prefix.
template <typename F>
std::string errorOf(F&& f) {
    // The tests take an empty result to mean that f returned without throwing. Only types derived
    // from std::exception are caught here; anything else goes on to gtest.
    try {
        f();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        // Only the first "; " counts, and cut + 2 steps over both of its characters: "a; b; c"
        // becomes "b; c". A message without it is kept whole, so an error raised elsewhere still
        // shows in the comparison.
        const auto cut = what.find("; ");
        return cut == std::string::npos ? what : what.substr(cut + 2);
    }
    return "";
}

std::u16string u(const std::string& s) {
    return MvLib::fromUtf8(s);
}

// Every parameter away from its default, each to its own value, so that a
// parameter read into the wrong place shows.
template <typename Unit>
void spread(Unit& unit, int seed) {
    // The normalized values run from 0.1 to 0.87, clear of both ends. With seed 7, parameter 0 is
    // given 0.59, parameter 4 gets 0.87 and parameter 5 starts again at 0.1. Two neighbours are at
    // least 0.07 apart, well above the 0.02 the round trips tolerate; after twelve parameters the
    // values repeat.
    for (int k = 0; k < unit.paramCount; ++k) unit.param(k).setNormalized(0.1 + 0.07 * ((seed + k) % 12));
}

// A state-mode sound set: one wave and one program the documents refer to by
// position, and the loads that read documents from texts into it.
struct EffectSet {
    Bank bank;
    MvLib::SharedRef<MvPlug::Wave> wave = DocTest::makeWave(u"w");
    MvLib::SharedRef<Program> program = MvLib::makeRef<Program>();
    MvLib::FS::PathList folders;
    // Members are constructed in the order of their declaration, and job is given bank and
    // folders, so both have to stay above it.
    ZVLoad job{bank, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State};
    DocTest::SchemaCheck schemas;

    // The bank is handed plain pointers while the set keeps its own references, so the tests can
    // use wave and program for splits and slots as long as the set lives.
    EffectSet() {
        bank.addWave(wave.get());
        program->name = u"p";
        bank.addProgram(program.get());
    }

    template <typename Item>
    std::u16string write(auto writer, Item& item) {
        // Each call gets a fresh context with the same settings, so nothing carries over from an
        // earlier write and the texts of two calls can be compared directly.
        SaveContext save(bank, {}, u"", SaveFilter::overwriteNone(), false, false);
        MvLib::IO::ucostringstream s;
        writer(save, s, item, false);
        return s.str();
    }
    // No test releases the pointer that comes back, and some still use it after further loads, so
    // a loaded program has to stay alive as long as the set does. The same holds for
    // readPerformance.
    Program* readProgram(const std::u16string& text) {
        MvLib::StringInputData d(u"p", text);
        return loadProgramData(job, MvLib::FS::FileInfo(), d);
    }
    Performance* readPerformance(const std::u16string& text) {
        MvLib::StringInputData d(u"f", text);
        return loadPerformanceData(job, MvLib::FS::FileInfo(), d);
    }

    // Both root and body go in as they are, without escaping, so callers must pass finished XML.
    // The namespace comes from the writer's own lookup for the kind, which keeps these handwritten
    // documents in step with the written ones.
    static std::u16string doc(const char* kind, const std::string& root, const std::string& body) {
        return u("<?xml version=\"1.0\" encoding=\"utf-16\"?><zv:" + std::string(kind) + " xmlns:zv=\"" +
                 MvLib::toUtf8(BW::namespaceOf(u(kind))) + "\" " + root + ">" + body + "</zv:" + kind + ">");
    }
    // A program of one default group whose insert element is given (placed
    // where the writer places it, before the sends).
    Program* programWithInsert(const std::string& insert) {
        // The group is given no insert, and the writer puts out no element for that, so the
        // spliced text is the only insert in the document. All the rest is the writer's own
        // output, which limits a reading error to what the caller passed.
        auto p = MvLib::makeRef<Program>();
        auto g = MvLib::makeRef<Group>();
        g->addWaveSplit(*wave, 60);
        p->addGroup(g.get());
        std::u16string text = write(BW::writeProgram, *p);
        // The search text includes the two tabs of the writer's indentation. If that layout
        // changed, find would return npos and insert would throw std::out_of_range before the
        // reader ran.
        text.insert(text.find(u"\t\t<zv:send"), u(insert));
        return readProgram(text);
    }
    // The performance has a name and the given fx elements but no slots, so the reader must accept
    // one without programs.
    Performance* performanceWithFx(const std::string& fx) {
        return readPerformance(doc("performance", "zv:name=\"f\"", fx));
    }
};

TEST(EffectDocuments, ProgramWithEveryInsertKindRoundTripsAndValidates) {
    EffectSet s;
    auto p = MvLib::makeRef<Program>();
    p->name = u"Inserts";
    // Group i carries insert kind i, so the index printed on a mismatch below is also the kind.
    for (int kind = 0; kind < FX::Insert::typeCount; ++kind) {
        auto g = MvLib::makeRef<Group>();
        g->name = FX::InsertTypeNames[kind];
        g->addWaveSplit(*s.wave, 60);
        // Kind 0 stands for no unit: its group keeps a null insert, and the text must then hold no
        // element of type "None".
        if (kind != 0) {
            // A unit from create already carries a reference that the caller owns, and adopt takes
            // it over without adding another. The group must hold a reference of its own, since
            // this one ends with the block while the insert is still read further down.
            auto unit = MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(kind));
            spread(*unit, kind);
            g->setInsert(unit.get());
        }
        p->addGroup(g.get());
    }
    const std::u16string first = s.write(BW::writeProgram, *p);
    EXPECT_EQ(s.schemas.errorsOfText(first, "program"), "");

    // One insert element per unit, one param line per parameter in index order.
    const std::string text = MvLib::toUtf8(first);
    EXPECT_NE(text.find("\t\t<zv:insert zv:type=\"Gloubi\">\n\t\t\t<zv:param zv:name=\"gain\" zv:value=\""),
              std::string::npos);
    EXPECT_NE(text.find("\t\t<zv:insert zv:type=\"Bitcrusher\">\n\t\t\t<zv:param zv:name=\"bits\" "),
              std::string::npos);
    EXPECT_EQ(text.find("zv:type=\"None\""), std::string::npos);

    Program* back = s.readProgram(first);
    // A different object has to come back; otherwise the comparisons below would hold the program
    // against itself.
    ASSERT_NE(back, p.get());
    ASSERT_EQ(back->groups().size(), p->groups().size());
    for (std::size_t i = 0; i < p->groups().size(); ++i) {
        const FX::Insert* was = p->groups()[i]->insert();
        const FX::Insert* is = back->groups()[i]->insert();
        // This has to be an ASSERT: past it, a unit that is null on one side only would be
        // dereferenced. The equal parameter counts are asserted for the same reason, before both
        // units are indexed with the same k.
        ASSERT_EQ(is == nullptr, was == nullptr) << i;
        if (!was) continue;
        EXPECT_NE(is, was);
        EXPECT_EQ(is->type, was->type);
        ASSERT_EQ(is->paramCount, was->paramCount);
        // The texts carry a few digits: the values agree to their precision.
        for (int k = 0; k < was->paramCount; ++k)
            EXPECT_NEAR(is->param(k).normalized(), was->param(k).normalized(), 0.02)
                << MvLib::toUtf8(FX::InsertTypeNames[was->type]) << " " << k;
    }
    // The name is set to the original's first, so the comparison does not hang on what name the
    // load gave the program. The texts must then match exactly, although the values were only
    // compared to 0.02: digits that were read once have to be written the same way again.
    back->name = p->name;
    EXPECT_EQ(MvLib::toUtf8(s.write(BW::writeProgram, *back)), text);
}

TEST(EffectDocuments, PerformanceWithEverySendKindRoundTripsAndValidates) {
    EffectSet s;
    // Eight kinds over six buses: two performances, the second with gaps.
    for (int part = 0; part < 2; ++part) {
        auto perf = MvLib::makeRef<Performance>();
        perf->name = u"Sends";
        // The second has kinds 7 and 8 on FX1 and FX3: buses between stay empty.
        perf->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(0), s.program.get(), std::uint8_t(0)).get());
        for (int bus = 0; bus < 6; ++bus) {
            // Part 0 gives kinds 1 to 6 on buses 0 to 5. Part 1 starts at kind 7 on bus 0, then
            // has kind 8 on index 1 * 2 = 2, and the check below drops the rest, which also keeps
            // bus * 2 inside the six buses.
            const int kind = part * 6 + bus + 1;
            if (kind >= FX::Effect::typeCount) continue;
            auto unit = Performance::EffectRef::adopt(FX::Effect::create(kind));
            spread(*unit, kind);
            // Output, mute and bypass all follow from the kind, so a unit read onto the wrong bus
            // shows. The flags meet in all four combinations: kind 1 is muted only, kind 2
            // neither, kind 3 both and kind 6 bypassed only.
            unit->output = std::uint8_t(7 + kind);
            unit->mute = kind % 2;
            unit->bypass = kind % 3 == 0;
            // The last parameter gets an automation index that differs for each kind, such as 4
            // for kind 1. Should the cast miss here, nothing is set, and the ASSERT on the unit
            // read back reports it.
            if (auto* a = dynamic_cast<MvPlug::AssignableAutomation*>(&unit->param(unit->paramCount - 1)))
                a->hostIndex = kind + 3;
            perf->effects[std::size_t(part == 1 ? bus * 2 : bus)] = unit;
        }
        const std::u16string first = s.write(BW::writePerformance, *perf);
        EXPECT_EQ(s.schemas.errorsOfText(first, "performance"), "") << part;
        const std::string text = MvLib::toUtf8(first);

        Performance* back = s.readPerformance(first);
        ASSERT_NE(back, perf.get());
        // The empty buses are compared too, so a unit that slipped into a gap of the second
        // performance is caught.
        for (std::size_t bus = 0; bus < 6; ++bus) {
            const FX::Effect* was = perf->effects[bus].get();
            const FX::Effect* is = back->effects[bus].get();
            ASSERT_EQ(is == nullptr, was == nullptr) << part << " " << bus;
            if (!was) continue;
            EXPECT_NE(is, was);
            EXPECT_EQ(is->type, was->type);
            EXPECT_EQ(is->output, was->output);
            EXPECT_EQ(is->mute, was->mute);
            EXPECT_EQ(is->bypass, was->bypass);
            for (int k = 0; k < was->paramCount; ++k)
                EXPECT_NEAR(is->param(k).normalized(), was->param(k).normalized(), 0.02)
                    << MvLib::toUtf8(FX::EffectTypeNames[was->type]) << " " << k;
            auto* a = dynamic_cast<const MvPlug::AssignableAutomation*>(&is->param(is->paramCount - 1));
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->hostIndex, was->type + 3);
        }
        // Unlike in the program test nothing is adjusted before the second write, so everything
        // the writer puts out has to survive the reading.
        EXPECT_EQ(MvLib::toUtf8(s.write(BW::writePerformance, *back)), text) << part;
    }
}

TEST(EffectDocuments, DelayTimeReadsInTheFormOfItsSync) {
    // The time's text follows the sync written before it: a tempo division
    // reads back as the same division, a free time as the same time.
    EffectSet s;
    for (int sync = 0; sync < 2; ++sync) {
        auto perf = MvLib::makeRef<Performance>();
        auto delay = Performance::EffectRef::adopt(FX::Effect::create(2));
        // The same 0.37 is stored under both settings of sync, so only parameter 5 decides in
        // which form parameter 6 is written.
        delay->param(5).setValue(sync);
        delay->param(6).setValue(0.37);
        perf->effects[0] = delay;
        const std::u16string first = s.write(BW::writePerformance, *perf);
        Performance* back = s.readPerformance(first);
        ASSERT_TRUE(back->effects[0]);
        // Sync is compared as a value, the time only through the second text: what was written as
        // a division or with a few digits need not come back as exactly 0.37.
        EXPECT_EQ(back->effects[0]->param(5).value(), sync);
        EXPECT_EQ(s.write(BW::writePerformance, *back), first) << sync;
    }
}

TEST(EffectDocuments, ProgramReaderMakesTheNamedInsertAndSkipsParametersItCannotSet) {
    EffectSet s;
    struct Case {
        const char* insert;
        int type;  // -1: no unit
        // This is the id of the one parameter looked at after reading. Finding it by id keeps the
        // table independent of the parameters' order in the unit.
        const char* checked;
        double normalized;  // of the checked parameter after reading
    };
    // The default is taken from a fresh unit of type 2, the Bitcrusher of the cases below, and not
    // written out as a number. The raw pointer owns a reference, hence the release.
    const FX::Insert* bits = FX::Insert::create(2);
    const double bitsDefault = bits->param(0).normalized();
    bits->release();
    const Case cases[] = {
        {"<zv:insert zv:type=\"Bitcrusher\"/>", 2, "bits", bitsDefault},
        // An unknown name is skipped and the next parameter still applies.
        {"<zv:insert zv:type=\"Saturation\"><zv:param zv:name=\"size\" zv:value=\"1\"/>"
         "<zv:param zv:name=\"threshold\" zv:value=\"1.00\"/></zv:insert>",
         8, "threshold", 1.0},
        // A text the parameter cannot read leaves it as it was.
        {"<zv:insert zv:type=\"Bitcrusher\"><zv:param zv:name=\"bits\" zv:value=\"many\"/></zv:insert>", 2,
         "bits", bitsDefault},
        // Insert parameters take no automation from the document.
        {"<zv:insert zv:type=\"Distortion\"><zv:param zv:name=\"feedback\" zv:value=\"0.50\" "
         "zv:automation=\"Param 05\"/></zv:insert>",
         7, "feedback", 0.5},
        {"<zv:insert zv:type=\"None\"><zv:param zv:name=\"gain\" zv:value=\"1\"/></zv:insert>", -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insert);
        Program* p = s.programWithInsert(c.insert);
        ASSERT_EQ(p->groups().size(), 1u);
        const FX::Insert* unit = p->groups()[0]->insert();
        // Type "None" leaves the group without a unit, and its param child is passed over without
        // an error.
        if (c.type < 0) {
            EXPECT_EQ(unit, nullptr);
            continue;
        }
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->type, c.type);
        for (int k = 0; k < unit->paramCount; ++k) {
            const MvPlug::VParamBase& param = unit->param(k);
            if (MvLib::toUtf8(param.id()) != c.checked) continue;
            EXPECT_NEAR(param.normalized(), c.normalized, 1e-3);
            auto* a = dynamic_cast<const MvPlug::AssignableAutomation*>(&param);
            ASSERT_NE(a, nullptr);
            // An index of -1 means that no automation is assigned. It must hold even in the case
            // whose document asks for "Param 05".
            EXPECT_EQ(a->hostIndex, -1);
        }
    }
    // Unknown parameters are skipped, but an unknown insert type makes the whole document fail.
    EXPECT_EQ(errorOf([&] { s.programWithInsert("<zv:insert zv:type=\"Wah\"/>"); }),
              "element zv:insert, attribute zv:type=\"Wah\": not one of the values it takes");
}

TEST(EffectDocuments, PerformanceReaderMakesUnitsPerBusAndFailsInTheSystemsWords) {
    EffectSet s;
    // Two elements name the same bus twice over, and the later one wins: on FX3 the Reverb
    // replaces the Delay, and on FX1 the type "None" removes the Chorus. Only index 2, which is
    // FX3, still holds a unit.
    Performance* p = s.performanceWithFx(
        "<zv:fx zv:bus=\"FX3\" zv:type=\"Delay\" zv:output=\"M 1\"/>"
        "<zv:fx zv:bus=\"FX3\" zv:type=\"Reverb\" zv:output=\"FX4\" zv:bypass=\"true\" zv:level=\"0.25\" "
        "zv:wet=\"50%\"><zv:param zv:name=\"roomsize\" zv:value=\"0.75\" zv:automation=\"Param 09\"/>"
        "<zv:param zv:name=\"damp\" zv:value=\"wet\"/></zv:fx>"
        "<zv:fx zv:bus=\"FX1\" zv:type=\"Chorus\" zv:output=\"S 3+4\" zv:mute=\"true\"/>"
        "<zv:fx zv:bus=\"FX1\" zv:type=\"None\" zv:output=\"None\">"
        "<zv:param zv:name=\"wet\" zv:value=\"1\"/></zv:fx>");
    for (std::size_t bus : {0u, 1u, 3u, 4u, 5u}) EXPECT_FALSE(p->effects[bus]) << bus;
    ASSERT_TRUE(p->effects[2]);
    const FX::Effect& reverb = *p->effects[2];
    EXPECT_EQ(reverb.type, int(FX::EffectType::Reverb));
    EXPECT_EQ(reverb.output, 4);
    EXPECT_TRUE(reverb.bypass);
    EXPECT_FALSE(reverb.mute);
    // The level and wet attributes of the element end up in parameters 2 and 0, and the level also
    // in the unit's own field. "50%" reads as 0.5.
    EXPECT_NEAR(reverb.param(2).value(), 0.25, 1e-6);
    EXPECT_FLOAT_EQ(reverb.level, 0.25f);
    EXPECT_NEAR(reverb.param(0).value(), 0.5, 1e-6);
    EXPECT_NEAR(reverb.param(3).value(), 0.75, 1e-6);
    auto* a = dynamic_cast<const MvPlug::AssignableAutomation*>(&reverb.param(3));
    ASSERT_NE(a, nullptr);
    // Here "Param 09" is taken over as index 9, while the insert reader ignores the same
    // attribute.
    EXPECT_EQ(a->hostIndex, 9);
    FX::Effect* fresh = FX::Effect::create(1);
    EXPECT_EQ(reverb.param(4).value(), fresh->param(4).value());  // "damp" could not read "wet"
    fresh->release();

    // Performances are stricter than programs in one point: a parameter name the unit does not
    // have stops the reading here, whereas an insert skips it.
    const struct {
        const char* fx;
        const char* error;
    } failures[] = {
        {"<zv:fx zv:bus=\"FX1\" zv:type=\"Wah\" zv:output=\"None\"/>",
         "element zv:fx, attribute zv:type=\"Wah\": not one of the values it takes"},
        {"<zv:fx zv:bus=\"FX1\" zv:type=\"Reverb\" zv:output=\"None\"><zv:param zv:name=\"size\" "
         "zv:value=\"1\"/></zv:fx>",
         "element zv:param, attribute zv:name=\"size\": the unit has no parameter of that name"},
        // A choice the parameter does not know is no unreadable number: it fails.
        {"<zv:fx zv:bus=\"FX1\" zv:type=\"Delay\" zv:output=\"None\"><zv:param zv:name=\"mode\" "
         "zv:value=\"Quad\"/></zv:fx>",
         "element zv:param, attribute zv:value=\"Quad\": not one of the values it takes"},
        {"<zv:fx zv:bus=\"FX1\" zv:type=\"Reverb\" zv:output=\"None\" zv:level=\"loud\"/>",
         "element zv:fx, attribute zv:level=\"loud\": not one of the values it takes"},
        {"<zv:fx zv:bus=\"FX1\" zv:type=\"Reverb\" zv:output=\"None\" zv:wet=\"most\"/>",
         "element zv:fx, attribute zv:wet=\"most\": not one of the values it takes"},
        {"<zv:fx zv:bus=\"FX1\" zv:type=\"Reverb\" zv:output=\"M 1+2\"/>",
         "element zv:fx, attribute zv:output=\"M 1+2\": not one of the values it takes"},
    };
    for (const auto& f : failures) EXPECT_EQ(errorOf([&] { s.performanceWithFx(f.fx); }), f.error) << f.fx;
}

TEST(EffectDocuments, AFailedDocumentLeavesEarlierUnitsAsTheyWere) {
    EffectSet s;
    Performance* first = s.performanceWithFx(
        "<zv:fx zv:bus=\"FX1\" zv:type=\"Reverb\" zv:output=\"M 1\">"
        "<zv:param zv:name=\"roomsize\" zv:value=\"0.25\"/></zv:fx>");
    Program* program = s.programWithInsert(
        "<zv:insert zv:type=\"Saturation\"><zv:param zv:name=\"threshold\" zv:value=\"0.25\"/></zv:insert>");
    // The plain pointers serve to compare identity later, and the texts to compare content: one
    // shows a unit that was replaced, the other a unit that was changed in place.
    const FX::Effect* reverb = first->effects[0].get();
    const FX::Insert* saturation = program->groups()[0]->insert();
    const std::u16string perfBefore = s.write(BW::writePerformance, *first);
    const std::u16string progBefore = s.write(BW::writeProgram, *program);

    // The document sets roomsize to 0.75 before it fails on "x", so a unit was already being
    // filled. If it were shared with the first performance, the 0.25 there would have changed.
    EXPECT_EQ(errorOf([&] {
                  s.performanceWithFx(
                      "<zv:fx zv:bus=\"FX1\" zv:type=\"Reverb\" zv:output=\"M 1\">"
                      "<zv:param zv:name=\"roomsize\" zv:value=\"0.75\"/><zv:param zv:name=\"x\" "
                      "zv:value=\"1\"/></zv:fx>");
              }),
              "element zv:param, attribute zv:name=\"x\": the unit has no parameter of that name");
    // The insert is complete here and the send after it fails. Only the fact of a failure matters,
    // so any message will do.
    EXPECT_NE(errorOf([&] {
                  s.programWithInsert(
                      "<zv:insert zv:type=\"Saturation\"><zv:param zv:name=\"threshold\" "
                      "zv:value=\"0.75\"/></zv:insert><zv:send zv:dest=\"FX9\"/>");
              }),
              "");
    EXPECT_EQ(first->effects[0].get(), reverb);
    EXPECT_EQ(program->groups()[0]->insert(), saturation);
    EXPECT_EQ(s.write(BW::writePerformance, *first), perfBefore);
    EXPECT_EQ(s.write(BW::writeProgram, *program), progBefore);
}

}  // namespace
