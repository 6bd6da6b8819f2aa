// Removes the programs, wave matrices and waves that only the bank's own
// lists still hold.
#include "zelvic/ui/Editor.h"

namespace ZV::Ui {

void Editor::deleteUnused(int level) {
    if (!onlySetChangesPending()) return;
    static constexpr const char16_t* words[] = {u"waves", u"matrices", u"programs, matrices and waves"};
    if (level < 0 || level > 2) return;
    const std::u16string text = std::u16string(u"Delete unused ") + words[level] + u"? " +
                                u"This will clear the undo queue and cannot be undone.";
    if (!askYesNo(u"Delete unused items", text, 0)) return;
    clearUndoQueue();

    MvPlug::AudioPlugin::Lock lock(*sampler);
    // The mutex is held: the audition stops at once instead of waiting for
    // its release, and lets go of its wave so that the wave can count as unused.
    stopAudition();
    releaseAuditionWave();
    sampler->stopAllVoices();
    const auto programCount = sampler->programs().size();
    const auto waveCount = sampler->waves().size();
    const auto matrixCount = sampler->waveMatrices().size();
    // Programs go first, so that what only they used is unused by the time
    // its own list is swept.
    if (level == 2) programs.removeUnused();
    if (level >= 1) matrices.removeUnused();
    if (level != 1) waves.removeUnused();
    revalidate();
    notify(Event{std::uint8_t(Edit::ProgramList), 0, &sampler->programs()});
    notify(Event{std::uint8_t(Edit::WaveList), 0, &sampler->waves()});
    notify(Event{std::uint8_t(Edit::MatrixList), 0, &sampler->waveMatrices()});
    if (programCount != sampler->programs().size() || waveCount != sampler->waves().size() ||
        matrixCount != sampler->waveMatrices().size())
        sampler->Bank::touch();
}

}  // namespace ZV::Ui
