// The channel strip's colours and images, the wheels as MIDI moves them and
// the Setup panel's return to the default configuration.
#include <cmath>

#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaConfig.h"
#include "velisa/files/VelisaPatches.h"

using namespace VSTGUI;

namespace {

constexpr int32_t kPartStride = 1789;
constexpr int32_t kChanMode = 17, kChanOn = 18, kChanVolume = 20, kChanPan = 21, kChanVoiceLimit = 22,
                  kChanTranspose = 23, kChanOutputBus = 24, kChanChorus = 25, kChanReverb = 26;
constexpr int32_t kPriorityMode = 5;
constexpr int32_t partTag(int part, int32_t local) {
    return local + kPartStride * part;
}

const CColor kPlain{10, 22, 71, 255};
const CColor kDimmed{133, 133, 186, 255};
const CColor kBackground{210, 210, 230, 255};
// White and pale pink vanish on our pale fields: the current part is marked
// in a dark rust, its name in crimson while single-part mode is on.
const CColor kAccent{150, 40, 0, 255};
const CColor kSingleAccent{170, 0, 50, 255};
// The name field's images: plain, the current part, a row a combi would fill.
constexpr int32_t kNameField = 10501, kNameCurrent = 10502, kNameCombi = 10518;

}  // namespace

void VelisaEditor::refreshStrips(int only) {
    if (!plugin) return;
    // The parts a combi load would fill: after the current one, as many as
    // the patch selected in the browser holds.
    int combiParts = 0;
    if (shown == kBrowser && selCategory >= 0 && selPatch >= 0) {
        const auto& cats = velisaPatches().categories;
        if (std::size_t(selCategory) < cats.size() &&
            std::size_t(selPatch) < cats[std::size_t(selCategory)].patches.size())
            combiParts = int(cats[std::size_t(selCategory)].patches[std::size_t(selPatch)].parts.size());
    }
    const bool single = plugin->shownValue(kPriorityMode) >= 0.5f;
    for (int p = only < 0 ? 0 : only; p <= (only < 0 ? 15 : only); ++p) {
        const bool on = plugin->shownValue(partTag(p, kChanOn)) >= 0.5f;
        const bool drum = plugin->shownValue(partTag(p, kChanMode)) >= 0.5f;
        CColor text = on ? kPlain : kDimmed, name = text;
        int mode = on ? 1 : 0;
        int32_t field = kNameField;
        if (p == part) {
            text = kAccent;
            name = single ? kSingleAccent : kAccent;
            mode = 2;
            field = kNameCurrent;
        } else if (p > part && p < part + combiParts) {
            mode = on ? 3 : 4;
            field = kNameCombi;
        }
        if (modeButtons[p]) {
            modeButtons[p]->setBackground(bitmap((drum ? 10184 : 10179) + mode));
            modeButtons[p]->setDirty();
        }
        if (auto* f = static_cast<CTextEdit*>(partNames[p])) {
            f->setFontColor(name);
            f->setBackground(bitmap(field));
            f->setDirty();
        }
        // The sends of a part on the sub outputs do not reach the system effects.
        const bool sub = plugin->shownValue(partTag(p, kChanOutputBus)) >= 0.5f;
        for (int32_t local : {kChanVolume, kChanPan, kChanVoiceLimit, kChanTranspose, kChanOutputBus,
                              kChanChorus, kChanReverb}) {
            const CColor c = sub && (local == kChanChorus || local == kChanReverb) ? kBackground : text;
            auto range = absolute.equal_range(partTag(p, local));
            for (auto it = range.first; it != range.second; ++it)
                if (auto* d = dynamic_cast<CParamDisplay*>(it->second)) {
                    d->setFontColor(c);
                    d->setDirty();
                }
        }
    }
    if (channelStrip()) channelStrip()->setDirty();
}

void VelisaEditor::showWheel(int p, int wheel, float value) {
    if (p < 0 || p > 15 || wheel < 0 || wheel > 1) return;
    wheels[p][wheel] = value;
    if (p == part) refreshWheels();
}

void VelisaEditor::refreshWheels() {
    if (pitchWheel) pitchWheel->setValue(wheels[part][0]);
    if (modWheel) modWheel->setValue(wheels[part][1]);
}

void VelisaEditor::loadDefaultConfiguration() {
    VelisaConfig& c = VelisaShared::config();
    resetVelisaConfig(c);
    // The record's scale only names the tuning; the engine plays the one in use.
    VelisaTables::applyScale(c, c.tuningScale);
    showSetup();
    refreshAll(true);
}
