// A small effect on the maker's plug-in base for the tests: a gain with
// four parameters and three programs, whose hooks record their calls and
// whether the calling thread held the instance lock (another thread's
// tryEnter fails exactly then). The record is written, when
// PODOTEST_RECORD names a file, as the plug-in is destroyed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "podo/VST.h"
#include "sys/vstsdk/Entry.h"

namespace {

constexpr int32_t kParams = 4;
constexpr int32_t kPrograms = 3;
const char* const kNames[kParams] = {"Gain", "Pan", "Mix", "Mode"};
const char* const kLabels[kParams] = {"dB", "", "%", ""};

struct Chunk {
    char magic[4];
    float values[kParams];
    int32_t program;
    char names[kPrograms][24];
};

podoVSTIdentity identity() {
    podoVSTIdentity id;
    id.product = "Podotest";
    id.version = 0x01020304;
    id.uniqueID = vst2::fourCC('Q', 'V', 'T', '1');
    return id;
}

// State lives in one Chunk, so the chunk hooks can hand it out or replace it in a single step.
// Parameter values are shared by all programs; a program owns just its name.
class TestPlugin : public podoVSTEffectAutomated {
  public:
    explicit TestPlugin(audioMasterCallback master)
        : podoVSTEffectAutomated(master, kPrograms, kParams, identity()) {
        // Four characters fill the array without a terminator; onSetChunk compares the same four
        // bytes.
        std::memcpy(state_.magic, "PDT1", 4);
        // The processing hooks multiply by value 0 times 2, so the default 0.5 passes the signal
        // at unity gain.
        for (int i = 0; i < kParams; ++i) state_.values[i] = 0.5f;
        for (int p = 0; p < kPrograms; ++p) std::snprintf(state_.names[p], 24, "Program %d", p + 1);
    }

    ~TestPlugin() override {
        // Without the variable nothing is written. Mode "w" replaces an earlier file, so of
        // several instances the last one destroyed leaves its record.
        if (const char* path = std::getenv("PODOTEST_RECORD")) {
            if (FILE* f = std::fopen(path, "w")) {
                std::fputs(record_, f);
                std::fclose(f);
            }
        }
    }

    void onOpen() override { note("open"); }
    void onClose() override { note("close"); }
    void onSuspend() override { note("suspend"); }
    void onResume() override { note("resume"); }
    void onSetSampleRate(float) override { note("setSampleRate"); }
    void onSetBlockSize(int32_t) override { note("setBlockSize"); }
    void onProcessReplacing(float** in, float** out, int32_t frames) override {
        // Only the first block is noted, because a note starts a thread and takes room in the
        // fixed record.
        if (!processNoted_) note("processReplacing");
        processNoted_ = true;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] = in[c][i] * state_.values[0] * 2.0f;
    }
    void onProcess(float** in, float** out, int32_t frames) override {
        note("process");
        // Unlike onProcessReplacing, this adds to what the output already holds.
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] += in[c][i] * state_.values[0] * 2.0f;
    }
    void onSetParameter(int32_t index, float value) override {
        noteIndex("setParameter", index);
        state_.values[index] = value;
    }
    float onGetParameter(int32_t index) override {
        noteIndex("getParameter", index);
        return state_.values[index];
    }
    void onSetProgram(int32_t program) override {
        noteIndex("setProgram", program);
        // The program number is held twice, here and in curProgram; onSetChunk also sets both, so
        // that they agree.
        state_.program = program;
        curProgram = program;
    }
    void onSetProgramName(char* name) override {
        note("setProgramName");
        // A longer name is cut to 23 characters and its terminator.
        std::snprintf(state_.names[state_.program], 24, "%s", name);
    }
    void onGetProgramName(char* name) override {
        note("getProgramName");
        std::snprintf(name, 24, "%s", state_.names[state_.program]);
    }
    bool onGetProgramNameIndexed(int32_t, int32_t index, char* text) override {
        noteIndex("getProgramNameIndexed", index);
        if (index < 0 || index >= kPrograms) return false;
        std::snprintf(text, 24, "%s", state_.names[index]);
        return true;
    }
    bool onCopyProgram(int32_t destination) override {
        noteIndex("copyProgram", destination);
        // Copies the current program's name alone, since there are no values per program.
        std::memcpy(state_.names[destination], state_.names[state_.program], 24);
        return true;
    }
    int32_t onGetChunk(void** data, bool) override {
        note("getChunk");
        *data = &state_;
        // The caller gets a pointer into this object, not a copy: it ends with the plug-in, and
        // later changes show through it.
        return sizeof state_;
    }
    int32_t onSetChunk(void* data, int32_t size, bool) override {
        note("setChunk");
        // The size is tested first, so the comparison reads only from a block of the full length.
        if (size != static_cast<int32_t>(sizeof(Chunk)) || std::memcmp(data, "PDT1", 4) != 0) return 0;
        // Checked in a local copy, so a chunk with a bad program number leaves the present state
        // untouched.
        Chunk c;
        std::memcpy(&c, data, sizeof c);
        if (c.program < 0 || c.program >= kPrograms) return 0;
        // Names from outside may lack a terminator, and the name hooks print them as strings.
        for (auto& n : c.names) n[23] = 0;
        state_ = c;
        curProgram = c.program;
        return 1;
    }
    void onGetParameterName(int32_t index, char* text) override {
        noteIndex("getParameterName", index);
        std::strcpy(text, kNames[index]);
    }
    void onGetParameterLabel(int32_t index, char* text) override {
        noteIndex("getParameterLabel", index);
        std::strcpy(text, kLabels[index]);
    }
    void onGetParameterDisplay(int32_t index, char* text) override {
        noteIndex("getParameterDisplay", index);
        podoVSTEffectAutomated::onGetParameterDisplay(index, text);
    }
    void onBeginEdit(int32_t index) override { noteIndex("beginEdit", index); }
    void onEndEdit(int32_t index) override { noteIndex("endEdit", index); }
    intptr_t onVendorSpecific(int32_t index, intptr_t value, void* ptr, float) override {
        note("vendorSpecific");
        // The test's own code: the record so far.
        if (index == vst2::fourCC('r', 'e', 'c', '?') && ptr) {
            // value is the size of the caller's buffer; a longer record is cut. The line for this
            // very call is already in it.
            std::snprintf(static_cast<char*>(ptr), static_cast<std::size_t>(value), "%s", record_);
            return 1;
        }
        return 0;
    }

  private:
    bool lockHeld() {
        bool other = false;
        // The try has to come from a second thread, as a lock that readmits its owner would also
        // let the calling thread in.
        std::thread t([&] {
            other = lock.tryEnter();
            if (other) lock.leave();
        });
        // Joining first makes the result ready to read and keeps the captured reference valid.
        t.join();
        return !other;
    }
    void note(const char* what) {
        // Appends one line such as "open:L", with L for held and U for not held. A full record
        // cuts further lines instead of overrunning.
        const std::size_t at = std::strlen(record_);
        std::snprintf(record_ + at, sizeof record_ - at, "%s:%c\n", what, lockHeld() ? 'L' : 'U');
    }
    void noteIndex(const char* what, int32_t index) {
        char text[64];
        std::snprintf(text, sizeof text, "%s(%d)", what, index);
        note(text);
    }

    Chunk state_{};
    bool processNoted_ = false;
    char record_[16384] = {};
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    // Cleared first, so that the test after construction reports this instance and not an earlier
    // failure.
    podoVST::clearConstructionFailed();
    auto* p = new TestPlugin(audioMaster);
    if (podoVST::constructionFailed()) {
        delete p;
        return nullptr;
    }
    return p;
}
