// The kit's test editor as a plug-in for the end-to-end tests: its chunk
// tells the parameter values, so a test reads what the controls did.
#include <cstdio>
#include <string>

#include "sys/vstgui/tests/TestEditor.h"
#include "sys/vstsdk/Entry.h"

namespace {

class KitPlugin : public KitTest::Plugin {
  public:
    explicit KitPlugin(audioMasterCallback m) : Plugin(m) {
        setUniqueID(('K' << 24) | ('i' << 16) | ('t' << 8) | 'T');
        setNumInputs(2);
        setNumOutputs(2);
        programsAreChunks();
        new KitTest::Editor(this);  // the effect owns its editor
    }
    // The host's wheel ('stCA', 'Whee').
    intptr_t vendorSpecific(int32_t index, intptr_t value, void*, float opt) override {
        auto* e = static_cast<AEffGUIEditor*>(getEditor());
        return e ? e->vendorWheel(index, value, opt) : 0;
    }
    int32_t getChunk(void** data, bool) override {
        chunk.clear();
        static const char* names[] = {"knob",   "onoff", "kick",  "edit", "menu",
                                      "slider", "movie", "meter", "drop"};
        for (int i = 0; i < KitTest::kNumTags; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%s=%.3f\n", names[i], double(params[i]));
            chunk += line;
        }
        *data = chunk.data();
        return int32_t(chunk.size());
    }
    std::string chunk;
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new KitPlugin(audioMaster);
}
