/*
 * Drives a VST 2 dispatcher the way a host does, through the AEffect record that vstPluginMain
 * returns, and checks the answers, the buffers written and the calls made back. Calls from the
 * plug-in side run through hostEntry into the FakeHost that g_host points to, while calls from the
 * host side end in a recording plug-in and editor whose fields the tests read. The host pointer,
 * plug-in factory and message presenter are shared by the whole process, so a test puts its own in
 * place before it creates the effect and sets the saved factory and presenter back afterwards.
 * Rendering and event calls are partly run under an AllocGuard, and several tests hold the engine
 * mutex on a second thread to see which calls still answer. State saving and loading has its own
 * fixture, which points TMPDIR at a directory it can inspect.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/PluginEditor.h"
#include "mvplug/PluginFactory.h"
#include "mvplug/VSTDispatcher.h"
#include "mvplug/tests/TestPlugins.h"
#include "mvui/dialogs/MessageBox.h"
#include "sys/win/Headless.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

using namespace MvPlug;
using namespace vst2;

namespace {

// A host: records its calls in fixed storage (no allocation on the audio path)
// and answers from settable values.
struct FakeHost {
    // These are the answers to the matching queries, so a test changes one before the call that
    // makes the dispatcher ask. A version of 0 makes vstPluginMain return null.
    intptr_t version = 2400, sampleRate = 48000, blockSize = 256, processLevel = 2;
    // With giveTime false the time query gets a null answer, and the transport then runs on its
    // own clock.
    bool canSizeWindow = true, giveTime = false;
    std::string chunkPath;
    VstTimeInfo time{};
    // Indexed by opcode. Opcodes outside 0 to 63 are still answered but not counted.
    int calls[64] = {};
    // The three last values are overwritten by each call, whatever its opcode, so they describe
    // the call of interest only when nothing else has asked the host since.
    int lastIndex = 0;
    intptr_t lastValue = 0;
    float lastOpt = 0;
    intptr_t answer(int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
        if (op >= 0 && op < 64) ++calls[op];
        lastIndex = index;
        lastValue = value;
        lastOpt = opt;
        switch (op) {
            case audioMasterVersion:
                return version;
            case audioMasterGetSampleRate:
                return sampleRate;
            case audioMasterGetBlockSize:
                return blockSize;
            case audioMasterGetCurrentProcessLevel:
                return processLevel;
            case audioMasterGetTime:
                // The answer is the address of a member, so a test can change time between blocks
                // and the next query sees the new values.
                return giveTime ? reinterpret_cast<intptr_t>(&time) : 0;
            case audioMasterCanDo:
                // With canSizeWindow false the comparison is skipped and the text is not read. Any
                // other text gets 0.
                return canSizeWindow && std::strcmp(static_cast<char*>(ptr), "sizeWindow") == 0;
            case audioMasterSizeWindow:
                return 1;
            case audioMasterGetChunkFile:
                if (chunkPath.empty()) return 0;
                std::strcpy(static_cast<char*>(ptr), chunkPath.c_str());
                return 1;
            default:
                return 0;
        }
    }
};
// The host callback is a plain function pointer with no argument for a host object, so the current
// one is found here. It must be set before vstPluginMain, which already asks for the version,
// because hostEntry uses it without a null check.
FakeHost* g_host = nullptr;
intptr_t hostEntry(AEffect*, int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
    return g_host->answer(op, index, value, ptr, opt);
}

// An editor without a window: opening and closing draw nothing, so isOpen() and setSize() show the
// bookkeeping of PluginEditor alone.
struct Editor : PluginEditor {
    using PluginEditor::PluginEditor;
    std::vector<MvUi::KeyCode> keys;
    // The answer of onKeyDown, which the host sees as 1 or 0 from effEditKeyDown.
    bool takeKeys = true;
    int knobChanges = 0;
    void openUi(void*, int) override {}
    void closeUi() override {}
    bool getInitialSize(int& w, int& h) override {
        w = 800;
        h = 600;
        return true;
    }
    void* nativeWindow() override { return nullptr; }
    // The key is stored before the answer is given, so a refused key is recorded too.
    bool onKeyDown(const MvUi::KeyCode& k) override {
        keys.push_back(k);
        return takeKeys;
    }
    void hostKnobModeChanged() override { ++knobChanges; }
};

// Records what the dispatcher passes on. The log of events and pieces uses fixed arrays because
// midiEvent and process run while an AllocGuard is active, where a growing vector would allocate.
struct GluePlugin : AudioPlugin {
    // The instance constructed last, or null once that one is destroyed. It lets a test see
    // whether a constructor ran when there is no effect to ask.
    static inline GluePlugin* last = nullptr;
    MidiEvent events[16];
    unsigned eventCount = 0;
    int processed[8] = {};
    // Counts every piece that was rendered, while processed keeps the sizes of the first eight.
    int pieces = 0;
    bool advanceItself = false;
    bool throwInProcess = false;
    // It is called on the rendering thread while the engine mutex is held, so a hook that blocks
    // keeps other threads out of the engine.
    std::function<void()> inProcess;  // runs inside every processed piece
    // The transport position at the start of the latest piece. It starts at -1 so that a position
    // of 0 can be told from no processing at all.
    double positionSeen = -1;
    // programSet starts at -100 because -1 is a value that does reach setProgram in a test; the
    // start value has to mean that no call came.
    int resumes = 0, suspends = 0, opens = 0, closes = 0, programSet = -100;
    GluePlugin() {
        last = this;
        auto* e = new Editor(this);
        setEditor(e);
        // setEditor has taken its own reference by now, so giving up the one from new leaves the
        // editor owned by the plug-in. Without this the editor would outlive it.
        e->release();
    }
    ~GluePlugin() override {
        if (last == this) last = nullptr;
    }
    void midiEvent(const MidiEvent* e, unsigned count) override {
        // Events past the sixteenth are dropped, so eventCount never passes the end of the array.
        for (unsigned i = 0; i < count && eventCount < 16; ++i) events[eventCount++] = e[i];
    }
    void process(float** ins, float** outs, int frames) override {
        // Thrown before anything is counted or written, so a failing piece leaves pieces and the
        // outputs as they were.
        if (throwInProcess) throw std::runtime_error("render failed");
        if (inProcess) inProcess();
        if (pieces < 8) processed[pieces] = frames;
        ++pieces;
        // Read before the clock moves, so this is the position of the first frame of the piece.
        positionSeen = transport().samplePosition;
        // Adds to output 0 and leaves the other outputs alone. An input of 0.5 gives 1.5 on a
        // cleared output, a second pass without clearing gives 3.0, and a nonzero value on another
        // output cannot come from here.
        for (int i = 0; i < frames; ++i) outs[0][i] += ins[0][i] + 1.0f;
        if (advanceItself) advanceTransport(frames);
    }
    void open() override { ++opens; }
    void close() override { ++closes; }
    void resume() override { ++resumes; }
    void suspend() override { ++suspends; }
    void setProgram(int p) override { programSet = p; }
    std::u16string programName(int p) override {
        // The name of program 0 has 30 characters, more than the 24 that reach the host, so it
        // shows the cut. The others are short enough to arrive whole.
        return p == 0 ? u"A program name of thirty chars" : MvLib::format(u"P%d", p);
    }
    int numMidiPrograms() override { return 3; }
    std::u16string midiProgramName(int p) override { return MvLib::format(u"Midi %d", p); }
    int currentMidiProgram(int) override { return 2; }
    bool midiKeyName(int, uint8_t key, std::u16string& name) override {
        // Runs before the key is tested, so the hook also sees lookups of keys that have no name.
        if (inKeyName) inKeyName();
        if (key != 60) return false;
        name = keyName;
        return true;
    }
    std::u16string keyName = u"Middle C";
    std::function<void()> inKeyName;  // runs in every key-name lookup
};

// One effect with its host and plug-in, created and closed for each test. Dialogs are collected
// instead of shown, so a test can count them.
struct Glue : ::testing::Test {
    FakeHost host;
    // Must stay above init: members are built in this order, and init puts the factory for
    // GluePlugin in place. Read after that, saved would hold the test's own factory and the
    // destructor would leave it installed.
    PluginFactoryFunction saved = pluginFactory();
    VSTInit<GluePlugin> init;
    AEffect* e = nullptr;
    std::vector<MvUi::MessageRequest> dialogs;
    MvUi::MessagePresenter savedPresenter;

    Glue() {
        g_host = &host;
        resetReportQueue();
        // The presenter captures this fixture, so it is installed before the effect exists, to
        // catch dialogs from its creation, and must be replaced before dialogs is destroyed.
        savedPresenter = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            dialogs.push_back(r);
            return MvUi::MessageReply{0, {}, {}};
        });
        e = vstPluginMain(&hostEntry);
    }
    ~Glue() override {
        // Closing comes first, while the host, the presenter and the factory are still those the
        // effect was created with. The effect must not be used after effClose. The test for null
        // covers an effect that could not be created.
        if (e) dispatch(effClose);
        setPluginFactory(saved);
        MvUi::setMessagePresenter(savedPresenter);
    }
    // Goes through the function pointer of the record, as a host would. The defaults are zero and
    // null, so a call with the opcode alone also tests what happens when a buffer is missing.
    intptr_t dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        return e->dispatcher(e, op, index, value, ptr, opt);
    }
    // The cast holds because init makes the factory create a GluePlugin, and user points to the
    // plug-in the dispatcher owns.
    GluePlugin& plugin() { return *static_cast<GluePlugin*>(e->user); }
    Editor& editor() { return *static_cast<Editor*>(plugin().editor()); }
};

}  // namespace

TEST(GlueEntry, AHostWithoutAVersionGetsNoPlugin) {
    FakeHost host;
    host.version = 0;
    g_host = &host;
    const PluginFactoryFunction saved = pluginFactory();
    // Cleared first, so that a null afterwards speaks for this call and not for an instance left
    // from before.
    GluePlugin::last = nullptr;
    {
        // The inner scope ends init before the saved factory is set back.
        VSTInit<GluePlugin> init;
        EXPECT_EQ(vstPluginMain(&hostEntry), nullptr);
        EXPECT_EQ(GluePlugin::last, nullptr);  // no constructor ran
    }
    setPluginFactory(saved);
}

// An exception must not cross the entry point into the host. It becomes one message with the text
// of the exception, and the host gets null.
TEST(GlueEntry, AFailingConstructorIsReportedAndGivesNull) {
    struct Throws : AudioPlugin {
        Throws() { throw std::runtime_error("Could not load settings"); }
    };
    FakeHost host;
    g_host = &host;
    const PluginFactoryFunction saved = pluginFactory();
    std::vector<std::u16string> texts;
    auto old = MvUi::setMessagePresenter([&](const MvUi::MessageRequest& r) {
        texts.push_back(r.text);
        return MvUi::MessageReply{0, {}, {}};
    });
    {
        VSTInit<Throws> init;
        // EXPECT and not ASSERT, because a failed ASSERT would return here and leave a presenter
        // installed that refers to the local texts.
        EXPECT_EQ(vstPluginMain(&hostEntry), nullptr);
    }
    EXPECT_EQ(texts, std::vector<std::u16string>{u"Could not load settings"});
    MvUi::setMessagePresenter(old);
    setPluginFactory(saved);
}

TEST_F(Glue, EffectRecord) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->flags, 0x131);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 16);
    EXPECT_EQ(e->numParams, 128);
    EXPECT_EQ(e->numPrograms, 64);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->uniqueID, fourCC('Z', 'e', 'l', 'v'));
    EXPECT_EQ(e->version, 10000);
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
    EXPECT_EQ(VSTDispatcher::fromEffect(e)->plugin.get(), e->user);
    // Any further reference held by the editor or the dispatcher would keep the plug-in alive
    // after effClose.
    EXPECT_EQ(plugin().refCount(), 1);  // the dispatcher's is the only reference
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(plugin().isOutputPinActive(i));
    // A record is an 8-byte header and 112 bytes for each speaker: 8 + 16 * 112 = 1800. Two
    // channels still get room for the eight speakers of the declared structure, 8 + 8 * 112 = 904.
    EXPECT_EQ(VSTDispatcher::arrangementBytes(16), 1800u);
    EXPECT_EQ(VSTDispatcher::arrangementBytes(2), 904u);
    // Checked before the second instance is created, because that goes through the same host and
    // its counters.
    EXPECT_EQ(host.calls[audioMasterVersion], 1);

    // A second instance is independent; closing it leaves the first working.
    AEffect* second = vstPluginMain(&hostEntry);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, e);
    // The second effect is closed by its own dispatcher function. The fixture closes only the
    // first.
    EXPECT_EQ(second->dispatcher(second, effClose, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(dispatch(effGetVstVersion), 2400);
}

// Opening pulls rate and block size from the host, and the later set opcodes replace them. The
// rate travels in the float argument and the block size in the integer value.
TEST_F(Glue, OpenAsksTheHostForRateAndBlockSize) {
    dispatch(effOpen);
    EXPECT_EQ(plugin().transport().sampleRate, 48000.0);
    EXPECT_EQ(plugin().transport().blockSize, 256);
    EXPECT_EQ(plugin().opens, 1);
    dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    dispatch(effSetBlockSize, 0, 64);
    EXPECT_EQ(plugin().transport().sampleRate, 96000.0);
    EXPECT_EQ(plugin().transport().blockSize, 64);
    // The value chooses the direction: 1 resumes and 0 suspends.
    dispatch(effMainsChanged, 0, 1);
    dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(plugin().resumes, 1);
    EXPECT_EQ(plugin().suspends, 1);
}

TEST_F(Glue, SimpleAnswers) {
    // The rows run in order on one plug-in, so what a row changes stays changed. Opcodes that
    // nothing handles, negative ones included, answer 0.
    struct Case {
        int32_t op;
        int32_t index;
        intptr_t value;
        intptr_t want;
    } cases[] = {
        {effIdentify, 0, 0, 0x4e764566},
        {effGetVstVersion, 0, 0, 2400},
        {effGetPlugCategory, 0, 0, 2},
        {effGetVendorVersion, 0, 0, 10000},
        {effCanBeAutomated, 77, 0, 1},
        {effGetNumMidiInputChannels, 0, 0, 16},
        {effGetNumMidiOutputChannels, 0, 0, 16},
        {effSetBypass, 0, 1, 1},
        {effGetProgram, 0, 0, 0},
        {effGetTailSize, 0, 0, 0},
        {effGetVu, 0, 0, 0},
        {effEditDraw, 0, 0, 0},
        {effStartProcess, 0, 0, 0},
        {effSetProcessPrecision, 0, 1, 0},
        {80, 0, 0, 0},
        {1000, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dispatch(c.op, c.index, c.value), c.want) << c.op;
    // The effSetBypass row above left this behind.
    EXPECT_TRUE(plugin().bypassed());
}

// The texts are matched exactly, with case: a capital R turns a known ability into an unknown one.
// Unknown texts and a missing text both answer 0.
TEST_F(Glue, CanDo) {
    struct Case {
        const char* text;
        intptr_t want;
    } cases[] = {{"receiveVstTimeInfo", 1},
                 {"sendVstEvents", 1},
                 {"sendVstMidiEvent", 1},
                 {"receiveVstEvents", 1},
                 {"receiveVstMidiEvent", 1},
                 {"midiProgramNames", 1},
                 {"ReceiveVstTimeInfo", 0},
                 {"sizeWindow", 0},
                 {"", 0},
                 {"bypass", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.want) << c.text;
    EXPECT_EQ(dispatch(effCanDo), 0);
    // Switching MIDI input off withdraws the event abilities and the channel counts but leaves the
    // time information ability.
    plugin().receivesMidi = false;
    EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 0);
    EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo")), 1);
    EXPECT_EQ(dispatch(effGetNumMidiOutputChannels), 0);
}

TEST_F(Glue, NamesAreCutToTheirBuffers) {
    char buf[80];
    // Filled with a nonzero byte so that the terminator can only come from the dispatcher. Without
    // it the comparison would run on into the filling.
    std::memset(buf, 'x', sizeof buf);
    dispatch(effGetProgramName, 0, 0, buf);
    EXPECT_STREQ(buf, "A program name of thirty");  // 24 characters
    EXPECT_EQ(std::strlen(buf), 24u);
    // Without a buffer this opcode answers 0, while the indexed one further down answers 1.
    EXPECT_EQ(dispatch(effGetProgramName), 0);
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 5, 0, buf), 1);
    EXPECT_STREQ(buf, "P5");
    // An index without a program gets an empty name, never the buffer's old text.
    for (int32_t index : {64, -1, 1000}) {
        std::strcpy(buf, "untouched");
        EXPECT_EQ(dispatch(effGetProgramNameIndexed, index, 0, buf), 1);
        EXPECT_STREQ(buf, "") << index;
    }
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 1);
    // No parameter object is set at index 3, so the name is made from the index, padded to three
    // digits, and the value is shown as 0.00.
    EXPECT_EQ(dispatch(effGetParamName, 3, 0, buf), 1);
    EXPECT_STREQ(buf, "Param003");
    EXPECT_EQ(dispatch(effGetParamDisplay, 3, 0, buf), 1);
    EXPECT_STREQ(buf, "0.00");
    EXPECT_EQ(dispatch(effGetParamDisplay, 3, 0, nullptr), 0);
    // The label opcode answers 0 and still empties the buffer, so a host that ignores the result
    // shows no leftover text.
    std::strcpy(buf, "label");
    EXPECT_EQ(dispatch(effGetParamLabel, 3, 0, buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(dispatch(effGetEffectName, 0, 0, buf), 1);
    EXPECT_STREQ(buf, "Zelvic");
    EXPECT_EQ(dispatch(effGetVendorString, 0, 0, buf), 1);
    EXPECT_STREQ(buf, "Morvik");
    EXPECT_EQ(dispatch(effGetEffectName), 0);
    EXPECT_EQ(dispatch(effGetVendorString), 0);
    EXPECT_EQ(dispatch(effGetProductString), 0);

    // A display text longer than 8 bytes, and a UTF-8 name cut by bytes.
    auto p = MvLib::makeRef<MvPlugTest::ValueParameter>(u"Gr\u00fc\u00dfe und mehr");
    struct Long : MvPlugTest::ValueParameter {
        using ValueParameter::ValueParameter;
        std::u16string displayText() override { return u"123456789012"; }
    };
    auto lp = MvLib::makeRef<Long>(u"x");
    plugin().setParameterAt(4, p);
    plugin().setParameterAt(5, lp);
    dispatch(effGetParamName, 4, 0, buf);
    // The cut counts UTF-8 bytes, not characters: G and r take 2, the two accented letters 2 each,
    // e and the space 1 each, 8 together. The literal is split because the e would otherwise be
    // read as another hex digit of the escape before it.
    EXPECT_EQ(std::string(buf),
              "Gr\xc3\xbc\xc3\x9f"
              "e ");
    // Twelve characters come in and eight go out, so with its terminator the display text takes
    // nine bytes of the host's buffer.
    dispatch(effGetParamDisplay, 5, 0, buf);
    EXPECT_STREQ(buf, "12345678");
}

TEST_F(Glue, ProgramsAndParameterText) {
    dispatch(effSetProgram, 0, 64);  // equal to the count: nothing
    EXPECT_EQ(plugin().programSet, -100);
    // The program count is 64, so 0 to 63 are valid. Only the upper end is tested before the
    // plug-in is called.
    dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(plugin().programSet, 3);
    dispatch(effSetProgram, 0, -1);  // reaches the plug-in, which ignores it
    EXPECT_EQ(plugin().programSet, -1);

    auto p = MvLib::makeRef<MvPlugTest::ValueParameter>(u"p");
    plugin().setParameterAt(2, p);
    EXPECT_EQ(dispatch(effString2Parameter, 2, 0, const_cast<char*>("0.75")), 1);
    EXPECT_EQ(p->value_, 0.75);
    // Text that is not a number is refused, and the parameter keeps its value.
    EXPECT_EQ(dispatch(effString2Parameter, 2, 0, const_cast<char*>("soft")), 0);
    EXPECT_EQ(dispatch(effString2Parameter, 3, 0, const_cast<char*>("0.5")), 0);  // no object
    EXPECT_EQ(dispatch(effString2Parameter, 2, 0, nullptr), 0);

    // Parameters go through their own function pointers, not the dispatcher. 0.25 is exact in
    // float and double, so the exact comparisons hold.
    e->setParameter(e, 2, 0.25f);
    EXPECT_EQ(p->value_, 0.25);
    EXPECT_EQ(e->getParameter(e, 2), 0.25f);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(Glue, OutOfRangeIndices) {
    char buf[16];
    // A host asking for a parameter out of range gets 0 and no report: hosts
    // set parameters from the audio thread. The name opcodes report it.
    EXPECT_EQ(e->getParameter(e, 500), 0.0f);
    e->setParameter(e, -3, 0.5f);
    e->setParameter(e, 128, 0.5f);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(dispatch(effGetParamName, 128, 0, buf), 0);
    EXPECT_EQ(dispatch(effGetParamDisplay, 128, 0, buf), 0);
    // ASSERT, because back() on an empty vector would be undefined. One report came from each of
    // the two name opcodes.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs.back().text, u"index : 128");
    EXPECT_EQ(dialogs.back().title, u"Warning");
    VstParameterProperties props{};
    EXPECT_EQ(dispatch(effGetParameterProperties, 128, 0, &props), 0);  // silently
    EXPECT_EQ(dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
    EXPECT_EQ(dialogs.size(), 2u);
}

// In the table a step is the range divided by the count, the small step a tenth of that, and the
// large step ten steps but no more than the range. For -0.5 to 0.5 in 4 steps this gives 0.25,
// 0.025, and 2.5 held to 1.0. The integer fields are the same values with the fraction dropped, so
// 0.25 becomes 0 and -0.5 becomes 0.
TEST_F(Glue, ParameterProperties) {
    struct Case {
        double min, max;
        int steps;
        float step, small, large;
        int32_t minI, maxI, stepI, largeI, flags;
    } cases[] = {
        {0, 1, 100, 0.01f, 0.001f, 0.1f, 0, 1, 0, 0, 70},
        {0, 127, 127, 1.0f, 0.1f, 10.0f, 0, 127, 1, 10, 78},
        {0, 1, 1, 1.0f, 0.1f, 1.0f, 0, 1, 1, 1, 1 | 2 | 4 | 8 | 64},
        {-0.5, 0.5, 4, 0.25f, 0.025f, 1.0f, 0, 0, 0, 1, 68},
    };
    auto g = MvLib::makeRef<AudioPlugin::ParameterGroup>(plugin(), u"Filter section");
    int index = 10;
    for (const Case& c : cases) {
        auto p =
            MvLib::makeRef<MvPlugTest::ValueParameter>(u"Cutoff frequency", nullptr, c.min, c.max, c.steps);
        plugin().setParameterAt(index, p);
        VstParameterProperties props;
        // Filled with a pattern so that a field the dispatcher leaves unwritten shows up as a
        // wrong value and not as a lucky zero.
        std::memset(&props, 0x55, sizeof props);
        ASSERT_EQ(dispatch(effGetParameterProperties, index, 0, &props), 1);
        EXPECT_FLOAT_EQ(props.stepFloat, c.step) << index;
        EXPECT_FLOAT_EQ(props.smallStepFloat, c.small) << index;
        EXPECT_FLOAT_EQ(props.largeStepFloat, c.large) << index;
        EXPECT_EQ(props.minInteger, c.minI) << index;
        EXPECT_EQ(props.maxInteger, c.maxI) << index;
        EXPECT_EQ(props.stepInteger, c.stepI) << index;
        EXPECT_EQ(props.largeStepInteger, c.largeI) << index;
        // The flags follow the numbers of a row: the bit of value 2 is missing where the bounds
        // are not whole, the bit of value 8 appears where the step is whole, and the bit of value
        // 1 where there is a single step.
        EXPECT_EQ(props.flags, c.flags) << index;
        EXPECT_EQ(props.displayIndex, index);
        EXPECT_STREQ(props.label, "Cutoff frequency");
        // The short label holds seven characters and a terminator, so the cut falls right after
        // the space.
        EXPECT_STREQ(props.shortLabel, "Cutoff ");
        EXPECT_EQ(props.category, 0);
        ++index;
    }
    VstParameterProperties props{};
    ASSERT_EQ(dispatch(effGetParameterProperties, 0, 0, &props), 1);  // no object
    // An index without an object is described like the first row, with the name made from its
    // number.
    EXPECT_EQ(props.flags, 70);
    EXPECT_STREQ(props.label, "Param000");

    auto grouped = MvLib::makeRef<MvPlugTest::ValueParameter>(u"Q", g.get());
    plugin().setParameterAt(30, grouped);
    ASSERT_EQ(dispatch(effGetParameterProperties, 30, 0, &props), 1);
    // Masked, because the other bits depend on the range and steps, which are tested above.
    EXPECT_EQ(props.flags & kVstParameterSupportsDisplayCategory, kVstParameterSupportsDisplayCategory);
    EXPECT_EQ(props.category, 1);
    EXPECT_EQ(props.numParametersInCategory, 1);
    EXPECT_STREQ(props.categoryLabel, "Filter section");
}

TEST_F(Glue, EditorOpcodes) {
    // The host passes the address of a pointer and gets the dispatcher's own rectangle back, so
    // there is nothing to free here.
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 800);
    EXPECT_EQ(rect->bottom, 600);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(dispatch(effEditGetRect), 0);
    // Any nonzero handle will do, since openUi ignores its parent.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x10)), 1);
    EXPECT_TRUE(editor().isOpen());
    EXPECT_EQ(dispatch(effEditIdle), 0);

    // How a key arrives: ASCII letters are turned to upper case and other characters such as 0xe9
    // stay as they are. A nonzero virtual key clears the character. Only the low byte of the
    // virtual key is kept, 0x1ff becoming 0xff, and the modifier loses its fraction, 2.9 becoming
    // 2.
    struct Key {
        int32_t index;
        intptr_t value;
        float opt;
        MvUi::KeyCode want;
    } keys[] = {{'a', 0, 0, {'A', 0, 0}},   {'z', 0, 8, {'Z', 0, 8}}, {'1', 0, 1, {'1', 0, 1}},
                {0xe9, 0, 0, {0xe9, 0, 0}}, {'a', 13, 0, {0, 13, 0}}, {200, 0x1ff, 2.9f, {0, 0xff, 2}}};
    for (const Key& k : keys) EXPECT_EQ(dispatch(effEditKeyDown, k.index, k.value, nullptr, k.opt), 1);
    // Keeps the loop below from reading past the keys that were recorded.
    ASSERT_EQ(editor().keys.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(editor().keys[i], keys[i].want) << i;
    editor().takeKeys = false;
    EXPECT_EQ(dispatch(effEditKeyDown, 'q'), 0);
    EXPECT_EQ(dispatch(effEditKeyUp, 'q'), 0);

    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 2), 1);
    // The value 2 selects linear knobs and 1 does not. The editor is told about both calls.
    EXPECT_TRUE(editor().hostLinearKnobs);
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 1), 1);
    EXPECT_FALSE(editor().hostLinearKnobs);
    EXPECT_EQ(editor().knobChanges, 2);
    EXPECT_EQ(dispatch(effEditClose), 0);
    EXPECT_FALSE(editor().isOpen());

    // Window size through the host, only when it can.
    editor().open(nullptr);
    EXPECT_TRUE(editor().setSize(640, 400));
    EXPECT_EQ(host.calls[audioMasterSizeWindow], 1);
    // Width travels as the index and height as the value. The request is the last call made, so
    // the recorded arguments are its own.
    EXPECT_EQ(host.lastIndex, 640);
    EXPECT_EQ(host.lastValue, 400);
    host.canSizeWindow = false;
    EXPECT_FALSE(editor().setSize(320, 200));
    // Still 1: when the host says it cannot size windows, the size request is not sent.
    EXPECT_EQ(host.calls[audioMasterSizeWindow], 1);
    editor().close();
}

TEST_F(Glue, EditorIdleCallsPumpTheWindowLayer) {
    // Input waiting for the editor's window arrives only through the pump.
    struct Clicks : Sys::Win::WindowListener {
        int downs = 0;
        void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
        void onMouseDown(const Sys::Win::MouseEvent&) override { ++downs; }
    } clicks;
    Sys::Win::Headless screen;
    // The platform is shared by the process, so the previous one is kept and put back at the end.
    Sys::Win::Platform* before = Sys::Win::Platform::install(&screen);
    Sys::Win::WindowSpec spec;
    spec.parent = 0x10;
    spec.rect = {0, 0, 100, 100};
    auto window = screen.open(spec, clicks);
    // The press waits in the screen until something pumps it. The count below rises because
    // effEditIdle did.
    screen.press(*window, {5, 5});
    dispatch(effEditIdle);
    EXPECT_EQ(clicks.downs, 1);
    // The window belongs to the headless screen, so it is closed while that platform is still
    // installed.
    window.reset();
    Sys::Win::Platform::install(before);
}

TEST_F(Glue, NotificationsBecomeHostCalls) {
    auto p = MvLib::makeRef<MvPlugTest::ValueParameter>(u"p");
    // Set directly on the object, so no notification has gone out yet. notifyParameter then sends
    // the value the parameter holds at that moment.
    p->value_ = 0.5;
    plugin().setParameterAt(7, p);
    plugin().notifyParameter(7);
    EXPECT_EQ(host.calls[audioMasterAutomate], 1);
    EXPECT_EQ(host.lastIndex, 7);
    EXPECT_EQ(host.lastOpt, 0.5f);
    plugin().dispatcher()->beginEdit(7);
    plugin().dispatcher()->endEdit(7);
    // Turns pin 0 into a mono bus. A change of the bus layout reaches the host as an IOChanged
    // call.
    plugin().setOutputBus(AudioPlugin::BusInfo(0, 1, 0, u"m"));
    plugin().programsChanged();
    plugin().midiKeyNamesChanged(0);
    EXPECT_EQ(host.calls[audioMasterBeginEdit], 1);
    EXPECT_EQ(host.calls[audioMasterEndEdit], 1);
    EXPECT_EQ(host.calls[audioMasterIOChanged], 1);
    EXPECT_EQ(host.calls[audioMasterUpdateDisplay], 2);
}

// What hosts poll from their idle comes from the names the plug-in
// published: it answers while another thread holds the engine mutex (a
// load, an editor's swap), so the audio thread's try-lock is never lost to it.
TEST_F(Glue, NamePollsAnswerWhileTheEngineIsTaken) {
    dispatch(effOpen);
    // The two flags run in opposite directions: held is set by the owner and cleared by the test,
    // released tells the test that the owner gave up waiting.
    std::atomic<bool> held{false}, released{false};
    std::thread owner([&] {
        AudioPlugin::Lock lock(plugin());
        held = true;
        // A poll that waited for the mutex would return only after this.
        for (int i = 0; i < 2000 && held.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Set before the lock is let go at the end of this scope. A poll that had waited for the
        // mutex could return only after this, and the check at the end would see it. The wait is
        // bounded, so such a failure does not hang the test.
        released = true;
    });
    while (!held.load()) std::this_thread::yield();
    char buf[80] = {};
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 5, 0, buf), 1);
    EXPECT_STREQ(buf, "P5");
    dispatch(effGetProgramName, 0, 0, buf);
    EXPECT_STREQ(buf, "A program name of thirty");
    EXPECT_EQ(dispatch(effHasMidiProgramsChanged, 16), 0);
    MidiProgramName name{};
    // The host fills in the index it asks about, and the dispatcher fills in the rest of the same
    // record.
    name.thisProgramIndex = 2;
    EXPECT_EQ(dispatch(effGetMidiProgramName, 0, 0, &name), 1);
    EXPECT_STREQ(name.name, "Midi 2");
    // The MIDI program of a channel and its key names too, also when the
    // audio thread marked them stale: then they are the names as they were.
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale" : "fresh");
        // The mark is set without taking the mutex, which the owner still holds. The names cannot
        // be rebuilt now, so the published ones must be given out.
        if (stale) plugin().markHostNamesStale();
        MidiProgramName current{};
        EXPECT_EQ(dispatch(effGetCurrentMidiProgram, 16, 0, &current), 1);
        EXPECT_EQ(current.thisProgramIndex, 2);
        EXPECT_STREQ(current.name, "Midi 2");
        MidiKeyName key{};
        key.thisKeyNumber = 60;
        EXPECT_EQ(dispatch(effGetMidiKeyName, 16, 0, &key), 1);
        EXPECT_STREQ(key.keyName, "Middle C");
    }
    EXPECT_FALSE(released.load());
    // Only EXPECT is used while the owner runs: an early return before the join would destroy a
    // joinable thread and end the process.
    held = false;
    owner.join();
}

// A poll's rebuild of stale names lets the mutex go between steps; what
// changed meanwhile makes it stale again, and the poll keeps the names as they were.
TEST_F(Glue, AStaleNamesBuildThatSawAChangeIsNotPublished) {
    dispatch(effOpen);
    // Asks for key 60 on channel 16, the one the tests use for slot 0, and copies the name out of
    // the record.
    auto keyName = [&] {
        MidiKeyName key{};
        key.thisKeyNumber = 60;
        EXPECT_EQ(dispatch(effGetMidiKeyName, 16, 0, &key), 1);
        return std::string(key.keyName);
    };
    EXPECT_EQ(keyName(), "Middle C");
    plugin().keyName = u"Changed";
    bool once = true;
    plugin().inKeyName = [&] {
        // Marks the names stale once, in the middle of the first rebuild. The first poll finds its
        // result outdated and keeps the old name. The second rebuild runs undisturbed and
        // publishes the new one.
        if (std::exchange(once, false)) plugin().markHostNamesStale();
    };
    plugin().markHostNamesStale();
    EXPECT_EQ(keyName(), "Middle C");
    EXPECT_EQ(keyName(), "Changed");
    // The hook refers to the local once, and the plug-in lives until the fixture is destroyed, so
    // the hook is removed before the test returns.
    plugin().inKeyName = nullptr;
}

TEST_F(Glue, MidiNames) {
    MidiProgramName name{};
    name.thisProgramIndex = 1;
    EXPECT_EQ(dispatch(effGetMidiProgramName, 0, 0, &name), 1);
    EXPECT_STREQ(name.name, "Midi 1");
    EXPECT_EQ(name.midiProgram, -1);
    EXPECT_EQ(name.parentCategoryIndex, -1);
    // The plug-in has three MIDI programs, 0 to 2, so 3 is the first index refused.
    name.thisProgramIndex = 3;
    EXPECT_EQ(dispatch(effGetMidiProgramName, 0, 0, &name), 0);
    EXPECT_EQ(dispatch(effGetMidiProgramName), 0);
    EXPECT_EQ(dispatch(effGetCurrentMidiProgram, 16, 0, &name), 1);  // slot 0 plays channel 16
    EXPECT_EQ(name.thisProgramIndex, 2);
    EXPECT_STREQ(name.name, "Midi 2");
    EXPECT_EQ(dispatch(effGetCurrentMidiProgram, 3, 0, &name), 0);
    // Switches off the program names and the input channel count. The key names below still answer
    // after this.
    plugin().midiProgramNames = false;
    EXPECT_EQ(dispatch(effGetCurrentMidiProgram, 16, 0, &name), 0);
    EXPECT_EQ(dispatch(effGetNumMidiInputChannels), 0);

    MidiKeyName key{};
    key.thisKeyNumber = 60;
    EXPECT_EQ(dispatch(effGetMidiKeyName, 16, 0, &key), 1);
    EXPECT_STREQ(key.keyName, "Middle C");
    // The record also gets the MIDI program that is current on the channel, 2 in this plug-in.
    EXPECT_EQ(key.thisProgramIndex, 2);
    key.thisKeyNumber = 61;
    EXPECT_EQ(dispatch(effGetMidiKeyName, 16, 0, &key), 0);
    EXPECT_EQ(dispatch(effGetMidiKeyName, 2, 0, &key), 0);
    EXPECT_EQ(dispatch(effGetMidiKeyName, 16), 0);

    // Each poll reports one change and clears it, so two kinds of change take two polls before the
    // answer is 0 again.
    EXPECT_EQ(dispatch(effHasMidiProgramsChanged, 16), 0);
    plugin().programsChanged();
    plugin().midiKeyNamesChanged(0);
    EXPECT_EQ(dispatch(effHasMidiProgramsChanged, 16), 1);  // the programs flag first
    EXPECT_EQ(dispatch(effHasMidiProgramsChanged, 16), 1);  // then the key names of slot 0
    EXPECT_EQ(dispatch(effHasMidiProgramsChanged, 16), 0);
}

TEST_F(Glue, EventsReachThePluginInHostOrder) {
    VstMidiEvent notes[3] = {};
    // Deliberately out of time order, because the events must arrive as the host listed them, not
    // sorted.
    const int frames[3] = {100, 10, 50};
    for (int i = 0; i < 3; ++i) {
        notes[i].type = kVstMidiType;
        notes[i].byteSize = sizeof(VstMidiEvent);
        notes[i].deltaFrames = frames[i];
        notes[i].midiData[0] = char(0x90);
        notes[i].midiData[1] = char(60 + i);
        // The top bit is set here and must be gone on arrival: 0x90 & 0x7f is 0x10.
        notes[i].midiData[2] = char(0x90);
        notes[i].detune = -20;
    }
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    // Laid out like the host's event list, whose array of pointers has a variable length, with
    // room for five. The sysex and the null entry between the notes must be skipped without ending
    // the walk.
    struct {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[5];
    } list = {5,
              0,
              {reinterpret_cast<VstEvent*>(&notes[0]), reinterpret_cast<VstEvent*>(&sysex), nullptr,
               reinterpret_cast<VstEvent*>(&notes[1]), reinterpret_cast<VstEvent*>(&notes[2])}};
    {
        // Hosts send events from the audio thread, so delivering them must not allocate.
        MvTest::AllocGuard guard;
        EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &list), 1);
    }
    ASSERT_EQ(plugin().eventCount, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin().events[i].frameOffset, frames[i]);
        EXPECT_EQ(plugin().events[i].data1, 60 + i);
        EXPECT_EQ(plugin().events[i].data2, 0x10);
        EXPECT_EQ(plugin().events[i].status, 0x90);
        EXPECT_EQ(plugin().events[i].detune, -20);
    }
    // A count of zero or below is an empty list and still answers 1. Only a missing list answers
    // 0.
    list.numEvents = 0;
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &list), 1);
    list.numEvents = -4;
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &list), 1);
    EXPECT_EQ(dispatch(effProcessEvents), 0);
    EXPECT_EQ(plugin().eventCount, 3u);
}

namespace {
// Two inputs and sixteen outputs, as the effect declares. Outputs start at 9, a value the plug-in
// does not produce, so untouched frames can be recognised. The pointer lists point into the
// vectors of this object, so a copy would still refer to the original.
struct Buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
    Buffers(int frames, float inValue = 0.5f, float outValue = 9.0f)
        : in(2, std::vector<float>(std::size_t(frames), inValue)),
          out(16, std::vector<float>(std::size_t(frames), outValue)) {
        for (auto& v : in) inPtr.push_back(v.data());
        for (auto& v : out) outPtr.push_back(v.data());
    }
};
}  // namespace

TEST_F(Glue, ProcessRunsWithoutAllocatingAndKeepsItsOwnClock) {
    dispatch(effOpen);  // block size 256 at 48 kHz
    // Longer than the blocks rendered, so the second half shows whether anything is written past
    // the frame count.
    Buffers b(512);
    {
        MvTest::AllocGuard guard;
        for (int i = 0; i < 3; ++i) e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 256);
        e->process(e, b.inPtr.data(), b.outPtr.data(), 256);
    }
    // Replacing cleared the outputs before the plug-in added input + 1; accumulating added once more.
    EXPECT_FLOAT_EQ(b.out[0][0], 3.0f);
    // Cleared by the replacing calls, and the plug-in writes to output 0 only.
    EXPECT_FLOAT_EQ(b.out[5][0], 0.0f);
    EXPECT_FLOAT_EQ(b.out[0][300], 9.0f);  // beyond the frames processed
    // Four blocks of 256. The plug-in did not move the clock, so the dispatcher did it after each
    // one.
    EXPECT_EQ(plugin().transport().samplePosition, 1024.0);
    // The factor 2 is quarter notes in a second, which is a tempo of 120.
    EXPECT_NEAR(plugin().transport().ppqPosition, 1024.0 / 48000.0 * 2.0, 1e-12);
    EXPECT_EQ(host.calls[audioMasterGetTime], 4);
    EXPECT_EQ(host.lastValue, 0x3e00);  // the time query's filter mask
    EXPECT_FALSE(plugin().offline());
    host.processLevel = kVstProcessLevelOffline;
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 16);
    EXPECT_TRUE(plugin().offline());

    // A plug-in that moves its own clock is not moved again.
    plugin().advanceItself = true;
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 100);
    // 1024 + 16 + 100. If the dispatcher moved the clock too, the last block would count twice and
    // give 1240.
    EXPECT_EQ(plugin().transport().samplePosition, 1140.0);
}

TEST_F(Glue, AudioNeverWaitsForTheEngineMutex) {
    dispatch(effOpen);
    Buffers b(64);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 7;
    note.midiData[0] = char(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    struct {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[1];
    } list = {1, 0, {reinterpret_cast<VstEvent*>(&note)}};
    // Another thread holds the mutex, as a load under it would.
    std::promise<void> held, done;
    std::thread other([&] {
        AudioPlugin::Lock lock(plugin());
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    const auto before = plugin().pieces;
    {
        MvTest::AllocGuard guard;
        EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &list), 1);
        e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 64);
    }
    EXPECT_EQ(plugin().pieces, before);  // not processed: silence
    // The buffers started at 9, so zeros mean that silence was written and the output was not just
    // left alone.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b.out[0][std::size_t(i)], 0.0f);
    // The event could not be delivered without the mutex and is waiting. It arrives with the next
    // block that gets the lock, at its old frame offset.
    EXPECT_EQ(plugin().eventCount, 0u);
    done.set_value();
    other.join();
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 64);
    ASSERT_EQ(plugin().eventCount, 1u);  // kept for the next block
    EXPECT_EQ(plugin().events[0].data1, 60);
    EXPECT_EQ(plugin().events[0].frameOffset, 7);
}

// A render loop that runs its blocks back to back, as an offline render
// does: an editor that waits for the mutex while a block runs has it before
// the loop processes another block.
TEST_F(Glue, AWaitingEditorGetsTheMutexBeforeTheNextBlockOfARenderLoop) {
    dispatch(effOpen);
    std::promise<void> entered, open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> started{0};
    std::atomic<bool> editorHadIt{false}, blockBeforeEditor{false}, stop{false};
    plugin().inProcess = [&] {
        // fetch_add returns the count before the increment, so only the first block stops at the
        // gate, holding the mutex. A later block that starts while the editor has not had its turn
        // is the failure being looked for.
        if (started.fetch_add(1) == 0) {
            entered.set_value();
            gate.wait();
        } else if (!editorHadIt) {
            blockBeforeEditor = true;
        }
    };
    std::thread render([&] {
        Buffers b(64);
        // The limit ends the thread even if stop is never set.
        for (long n = 0; !stop && n < 50'000'000; ++n)
            e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 64);
    });
    entered.get_future().wait();
    std::thread editorThread([&] {
        AudioPlugin::Lock lock(plugin());
        editorHadIt = true;
    });
    // Long enough for the editor to be waiting on the mutex the block holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Lets the first block finish. Now the editor, which has been waiting, and the loop, which
    // comes straight back, both want the mutex.
    open.set_value();
    editorThread.join();
    while (started.load() < 2) std::this_thread::yield();  // the loop goes on afterwards
    stop = true;
    render.join();
    // Cleared after the join, when no block can be running the hook, because it refers to locals
    // of this test.
    plugin().inProcess = nullptr;
    EXPECT_FALSE(blockBeforeEditor);
}

// The host promised blocks of at most 256 frames but sends 700. The dispatcher splits them into
// 256 + 256 + 188, so the plug-in is not given more than it was prepared for.
TEST_F(Glue, ALongHostBlockRunsInPieces) {
    dispatch(effOpen);
    Buffers b(700);
    plugin().pieces = 0;
    {
        MvTest::AllocGuard guard;
        e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 700);
    }
    EXPECT_EQ(plugin().pieces, 3);
    EXPECT_EQ(plugin().processed[0], 256);
    EXPECT_EQ(plugin().processed[1], 256);
    EXPECT_EQ(plugin().processed[2], 188);
    // Each frame must be rendered exactly once. A frame missed by the split would not have had 1
    // added to its input, and one rendered twice would hold 3.0.
    for (int i = 0; i < 700; ++i) ASSERT_FLOAT_EQ(b.out[0][std::size_t(i)], 1.5f) << i;
    EXPECT_EQ(plugin().transport().samplePosition, 700.0);
    EXPECT_EQ(host.calls[audioMasterGetTime], 1);  // one time query per host block
}

TEST_F(Glue, HostTimeInformation) {
    dispatch(effOpen);
    host.giveTime = true;
    host.time.samplePos = 1000;
    host.time.ppqPos = 8;
    host.time.tempo = 90;
    host.time.barStartPos = 4;
    host.time.cycleStartPos = 2;
    host.time.cycleEndPos = 6;
    host.time.timeSigNumerator = 3;
    host.time.timeSigDenominator = 8;
    // Two transport states and the bits of the query mask, which mark the other time fields as
    // filled in.
    host.time.flags = kVstTransportPlaying | kVstTransportCycleActive | 0x3e00;
    Buffers b(64);
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 64);
    // A reference to the live transport, so the checks after the second block read the new state
    // through it.
    const auto& t = plugin().transport();
    EXPECT_EQ(plugin().positionSeen, 1000.0);
    EXPECT_EQ(host.lastValue, 0x3e00);
    EXPECT_TRUE(t.playing);
    EXPECT_TRUE(t.cycleActive);
    EXPECT_FALSE(t.recording);
    EXPECT_EQ(t.tempo, 90.0);
    EXPECT_EQ(t.barStartPosition, 4.0);
    EXPECT_EQ(t.cycleEnd, 6.0);
    EXPECT_EQ(t.timeSigNumerator, 3);
    EXPECT_EQ(t.timeSigDenominator, 8);
    EXPECT_EQ(t.samplePosition, 1064.0);  // the plug-in did not move it: the own clock did
    // 64 frames at 48000 a second, times 90 / 60 = 1.5 quarter notes a second, added to the host's
    // position of 8.
    EXPECT_NEAR(t.ppqPosition, 8 + 64.0 / 48000.0 * 1.5, 1e-12);

    // Without the playing flag the position is no longer the host's.
    host.time.flags = 0;
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 64);
    EXPECT_FALSE(t.playing);
    // The host's record still says 1000, but without the playing flag it is not used, and the
    // clock goes on from 1064.
    EXPECT_EQ(plugin().positionSeen, 1064.0);
    EXPECT_EQ(t.tempo, 90.0);  // kept
}

TEST_F(Glue, AnExceptionInProcessIsQueuedNotShown) {
    // With no handler installed the exception goes to the report queue.
    setExceptionHandler(nullptr);
    dispatch(effOpen);
    plugin().throwInProcess = true;
    Buffers b(64);
    // Returns normally to the host although the plug-in threw.
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 64);
    EXPECT_TRUE(dialogs.empty());  // never a dialog on the audio thread
    dispatch(effEditIdle);         // the user-interface thread shows it
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, u"render failed");
}

TEST_F(Glue, PinProperties) {
    VstPinProperties pin{};
    EXPECT_EQ(dispatch(effGetOutputProperties, 16, 0, &pin), 0);
    EXPECT_EQ(dispatch(effGetOutputProperties, -1, 0, &pin), 0);
    EXPECT_EQ(dispatch(effGetInputProperties, 0, 0, nullptr), 0);
    plugin().setPinName(plugin().outputPins(), 3, u"Out 4 with a long name");
    ASSERT_EQ(dispatch(effGetOutputProperties, 3, 0, &pin), 1);
    // Outputs start out as stereo pairs, so pin 3 is the second half of the pair made of pins 2
    // and 3.
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
    EXPECT_STREQ(pin.label, "Out 4 with a long name");
    EXPECT_STREQ(pin.shortLabel, "Out 4 w");
    plugin().setOutputBus(AudioPlugin::BusInfo(4, 1, 0, u"mono"));
    ASSERT_EQ(dispatch(effGetOutputProperties, 4, 0, &pin), 1);
    EXPECT_EQ(pin.flags, kVstPinIsActive);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrMono);
    // Six pins from 8 on. Pin 9 lies inside the bus and reports the arrangement of the whole bus,
    // not of a pair.
    plugin().setOutputBus(AudioPlugin::BusInfo(8, 6, 0, u"5.1"));
    ASSERT_EQ(dispatch(effGetOutputProperties, 9, 0, &pin), 1);
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinUseSpeaker);
    EXPECT_EQ(pin.arrangementType, kSpeakerArr51);
    // Three pins have no arrangement: reported, and the host gets 0.
    plugin().setOutputBus(AudioPlugin::BusInfo(0, 3, 0, u"tri"));
    EXPECT_EQ(dispatch(effGetOutputProperties, 0, 0, &pin), 0);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, u"bad busmode");
}

namespace {
// Begins like the host's arrangement record but has its three speakers in place, so it can be
// built on the stack and passed by address.
struct Arrangement {
    int32_t type;
    int32_t numChannels;
    VstSpeakerProperties speakers[3];
};
// Takes at most three speakers, the size of the array. Fields that are not set are zero.
Arrangement arrangement(int32_t type, std::initializer_list<std::pair<const char*, int32_t>> speakers) {
    Arrangement a{};
    a.type = type;
    a.numChannels = int32_t(speakers.size());
    int i = 0;
    for (const auto& [name, t] : speakers) {
        std::strcpy(a.speakers[i].name, name);
        a.speakers[i++].type = t;
    }
    return a;
}
std::vector<std::u16string> inputBusNames(AudioPlugin& p) {
    std::vector<std::u16string> out;
    for (const auto& b : p.inputBuses()) out.push_back(b.name);
    return out;
}
}  // namespace

TEST_F(Glue, HostSpeakerArrangements) {
    // The input arrangement travels as an address in the integer value. The pointer argument, for
    // the outputs, may be null.
    auto set = [&](const Arrangement& a) {
        return dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&a), nullptr);
    };
    // Stereo on the two inputs: both active and named after the host's speakers.
    EXPECT_EQ(set(arrangement(kSpeakerArrStereo, {{"Left in", kSpeakerL}, {"Right in", kSpeakerR}})), 1);
    EXPECT_EQ(inputBusNames(plugin()), std::vector<std::u16string>{u"Stereo 1"});
    EXPECT_EQ(plugin().pinName(plugin().inputPins(), 1), u"Right in");
    VstPinProperties pin{};
    dispatch(effGetInputProperties, 1, 0, &pin);
    EXPECT_EQ(pin.flags & kVstPinIsStereo, kVstPinIsStereo);
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // Both answers are pointers into the dispatcher's data: the place for the inputs goes in the
    // value, the one for the outputs in the pointer argument.
    EXPECT_EQ(dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->type, kSpeakerArrStereo);
    EXPECT_EQ(in->numChannels, 2);

    // Mono: the second pin goes inactive; stereo again brings it back.
    EXPECT_EQ(set(arrangement(kSpeakerArrMono, {{"M", kSpeakerM}})), 1);
    EXPECT_FALSE(plugin().isInputPinActive(1));
    EXPECT_EQ(inputBusNames(plugin()).front(), u"Mono 1");
    EXPECT_EQ(set(arrangement(kSpeakerArrStereo, {{"L", kSpeakerL}, {"R", kSpeakerR}})), 1);
    EXPECT_TRUE(plugin().isInputPinActive(1));

    // User-defined layouts are walked speaker by speaker.
    EXPECT_EQ(set(arrangement(kSpeakerArrUserDefined, {{"a", kSpeakerR}, {"b", kSpeakerL}})), 1);
    // Right before left is not a stereo pair, so the two speakers become two mono buses.
    EXPECT_EQ(inputBusNames(plugin()), (std::vector<std::u16string>{u"Mono 0", u"Mono 1"}));
    // A low-frequency speaker fits neither a pair nor a mono bus here, so the layout is refused as
    // a whole.
    EXPECT_EQ(set(arrangement(kSpeakerArrUserDefined, {{"a", kSpeakerL}, {"b", kSpeakerLfe}})), 0);

    // More channels than pins: refused before any speaker is read.
    Arrangement big = arrangement(kSpeakerArr50, {{"L", kSpeakerL}, {"R", kSpeakerR}, {"C", kSpeakerC}});
    // Three channels against two input pins.
    EXPECT_EQ(set(big), 0);
    struct {
        int32_t type, numChannels;
    } header = {kSpeakerArr51, 6};  // only the header exists
    EXPECT_EQ(dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&header), nullptr), 0);
    header.numChannels = -1;
    EXPECT_EQ(dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&header), nullptr), 0);
    EXPECT_EQ(dispatch(effSetSpeakerArrangement), 0);
    EXPECT_EQ(inputBusNames(plugin()), (std::vector<std::u16string>{u"Mono 0", u"Mono 1"}));

    // A record that runs into memory the host does not have: its header and
    // first speaker end a page, the second speaker lies in an unreadable one.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    void* pages = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    // The header and one speaker, so that the record placed at the end of the first page has its
    // second speaker start exactly on the page that cannot be read.
    const std::size_t oneSpeaker = offsetof(VstSpeakerArrangement, speakers) + sizeof(VstSpeakerProperties);
    auto* cut = reinterpret_cast<VstSpeakerArrangement*>(static_cast<char*>(pages) + page - oneSpeaker);
    cut->type = kSpeakerArrStereo;
    cut->numChannels = 2;
    std::strcpy(cut->speakers[0].name, "Left in");
    cut->speakers[0].type = kSpeakerL;
    // The count claims two speakers and two would be allowed, so the dispatcher has to try the
    // second. It must answer 0 and not crash.
    EXPECT_EQ(dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(cut), nullptr), 0);
    EXPECT_EQ(inputBusNames(plugin()), (std::vector<std::u16string>{u"Mono 0", u"Mono 1"}));
    EXPECT_TRUE(plugin().isInputPinActive(1));
    // The first speaker was readable, but nothing of a failed record may be applied, its name
    // included.
    EXPECT_NE(plugin().pinName(plugin().inputPins(), 0), u"Left in");
    cut->numChannels = 1;  // all there
    cut->type = kSpeakerArrMono;
    EXPECT_EQ(dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(cut), nullptr), 1);
    EXPECT_EQ(inputBusNames(plugin()).front(), u"Mono 1");
    ::munmap(pages, 2 * page);
}

TEST_F(Glue, OutputArrangementOfMixedBuses) {
    // Four stereo buses, then eight mono ones.
    for (int pin = 8; pin < 16; ++pin)
        plugin().setOutputBus(AudioPlugin::BusInfo(pin, 1, 0, MvLib::format(u"Mono %d", pin)));
    for (int pin = 0; pin < 16; ++pin)
        plugin().setPinName(plugin().outputPins(), pin, MvLib::format(u"Out %d", pin + 1));
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // ASSERT, because the pointers are followed below and stay null if the call fails.
    ASSERT_EQ(dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
    // No single named arrangement covers a mix of stereo and mono buses, so the speakers are
    // listed one by one.
    EXPECT_EQ(out->type, kSpeakerArrUserDefined);
    EXPECT_EQ(out->numChannels, 16);
    // Sixteen speakers follow the header, more than the structure declares, so they are read
    // through a plain pointer.
    const VstSpeakerProperties* sp = out->speakers;
    for (int k = 0; k < 16; ++k) {
        // Pins 0 to 7 alternate left and right, so 3 is right, and pins from 8 on are mono.
        EXPECT_EQ(sp[k].type, k < 8 ? (k % 2 ? kSpeakerR : kSpeakerL) : kSpeakerM) << k;
        EXPECT_EQ(std::string(sp[k].name), "Out " + std::to_string(k + 1));
    }
    EXPECT_EQ(dispatch(effGetSpeakerArrangement, 0, 0, &out), 0);  // no place for the inputs
    EXPECT_EQ(VSTDispatcher::busModeOf(kSpeakerArr70Music), 0x107);
    EXPECT_EQ(VSTDispatcher::busModeOf(kSpeakerArrUserDefined), 0);
    EXPECT_EQ(VSTDispatcher::busModeOf(99), 0);
    EXPECT_EQ(VSTDispatcher::arrangementOf(0x108), kSpeakerArr71Music);
    // The two directions fail differently: an unknown arrangement gives bus mode 0, while a bus
    // mode without an arrangement throws.
    EXPECT_THROW(VSTDispatcher::arrangementOf(4), std::invalid_argument);
}

namespace {
// Keeps its state as bytes: "B" or "P" for bank or program, then the text.
struct StatePlugin : AudioPlugin {
    std::string state = "initial state";
    std::u16string lastPath;
    // Two ways to fail: refuse returns false, fail throws.
    bool refuse = false, fail = false;
    bool save(MvLib::IO::FileWriter& w, const std::u16string& path, char kind) {
        // Stored before either failure, so the path can be checked whatever the outcome.
        lastPath = path;
        if (refuse) return false;
        if (fail) {
            // Part of the data is written before the exception, so the caller has a started file
            // to get rid of.
            w.write("half", 4);
            throw std::runtime_error("Could not save the state");
        }
        w.writeU8(uint8_t(kind));
        w.write(state.data(), state.size());
        return true;
    }
    bool load(MvLib::IO::ByteReader& r, const std::u16string& path, char kind) {
        lastPath = path;
        if (fail) throw std::runtime_error("Could not load the state");
        // The length is tested before the first byte is looked at, so empty input is refused. The
        // wrong kind returns here too, before state is touched.
        if (refuse || r.remaining() < 1 || char(*r.view(1)) != kind) return false;
        const uint8_t* p = r.view(r.remaining());
        // view() does not move the reader, so the view still begins with the kind byte and one is
        // skipped: the 12 bytes of "Bother state" leave the 11 of "other state".
        state.assign(reinterpret_cast<const char*>(p) + 1, std::size_t(r.remaining() - 1));
        return true;
    }
    bool saveBank(MvLib::IO::FileWriter& w, const std::u16string& p) override { return save(w, p, 'B'); }
    bool saveProgram(MvLib::IO::FileWriter& w, const std::u16string& p) override { return save(w, p, 'P'); }
    bool loadBank(MvLib::IO::ByteReader& r, const std::u16string& p) override { return load(r, p, 'B'); }
    bool loadProgram(MvLib::IO::ByteReader& r, const std::u16string& p) override { return load(r, p, 'P'); }
};

struct ChunkGlue : ::testing::Test {
    FakeHost host;
    // Read before init is built, for the same reason as in Glue.
    PluginFactoryFunction saved = pluginFactory();
    VSTInit<StatePlugin> init;
    MvTest::TempDir tmp;
    AEffect* e = nullptr;
    ChunkGlue() {
        g_host = &host;
        // Set before the plug-in exists, so that a temporary file made for a chunk would be found
        // by filesInTemp().
        setenv("TMPDIR", tmp.path().c_str(), 1);
        e = vstPluginMain(&hostEntry);
    }
    ~ChunkGlue() override {
        // The effect may still hold a chunk, so it is closed while the directory and the host are
        // there.
        if (e) e->dispatcher(e, effClose, 0, 0, nullptr, 0);
        unsetenv("TMPDIR");
        setPluginFactory(saved);
    }
    intptr_t dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        return e->dispatcher(e, op, index, value, ptr, 0);
    }
    StatePlugin& plugin() { return *static_cast<StatePlugin*>(e->user); }
    VSTDispatcher& glue() { return *VSTDispatcher::fromEffect(e); }
    // Index 0 asks for the bank and 1 for the program. The bytes are copied at once because they
    // belong to the dispatcher, which lets them go at the next chunk call. A refused call gives an
    // empty string.
    std::string get(int index) {
        void* data = nullptr;
        const intptr_t n = dispatch(effGetChunk, index, 0, &data);
        return n > 0 ? std::string(static_cast<const char*>(data), std::size_t(n)) : std::string();
    }
    int filesInTemp() {
        int n = 0;
        for (auto it = std::filesystem::directory_iterator(tmp.path());
             it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }
};
}  // namespace

TEST_F(ChunkGlue, StateRoundTrip) {
    EXPECT_EQ(get(0), "Binitial state");
    EXPECT_EQ(filesInTemp(), 0);  // the temporary file has no name any more
    // The bytes stay readable after the call although no file is left in the directory.
    EXPECT_TRUE(glue().holdsChunk());
    EXPECT_EQ(get(1), "Pinitial state");
    EXPECT_EQ(plugin().lastPath, u"");  // the host names no chunk file

    std::string bank = "Bother state";
    // The value carries the size in bytes, and the index chooses bank or program as it does for
    // reading.
    EXPECT_EQ(dispatch(effSetChunk, 0, intptr_t(bank.size()), bank.data()), 1);
    EXPECT_FALSE(glue().holdsChunk());  // setting releases the chunk held
    EXPECT_EQ(plugin().state, "other state");
    std::string wrongKind = "Pprogram";
    // The same bytes are refused as a bank and accepted as a program, because their first byte
    // names the kind.
    EXPECT_EQ(dispatch(effSetChunk, 0, intptr_t(wrongKind.size()), wrongKind.data()), 0);
    EXPECT_EQ(dispatch(effSetChunk, 1, intptr_t(wrongKind.size()), wrongKind.data()), 1);
    EXPECT_EQ(plugin().state, "program");
    // A size of zero and a missing buffer are both refused, and the state stays as the last good
    // call left it.
    EXPECT_EQ(dispatch(effSetChunk, 0, 0, bank.data()), 0);
    EXPECT_EQ(dispatch(effSetChunk, 0, 5, nullptr), 0);
    EXPECT_EQ(plugin().state, "program");
}

TEST_F(ChunkGlue, TheChunkLivesUntilTheNextChunkCallOrMainsOn) {
    // The host's path is UTF-8: the two bytes of the accented letter must reach the plug-in as one
    // UTF-16 unit.
    host.chunkPath = "/songs/take \xc3\xa9.chunk";
    EXPECT_FALSE(get(0).empty());
    EXPECT_EQ(plugin().lastPath, u"/songs/take \u00e9.chunk");
    EXPECT_TRUE(glue().holdsChunk());
    dispatch(effMainsChanged, 0, 0);
    EXPECT_TRUE(glue().holdsChunk());
    // Switching on lets the chunk go, while switching off just before kept it.
    dispatch(effMainsChanged, 0, 1);
    EXPECT_FALSE(glue().holdsChunk());
    get(0);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, nullptr), 0);  // and releases what it held
    EXPECT_FALSE(glue().holdsChunk());
    plugin().refuse = true;
    void* data = nullptr;
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
    // A refused save leaves the host's pointer as it was.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(filesInTemp(), 0);
}

TEST_F(ChunkGlue, AFailingSaveOrLoadIsReportedAndLeavesNothingHeld) {
    std::vector<std::u16string> texts;
    // This fixture installs no presenter of its own, so the test collects the messages itself and
    // puts the old presenter back before texts is destroyed.
    auto old = MvUi::setMessagePresenter([&](const MvUi::MessageRequest& r) {
        texts.push_back(r.text);
        return MvUi::MessageReply{0, {}, {}};
    });
    EXPECT_FALSE(get(0).empty());
    plugin().fail = true;
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
    // The chunk from the successful call before is gone too, so a failed save does not leave old
    // data to be taken for new.
    EXPECT_FALSE(glue().holdsChunk());
    EXPECT_EQ(filesInTemp(), 0);
    std::string bank = "Bnew";
    EXPECT_EQ(dispatch(effSetChunk, 0, intptr_t(bank.size()), bank.data()), 0);
    // The plug-in threw before it changed its state.
    EXPECT_EQ(plugin().state, "initial state");
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Could not save the state", u"Could not load the state"}));
    MvUi::setMessagePresenter(old);
    // The lock was let go: the next call goes through.
    plugin().fail = false;
    EXPECT_EQ(get(1), "Pinitial state");
}
