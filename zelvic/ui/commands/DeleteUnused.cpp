// Removes the programs, wave matrices and waves that only the bank's own
// lists still hold.
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

void Editor::deleteUnused(int level) {
    if (!onlySetChangesPending()) return;
    static constexpr const char16_t* words[] = {u"waves", u"matrices", u"programs, matrices and waves"};
    if (level < 0 || level > 2) return;
    const std::u16string text = std::u16string(u"Delete unused ") + words[level] + u"? " +
                                u"This will clear the undo queue and cannot be undone.";
    if (!askYesNo(u"Delete unused items", text, 0)) return;
    clearUndoQueue();

    unsigned programsGone = 0, matricesGone = 0, wavesGone = 0;
    {
        MvPlug::AudioPlugin::Lock lock(*sampler);
        // The mutex is held: the audition stops at once instead of waiting for
        // its release, and lets go of its wave so that the wave can count as unused.
        stopAudition();
        releaseAuditionWave();
        sampler->stopAllVoices();
        // Programs go first, so that what only they used is unused by the time
        // its own list is swept.
        if (level == 2) programsGone = programs.removeUnused(false);
        if (level >= 1) matricesGone = matrices.removeUnused(false);
        if (level != 1) wavesGone = waves.removeUnused(false);
        if (programsGone + matricesGone + wavesGone != 0) sampler->Bank::touch();
    }
    // The views hear of it with the mutex free.
    if (programsGone) programs.notify();
    if (matricesGone) matrices.notify();
    if (wavesGone) waves.notify();
    revalidate();
    notify(Event{std::uint8_t(Edit::ProgramList), 0, &sampler->programs()});
    notify(Event{std::uint8_t(Edit::WaveList), 0, &sampler->waves()});
    notify(Event{std::uint8_t(Edit::MatrixList), 0, &sampler->waveMatrices()});
}

}  // namespace ZV::Ui
