/*
 * Drives a plug-in object through its effect record, as a host would, against a fake host that
 * counts calls and answers from tables. The probe plug-in logs the virtuals it is interested in,
 * so one string comparison checks both which were reached and in what order. The host callback
 * carries no user pointer for the fake, so a global links it to the current test; the fixture sets
 * that before each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "sys/vstsdk/AEffGUIEditor.h"
#include "sys/vstsdk/AudioEffectX.h"

using namespace vst2;

namespace {

// A host that records its calls and answers from a table.
struct FakeHost {
    // Keyed by opcode. The maps are read with operator[], so an opcode without an entry counts as
    // 0 calls and answers 0.
    std::map<int32_t, int> calls;
    std::map<int32_t, intptr_t> answers;
    // Keyed by pin index and value, because inputs and outputs share one opcode and differ only in
    // value: 1 for an input, 0 for an output.
    std::map<std::pair<int32_t, intptr_t>, intptr_t> pinAnswers;
    intptr_t lastValue = 0;
    int32_t lastIndex = 0;
    const char* vendor = "Fake Vendor";
};
FakeHost* g_host = nullptr;

// Needs g_host to be set, so it may run only between SetUp and TearDown. A probe that lives in a
// test body is destroyed before TearDown.
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
    ++g_host->calls[opcode];
    g_host->lastIndex = index;
    g_host->lastValue = value;
    if (opcode == audioMasterPinConnected) return g_host->pinAnswers[{index, value}];
    if (opcode == audioMasterGetVendorString) {
        // An unbounded copy: the vendor text has to stay below the 256 bytes that
        // getHostVendorString provides.
        std::strcpy(static_cast<char*>(ptr), g_host->vendor);
        return 1;
    }
    return g_host->answers[opcode];
}

// Records which virtual the dispatcher reached, with what.
class Probe : public AudioEffectX {
  public:
    explicit Probe(audioMasterCallback m) : AudioEffectX(m, 2, 3) {}
    std::string log;
    // The overrides below copy this with strcpy into the dispatcher's 1024-byte buffer, so a test
    // text must be shorter than that. It is only a pointer: the string behind it must outlive the
    // calls.
    const char* text = "";
    bool keys = false;
    void open() override { log += "open "; }
    void close() override { log += "close "; }
    void suspend() override { log += "suspend "; }
    void resume() override { log += "resume "; }
    void setProgram(int32_t p) override { log += "setProgram" + std::to_string(p) + " "; }
    void setProgramName(char* n) override { log += std::string("setProgramName:") + n + " "; }
    void getProgramName(char* n) override { std::strcpy(n, text); }
    void getParameterName(int32_t i, char* t) override {
        log += "getParameterName" + std::to_string(i) + " ";
        std::strcpy(t, text);
    }
    bool getEffectName(char* n) override {
        std::strcpy(n, text);
        return true;
    }
    bool getVendorString(char* n) override {
        std::strcpy(n, text);
        return true;
    }
    int32_t getChunk(void** data, bool preset) override {
        // Static, since the caller reads the block after getChunk has returned. The size of 3
        // leaves out the terminating zero.
        static char bytes[] = "xyz";
        *data = bytes;
        log += preset ? "getChunk(preset) " : "getChunk(bank) ";
        return 3;
    }
    int32_t setChunk(void*, int32_t size, bool) override {
        log += "setChunk" + std::to_string(size) + " ";
        return 1;
    }
    int32_t processEvents(VstEvents* e) override {
        log += "events" + std::to_string(e->numEvents) + " ";
        return 1;
    }
    int32_t canDo(const char* t) override { return std::strcmp(t, "bypass") == 0 ? 1 : -1; }
    bool keysRequired() override { return keys; }
    bool getProgramNameIndexed(int32_t category, int32_t index, char* t) override {
        log += "indexed" + std::to_string(category) + "," + std::to_string(index) + " ";
        std::strcpy(t, text);
        return true;
    }
    ~Probe() override { ++destroyed; }
    // Counted outside the instance, because after effClose there is no object left to ask.
    static int destroyed;
};
int Probe::destroyed = 0;

class AudioEffectTest : public ::testing::Test {
  protected:
    void SetUp() override { g_host = &host; }
    void TearDown() override { g_host = nullptr; }
    intptr_t dispatch(Probe& p, int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0) {
        // Goes through the function pointer in the record, not straight to the virtual, so the
        // entry function with its magic check and its deletion on effClose is tested too.
        return p.getAeffect()->dispatcher(p.getAeffect(), op, index, value, ptr, opt);
    }
    FakeHost host;
};

TEST_F(AudioEffectTest, RecordAndSetters) {
    // A probe on the stack must not be sent effClose, which would delete it.
    Probe p(hostCallback);
    AEffect* e = p.getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numPrograms, 2);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(AudioEffect::fromEffect(e), &p);
    p.setUniqueID(fourCC('A', 'B', 'C', 'D'));
    p.setNumInputs(3);
    p.setNumOutputs(5);
    p.canProcessReplacing();
    p.programsAreChunks();
    p.canMono();
    p.isSynth();
    // fourCC puts the first letter in the highest byte: 'A' is 0x41, so the four letters give
    // 0x41424344.
    EXPECT_EQ(e->uniqueID, 0x41424344);
    EXPECT_EQ(e->numInputs, 3);
    EXPECT_EQ(e->numOutputs, 5);
    // Compares the whole word, so it also fails if the constructor leaves some other flag set.
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanMono | effFlagsIsSynth);
    p.isSynth(false);
    EXPECT_EQ(e->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(p.getPlugCategory(), kPlugCategUnknown);
}

TEST_F(AudioEffectTest, OpcodesReachTheirVirtuals) {
    // On the heap, because effClose at the end deletes it.
    auto* p = new Probe(hostCallback);
    dispatch(*p, effOpen);
    dispatch(*p, effMainsChanged, 0, 1);
    dispatch(*p, effMainsChanged, 0, 0);
    dispatch(*p, effSetProgram, 0, 1);
    char name[] = "Hello";
    dispatch(*p, effSetProgramName, 0, 0, name);
    void* data = nullptr;
    // Index 1 asks for the current preset, 0 for the whole bank; the log below tells the two
    // apart.
    EXPECT_EQ(dispatch(*p, effGetChunk, 1, 0, &data), 3);
    EXPECT_EQ(dispatch(*p, effGetChunk, 0, 0, &data), 3);
    EXPECT_EQ(std::memcmp(data, "xyz", 3), 0);
    char bytes[7] = {};
    EXPECT_EQ(dispatch(*p, effSetChunk, 0, 7, bytes), 1);
    EXPECT_EQ(dispatch(*p, effSetChunk, 0, 0, bytes), 0);  // no bytes: never reaches the plug-in
    // Laid out like an event list: count, reserved field, then event pointers. With a count of 0
    // the probe logs "events0" and the null pointers are not touched.
    struct {
        int32_t n;
        intptr_t reserved;
        VstEvent* e[2];
    } events{0, 0, {nullptr, nullptr}};
    EXPECT_EQ(dispatch(*p, effProcessEvents, 0, 0, &events), 1);
    char text[64];
    p->text = "Prog";
    // Index 2 and value 1 show up in the log as "indexed1,2": category first, then program.
    EXPECT_EQ(dispatch(*p, effGetProgramNameIndexed, 2, 1, text), 1);
    EXPECT_STREQ(text, "Prog");
    EXPECT_EQ(dispatch(*p, effCanDo, 0, 0, const_cast<char*>("bypass")), 1);
    EXPECT_EQ(dispatch(*p, effCanDo, 0, 0, const_cast<char*>("offline")), -1);
    EXPECT_EQ(dispatch(*p, effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(*p, effIdentify), fourCC('N', 'v', 'E', 'f'));
    // Keys: the published answer is 0 when the plug-in wants them.
    EXPECT_EQ(dispatch(*p, effKeysRequired), 1);
    p->keys = true;
    EXPECT_EQ(dispatch(*p, effKeysRequired), 0);
    // Null pointers where a host may pass them.
    for (int32_t op : {effGetProgramName, effGetParamName, effGetParamDisplay, effGetParamLabel,
                       effSetProgramName, effGetChunk, effSetChunk, effProcessEvents, effCanDo,
                       effGetEffectName, effGetVendorString, effGetProductString, effGetProgramNameIndexed,
                       effEditGetRect, effGetInputProperties, effGetOutputProperties})
        EXPECT_EQ(dispatch(*p, op, 0, 0, nullptr), 0) << op;
    // Compared after the null-pointer loop, so it also proves that none of the logging virtuals
    // ran for a null pointer. It must come before effClose, which destroys the log with the probe.
    EXPECT_EQ(
        p->log,
        "open resume suspend setProgram1 setProgramName:Hello getChunk(preset) getChunk(bank) setChunk7 "
        "events0 indexed1,2 ");
    const int before = Probe::destroyed;
    EXPECT_EQ(dispatch(*p, effClose), 1);  // frees the instance
    EXPECT_EQ(Probe::destroyed, before + 1);
}

TEST_F(AudioEffectTest, HostTextsAreCutAtTheirLimits) {
    Probe p(hostCallback);
    // Longer than the largest limit under test, yet short enough for the probe's strcpy. Even an
    // uncut copy of 301 bytes would stay inside the 400-byte area below, so a failed cut shows up
    // as a failed check and not as damaged memory.
    const std::string longText(300, 'x');
    p.text = longText.c_str();
    struct Case {
        int32_t opcode;
        std::size_t room;  // bytes the host owns, terminator included
    } cases[] = {{effGetProgramName, 24},
                 {effGetEffectName, 32},
                 {effGetVendorString, 64},
                 {effGetParamName, 64},
                 {effGetProgramNameIndexed, 24}};
    for (const Case& c : cases) {
        char area[400];
        std::memset(area, '#', sizeof area);
        dispatch(p, c.opcode, 0, 0, area);
        // For room = 24 the area holds 23 letters at 0 to 22 and the zero at 23; byte 24 must
        // still be '#'.
        EXPECT_EQ(std::strlen(area), c.room - 1) << c.opcode;
        EXPECT_EQ(area[c.room], '#') << c.opcode;  // nothing written past the terminator
    }
    // A cut never splits a character: 11 two-byte letters into 24 bytes keep 11.
    std::string umlauts;
    // 26 bytes in all. The limit leaves 23 for text, which would take the first byte of the
    // twelfth letter without its second, so the cut goes back to 22.
    for (int i = 0; i < 13; ++i) umlauts += "\xc3\xa4";
    p.text = umlauts.c_str();
    char area[64];
    dispatch(p, effGetProgramName, 0, 0, area);
    EXPECT_EQ(std::string(area), umlauts.substr(0, 22));
    // Incoming program names are held to the same limit.
    char incoming[100];
    // 99 letters go in and the probe should see 23; the space after them in the expected text
    // rules out a longer name.
    std::memset(incoming, 'n', sizeof incoming);
    incoming[99] = 0;
    dispatch(p, effSetProgramName, 0, 0, incoming);
    EXPECT_NE(p.log.find("setProgramName:" + std::string(23, 'n') + " "), std::string::npos);
}

TEST_F(AudioEffectTest, HostRequests) {
    Probe p(hostCallback);
    host.answers[audioMasterVersion] = 2400;
    EXPECT_EQ(p.getMasterVersion(), 2400);
    // audioMasterPinConnected answers 0 for a connected pin.
    host.pinAnswers[{1, 0}] = 1;
    EXPECT_TRUE(p.isOutputConnected(0));
    EXPECT_FALSE(p.isOutputConnected(1));
    EXPECT_TRUE(p.isInputConnected(1));
    EXPECT_EQ(host.lastValue, 1);  // value 1 asks about an input
    EXPECT_TRUE(p.wantEvents() == false);
    EXPECT_EQ(host.calls[audioMasterWantMidi], 1);
    // No answer is set for the time request, so the 0 comes back as a null pointer. The requested
    // fields travel in value.
    EXPECT_EQ(p.getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_EQ(host.lastValue, kVstTempoValid);
    host.answers[audioMasterBeginEdit] = 1;
    EXPECT_TRUE(p.beginEdit(2));
    // Only the begin opcode was given an answer of 1, so the end request reports false.
    EXPECT_FALSE(p.endEdit(2));
    p.setParameterAutomated(1, 0.25f);
    EXPECT_EQ(host.calls[audioMasterAutomate], 1);
    char vendor[65];
    host.vendor = "A vendor whose name is far longer than the sixty-four bytes that the interface allows";
    EXPECT_TRUE(p.getHostVendorString(vendor));
    // The buffer holds 65 bytes: 64 for the text and one for the zero.
    EXPECT_EQ(std::strlen(vendor), 64u);

    // Without a host every request answers nothing.
    Probe alone(nullptr);
    EXPECT_EQ(alone.getMasterVersion(), 0);
    // The case that needs its own test for a missing host: a bare 0 would mean connected.
    EXPECT_FALSE(alone.isOutputConnected(0));
    EXPECT_FALSE(alone.beginEdit(0));
    EXPECT_EQ(alone.getTimeInfo(0), nullptr);
}

class Frame;
// Opens up the protected frame and rectangle, so an editor can be tested without a real window.
struct GUIProbe : AEffGUIEditor {
    explicit GUIProbe(AudioEffect* e) : AEffGUIEditor(e) {}
    void setFrame(VSTGUI::CFrame* f) { frame = f; }
    // The record's order is top, left, bottom, right, so height comes before width.
    void setRect(int w, int h) { rect = {0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)}; }
};

// Global because the idle hook is a plain function pointer, and a lambda turns into one only if it
// captures nothing.
int g_frameIdles = 0;

TEST_F(AudioEffectTest, EditorThroughTheDispatcher) {
    Probe p(hostCallback);
    EXPECT_EQ(p.getAeffect()->flags & effFlagsHasEditor, 0);
    // On the heap, since the effect deletes an editor it still holds. The constructor registers
    // it, so setEditor is not called here.
    auto* ed = new GUIProbe(&p);
    EXPECT_EQ(p.getEditor(), ed);
    EXPECT_NE(p.getAeffect()->flags & effFlagsHasEditor, 0);
    ed->setRect(300, 200);
    ERect* r = nullptr;
    EXPECT_EQ(dispatch(p, effEditGetRect, 0, 0, &r), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->right, 300);
    EXPECT_EQ(r->bottom, 200);
    // Stands for the host's window; just its non-null address matters.
    int parent = 0;
    EXPECT_FALSE(ed->isOpen());
    EXPECT_EQ(dispatch(p, effEditOpen, 0, 0, &parent), 1);
    EXPECT_TRUE(ed->isOpen());
    // The frame's idle runs through the kit's calls, and the host gets idle time.
    AEffGUIEditor::frameCalls().idle = [](VSTGUI::CFrame*) { ++g_frameIdles; };
    dispatch(p, effEditIdle);
    EXPECT_EQ(g_frameIdles, 0);  // no frame yet
    // A made-up frame pointer. That works only because the idle hook above ignores its argument.
    ed->setFrame(reinterpret_cast<VSTGUI::CFrame*>(&parent));
    dispatch(p, effEditIdle);
    EXPECT_EQ(g_frameIdles, 1);
    EXPECT_EQ(host.calls[audioMasterIdle], 1);
    EXPECT_EQ(dispatch(p, effSetEditKnobMode, 0, 2), 1);
    // The knob mode is static, so it is shared by all GUI editors and keeps the value 2 after this
    // test.
    EXPECT_EQ(AEffGUIEditor::getKnobMode(), 2);
    // No text-key hook is installed and the probe does not override onKeyDown, so the key is
    // declined.
    EXPECT_EQ(dispatch(p, effEditKeyDown, 'a', 0, nullptr, 0), 0);
    dispatch(p, effEditClose);
    EXPECT_FALSE(ed->isOpen());
    // Takes the made-up pointer away before the editor is destroyed.
    ed->setFrame(nullptr);
    // The hook table is shared by the whole process; a hook left in it would also run for editors
    // in other tests.
    AEffGUIEditor::frameCalls().idle = nullptr;
    delete ed;  // the effect forgets it
    // A null pointer here also means that the probe's destructor, which deletes its editor, does
    // not delete this one a second time.
    EXPECT_EQ(p.getEditor(), nullptr);
    EXPECT_EQ(dispatch(p, effEditOpen, 0, 0, &parent), 0);
}

}  // namespace
