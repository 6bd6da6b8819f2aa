#pragma once
// MIDI select: while on, each played note selects the slot, group, split and
// wave that sound it; a key or velocity field waiting for MIDI takes the note
// instead. The audio thread only hands the event over; the editor acts on it
// in its idle step.
#include <atomic>
#include <cstdint>

#include "mvui/view/IdleTask.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace MvUi {
class View;
}

namespace ZV::Ui {

// A field that types the next played note's key or velocity.
class MidiEditTarget {
  public:
    virtual ~MidiEditTarget() = default;
    virtual void receiveNote(int key, int velocity) = 0;
};

// A field of an editor's window starts (requested: its MIDI input is armed)
// or stops waiting for MIDI; nothing outside an editor's window.
PluginUi* requestMidiEdit(MvUi::View& field, MidiEditTarget* target, bool requested);
void endMidiEdit(PluginUi* editor, MidiEditTarget* target);

class PluginUi::MidiSelect : public MidiListener, public MvUi::IdleTask {
  public:
    explicit MidiSelect(PluginUi& editor);
    ~MidiSelect() override;
    MidiSelect(const MidiSelect&) = delete;
    MidiSelect& operator=(const MidiSelect&) = delete;

    // Audio thread, under the engine mutex.
    void midiEvent(Zelvic& plugin, const MvPlug::MidiEvent& event, bool handled) override;
    void onIdle() override;
    // What the audio thread filters on: whether a field waits, and the
    // current slot's channel. Called on the editor's thread.
    void publish();
    void selectByNote(int channel, int key, int velocity);

  private:
    struct Cursor {
        const void* list = nullptr;
        int index = -1;
        // A different list forgets the last match.
        void aim(const void* l) {
            if (l != list) list = l, index = -1;
        }
    };
    bool selectGroupByNote(ProgramSlot& slot, int channel, int key, int velocity);
    bool groupPlaysNote(Group& group, ProgramSlot& slot, int channel, int key, int velocity);

    Cursor slotCursor_;
    Cursor groupCursor_;
    PluginUi& editor_;
    std::atomic<std::uint32_t> pending_{0};
    std::atomic<bool> armed_{false};
    std::atomic<int> channel_{ProgramSlot::AllChannels};
};

}  // namespace ZV::Ui
