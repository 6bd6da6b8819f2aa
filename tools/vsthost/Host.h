#pragma once
// A VST 2.x host of our own: loads a plug-in library, answers its host
// calls, and drives it through the dispatcher. One Plugin per instance.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sys/vst2/Vst2.h"

namespace vsthost {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The host's transport, answered to audioMasterGetTime.
struct Transport {
    double sampleRate = 44100;
    double samplePos = 0;
    double tempo = 120;
    double ppqPos = 0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool playing = true;
};

class Library {
  public:
    // Opens the shared library; LoadError when it cannot be loaded or has no
    // VSTPluginMain (nor main) entry.
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    vst2::EntryProc entry() const { return entry_; }
    const std::string& path() const { return path_; }

  private:
    void* handle_ = nullptr;
    vst2::EntryProc entry_ = nullptr;
    std::string path_;
};

class Plugin {
  public:
    // Calls the entry; LoadError when it returns null or a record without the magic.
    explicit Plugin(std::shared_ptr<Library> lib, double sampleRate = 44100, int blockSize = 512,
                    intptr_t hostVersion = vst2::kVstVersion);
    ~Plugin();  // closes the plug-in (effClose)
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    vst2::AEffect* effect() const { return effect_; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // The usual start: effOpen, sample rate, block size.
    void open();
    void resume();   // effMainsChanged 1, effStartProcess
    void suspend();  // effStopProcess, effMainsChanged 0

    std::string effectName();
    std::string vendor();
    std::string product();
    std::string paramName(int i);
    std::string paramLabel(int i);
    std::string paramDisplay(int i);
    float getParameter(int i);
    void setParameter(int i, float v);
    intptr_t canDo(const char* what);

    std::vector<uint8_t> getChunk(bool program = false);
    bool setChunk(std::vector<uint8_t> data, bool program = false);
    // Bytes the caller owns and the plug-in may write to during the call.
    bool setChunk(void* data, std::size_t size, bool program);

    // Sends MIDI events (3 bytes each) with their frame offsets in the next block.
    struct Midi {
        int32_t frame;
        uint8_t bytes[3];
    };
    intptr_t sendMidi(const std::vector<Midi>& events);

    void processReplacing(float** in, float** out, int32_t frames);

    Transport transport;
    double sampleRate;
    int blockSize;
    // Host calls the plug-in made, by opcode, and the last automate values.
    std::map<int32_t, int> hostCalls;
    std::map<int32_t, float> automated;
    // Answer for audioMasterVersion (0 tests a plug-in's refusal).
    intptr_t hostVersion;
    // When false, audioMasterGetTime answers null (a host without transport).
    bool answerTime = true;
    // Answers audioMasterSizeWindow when set (the editor's host window).
    std::function<bool(int width, int height)> sizeWindow;
    // audioMasterGetCurrentProcessLevel: offline unless a real-time run says otherwise.
    int32_t processLevel = vst2::kVstProcessLevelOffline;

    intptr_t hostCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  private:
    std::shared_ptr<Library> lib_;
    vst2::AEffect* effect_ = nullptr;
    vst2::VstTimeInfo time_{};
    std::vector<uint8_t> eventStore_;
    std::vector<vst2::VstMidiEvent> midiStore_;
    bool opened_ = false;
    bool running_ = false;
};

// Opens a plug-in from a path; the library stays loaded while the plug-in lives.
std::unique_ptr<Plugin> loadPlugin(const std::string& path, double sampleRate = 44100, int blockSize = 512,
                                   intptr_t hostVersion = vst2::kVstVersion);

// vsthost info: one JSON object describing the plug-in.
std::string infoJson(Plugin& p);

std::string fourCCText(int32_t id);

}  // namespace vsthost
