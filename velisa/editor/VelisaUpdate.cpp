// What the controls show: the values of the parameters, the part's names
// and texts, the status field and the assign captions.
#include "velisa/editor/VelisaEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "velisa/editor/VelisaEditorLocal.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaPatches.h"

using namespace VSTGUI;

// ---- what the controls show ----

void VelisaEditor::indexControls() {
    // Files each control under its tag and skips plain views and negative tags. Several controls
    // may share a tag, for example a strip and a Mixer row, so the maps are multimaps and a value
    // goes to all of them.
    auto add = [](std::multimap<int32_t, CControl*>& map, const std::vector<CView*>& list) {
        for (CView* v : list)
            if (auto* c = dynamic_cast<CControl*>(v); c && c->getTag() >= 0) map.emplace(c->getTag(), c);
    };
    // The absolute map is keyed by the full parameter or command number. The sequencer and edit
    // pages exist once for all parts, so their maps are keyed by the number local to a part.
    add(absolute, channelViews);
    add(absolute, keyboardViews);
    add(absolute, statusViews);
    add(absolute, panelViews[kMixer]);
    add(absolute, panelViews[kBrowser]);
    add(absolute, panelViews[kSetup]);
    add(sequencerTags, panelViews[kSequencer]);
    // The pages' channel rows are re-tagged; their inserts are part 0's.
    for (int page : {kEditMelody, kEditDrum})
        for (CView* v : panelViews[page]) {
            auto* c = dynamic_cast<CControl*>(v);
            if (!c || c->getTag() < 0) continue;
            const int32_t t = c->getTag();
            // The tag alone does not identify the channel row, so the vertical position decides as
            // well. The local tag is stored beside the control because retagging overwrites the
            // one it carries.
            if (t >= kChanVolume && t <= kChanReverb && v->getViewSize().top >= 419)
                channelRow.emplace_back(c, t);
            else if (t >= 27 && t <= 36)
                insertTags.emplace(t, c);
            else
                (page == kEditMelody ? melodyTags : drumTags).emplace(t, c);
        }
}

// Moves the edit pages' channel rows to the current part, so that lookups in the absolute map find
// them under that part's numbers. It has to run after part changes and before the new part's
// values are shown.
void VelisaEditor::retagChannelRows() {
    for (auto& [c, local] : channelRow) {
        auto range = absolute.equal_range(c->getTag());
        // Only this control's entry is removed, since a Mixer control can sit under the same tag.
        // The search uses the old tag and so must come before setTag. On the first run nothing is
        // found, which does no harm.
        for (auto it = range.first; it != range.second;)
            it = it->second == c ? absolute.erase(it) : std::next(it);
        c->setTag(partTag(part, local));
        absolute.emplace(c->getTag(), c);
    }
}

void VelisaEditor::showParameter(int index, float value) {
    if (!built || index < 0) return;
    // Numbers from kCmdPanic upwards are commands, not parameters, and have no value to display.
    // Panic alone acts here: it releases the controllers and darkens the tempo light.
    if (index >= kCmdPanic) {
        if (index == kCmdPanic) {
            if (plugin) plugin->releaseAllControllers();
            if (tempoLight) tempoLight->setValue(0);
        }
        return;
    }
    updateControl(index, value);
}

void VelisaEditor::showStatus(int index) {
    // The index is remembered even if the status fields do not exist yet.
    lastTouched = index;
    if (!statusName || !statusValue || !plugin) return;
    char name[kVelisaTextSize] = {}, value[kVelisaTextSize] = {}, unit[kVelisaTextSize] = {};
    if (index >= 0) plugin->formatParameterName(index, name, false);
    // Nothing to name (no parameter, or one without a name, as the page):
    // the missing library stays said.
    if (!name[0] && Velisa::libraryMissing()) {
        showLibraryMissing();
        return;
    }
    plugin->formatParameterValue(index, value);
    plugin->getParameterUnit(index, unit);
    static_cast<vgcLabel*>(statusName)->setText(name);
    // Holds a full value, the space, a full unit and the terminator.
    char text[2 * kVelisaTextSize + 2];
    if (unit[0])
        std::snprintf(text, sizeof text, "%s %s", value, unit);
    else
        std::snprintf(text, sizeof text, "%s", value);
    static_cast<CTextEdit*>(statusValue)->setText(text);
}

namespace {

// Zero is handled apart because the signed format would print +0; 3 becomes +3 and -5 stays -5.
void semitoneText(int n, char* text, std::size_t size) {
    if (n == 0)
        std::snprintf(text, size, "0");
    else
        std::snprintf(text, size, "%+d", n);
}
// Turns a 0 to 1 parameter into one of scale + 1 steps: 0.5 with scale 96 gives 48, and 0.26 with
// scale 4 gives 1.
int nearest(float v, int scale) {
    return int(std::lround(double(v) * scale));
}

// The three parameter names of an insert type entry.
const char* const* insertNames(int entry) {
    static const char* const kNone[3] = {"", "", ""};
    static const char* const kRows[][3] = {
        {"CUT", "RES", "MIX"},      {"LOW", "MID", "HIGH"},     {"THRSH", "RATIO", "REL"},
        {"DRIVE", "TONE", "LEVEL"}, {"RATE", "BITS", "TONE"},   {"CRCKL", "DIRTY", "YEAR"},
        {"TIME", "BAL", "WIDE"},    {"RATE", "WIDTH", "CENTR"}, {"RATE", "WIDTH", "DEPTH"},
        {"RATE", "WIDTH", "FBK"},   {"WAVE", "RATE", "DEPTH"},  {"TIME", "FBK", "LEVEL"},
        {"TIME", "TONE", "LEVEL"},
    };
    // Entry index to row, separators and "OFF" to none.
    static const int kRowOf[34] = {-1, -1, 0, 0, 1, -1, 2,  2,  -1, 3,  3,  3,  -1, 4,  5,  -1, 6,
                                   7,  -1, 8, 9, 9, -1, 10, 10, -1, 11, 11, 11, -1, 12, 12, 12, 12};
    // An entry outside the table gets the empty names too, so the caller can always read three
    // strings. Entry 13, for example, maps to row 4: RATE, BITS, TONE.
    return entry >= 0 && entry < 34 && kRowOf[entry] >= 0 ? kRows[kRowOf[entry]] : kNone;
}

}  // namespace

// Sets each control that carries the tag; a tag without controls is simply ignored.
void VelisaEditor::setTagValue(const std::multimap<int32_t, CControl*>& map, int32_t tag, float v) {
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        it->second->setValue(v);
        it->second->setDirty();
    }
}

void VelisaEditor::setTagText(const std::multimap<int32_t, CControl*>& map, int32_t tag, const char* text) {
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        // Labels and edit fields have separate setText methods, so the type is tested for each
        // control. Anything else under the tag is only marked for redrawing.
        if (auto* l = dynamic_cast<vgcLabel*>(it->second))
            l->setText(text);
        else if (auto* f = dynamic_cast<CTextEdit*>(it->second))
            f->setText(text);
        it->second->setDirty();
    }
}

// Shows a parameter on a mix of text and value controls that share a tag. The text is what the
// plugin formats for index, while v goes only to the controls that are not text.
void VelisaEditor::setTagFormatted(const std::multimap<int32_t, CControl*>& map, int32_t tag, int index,
                                   float v) {
    char text[kVelisaTextSize] = {};
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        CControl* c = it->second;
        if (dynamic_cast<vgcLabel*>(c) || dynamic_cast<CTextEdit*>(c)) {
            if (!text[0] && plugin) plugin->formatParameterValue(index, text);
            // One call writes to all text controls under the tag, so the search can stop at the
            // first one found.
            setTagText(map, tag, text);
            break;
        }
    }
    for (auto it = range.first; it != range.second; ++it)
        if (!dynamic_cast<vgcLabel*>(it->second) && !dynamic_cast<CTextEdit*>(it->second)) {
            it->second->setValue(v);
            it->second->setDirty();
        }
}

void VelisaEditor::setMenu(const std::multimap<int32_t, CControl*>& map, int32_t tag, float v) {
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it)
        if (auto* m = dynamic_cast<COptionMenu*>(it->second)) {
            const int n = m->getNbEntries();
            // The range is spread over the entries: with 5 of them 0.5 selects entry 2. A menu
            // with one entry or none gets 0.
            m->setCurrent(n > 1 ? nearest(v, n - 1) : 0);
        } else {
            it->second->setValue(v);
        }
}

void VelisaEditor::showChannelValue(const std::multimap<int32_t, CControl*>& map, int32_t tag, int32_t local,
                                    int index, float v) {
    char text[32];
    switch (local) {
        case kChanVoiceLimit: {
            const int n = nearest(v, 64);
            // The two lowest steps are modes with a name of their own, and the unused number is
            // ignored by the formats without a placeholder. From 2 to 64 the number itself is
            // shown.
            std::snprintf(text, sizeof text, n == 0 ? "LEG " : n == 1 ? "RET " : "%d", n);
            setTagText(map, tag, text);
            break;
        }
        case kChanTranspose:
            // The middle of the range is no transposition: 0.5 gives 48 - 48 = 0 and 0.625 gives
            // 60 - 48 = +12.
            semitoneText(nearest(v, 96) - 48, text, sizeof text);
            setTagText(map, tag, text);
            break;
        case kChanOutputBus:
            setMenu(map, tag, v);
            break;
        default:
            setTagFormatted(map, tag, index, v);
    }
}

// Sends one parameter value to the controls that show it. Indices below 17 are global; the rest
// split into a part and a local number, where up to 36 is the channel, up to 697 the sequencer and
// above that the sound. Values for pages that are not shown or for other parts are mostly passed
// over, so opening a page or changing the part needs the values sent again.
void VelisaEditor::updateControl(int index, float v) {
    char text[kVelisaTextSize] = {};
    const bool mixer = shown == kMixer, edit = shown == kEditMelody || shown == kEditDrum;
    if (index < 17) {
        switch (index) {
            case 1:
                if (mixer) {
                    std::snprintf(text, sizeof text, "%.1f", VelisaTables::tuneFrequency(v));
                    setTagText(absolute, 1, text);
                }
                return;
            case 2:
                if (mixer) {
                    semitoneText(nearest(v, 96) - 48, text, sizeof text);
                    setTagText(absolute, 2, text);
                }
                return;
            case 3:
                if (mixer) {
                    // The 1024 steps are shown counting from 1, so 0 reads as 1 and 1 as 1024.
                    std::snprintf(text, sizeof text, "%d", nearest(v, 1023) + 1);
                    setTagText(absolute, 3, text);
                }
                return;
            case 4: {
                // The insert menus and their name labels are dimmed while this switch is off,
                // whichever page is shown; only the switch itself is limited to the Mixer.
                const CColor c = v >= 0.5f ? kPlain : kDimmed;
                for (CControl* l : insertTypes) static_cast<COptionMenu*>(l)->setFontColor(c);
                for (CControl* l : insertNameLabels) static_cast<vgcLabel*>(l)->setFontColor(c);
                if (mixer) setTagValue(absolute, 4, v >= 0.5f ? 1.0f : 0.0f);
                return;
            }
            case 6: {
                for (int i = 0; i < 5; ++i)
                    if (pageButtons[i]) pageButtons[i]->setValue(0);
                // The page buttons act as a radio group: all are cleared above and then one is
                // lit. The number is clamped first because it indexes the button array.
                const int page = nearest(v, 4) < 0 ? 0 : nearest(v, 4) > 4 ? 4 : nearest(v, 4);
                if (pageButtons[page]) pageButtons[page]->setValue(1);
                // The melody and drum edit panels share page 3. Comparing pages, not panels, keeps
                // either of them open when page 3 is asked for again.
                static constexpr int kPageOf[kPanels] = {0, 1, 2, 3, 3, 4};
                if (shown < 0 || kPageOf[shown] != page) showPage(page);
                return;
            }
            case 7:
            case 8:
                setTagValue(absolute, index, v >= 0.5f ? 1.0f : 0.0f);
                return;
            case 5:
                setTagValue(absolute, index, v);
                refreshStrips(part);
                return;
            default:
                setTagValue(absolute, index, v);
                return;
        }
    }
    // Local numbers keep the offset of 17, so local 20 of part 2 comes from index 2 * kPartStride
    // + 20.
    const int p = (index - 17) / kPartStride;
    const int32_t local = 17 + (index - 17) % kPartStride;
    const bool current = p == part;
    if (local <= 36) {
        switch (local) {
            case kChanMode:
                // The open edit page no longer fits the part's new mode. The old panel is hidden
                // first, then page 3 is shown for the mode now in force.
                if (current && edit && (shown == kEditDrum) != (v >= 0.5f)) {
                    hidePanel(shown);
                    showPage(3);
                }
                refreshStrips(p);
                return;
            case kChanOn:
            case kChanLink:
                setTagValue(absolute, index, v >= 0.5f ? 1.0f : 0.0f);
                if (local == kChanOn) refreshStrips(p);
                return;
            default:
                break;
        }
        if (local == kChanOutputBus) refreshStrips(p);
        // One lookup serves both rows, because the edit page's row carries the current part's
        // absolute tags.
        if (local <= kChanReverb) {
            // The Mixer's row and, for the current part, the EditPanel's row.
            if (mixer || (edit && current)) showChannelValue(absolute, index, local, index, v);
            return;
        }
        if (!current || !edit) return;
        if (local == 27 || local == 28) {
            setTagValue(insertTags, local, v >= 0.5f ? 1.0f : 0.0f);
        } else if (local == 29 || local == 30) {
            // The 34 steps match the rows of the insert table, so the menu entry also selects the
            // three parameter names.
            const int t = nearest(v, 33);
            auto range = insertTags.equal_range(local);
            for (auto it = range.first; it != range.second; ++it)
                static_cast<COptionMenu*>(it->second)->setCurrent(t);
            const char* const* names = insertNames(t);
            const std::size_t slot = std::size_t(local - 29);
            // The labels come in groups of three that alternate between the two inserts, once for
            // each edit page. Label 7 is in group 2, so it belongs to the first insert and takes
            // name 1.
            for (std::size_t i = 0; i < insertNameLabels.size(); ++i)
                if ((i / 3) % 2 == slot) static_cast<vgcLabel*>(insertNameLabels[i])->setText(names[i % 3]);
        } else {
            setTagValue(insertTags, local, v);
        }
        return;
    }
    if (local == kSeqOn) {
        // The strip's sequencer switch carries the part's Chan.Mode tag.
        setTagValue(absolute, partTag(p, kChanMode), v >= 0.5f ? 1.0f : 0.0f);
        if (current && shown == kEditMelody) {
            // The arpeggio menus are dimmed while the sequencer is on. There is no return here,
            // since the sequencer page may have to show the same switch further down.
            const CColor c = v >= 0.5f ? kDimmed : kPlain;
            for (COptionMenu* m : arpMenus)
                if (m) m->setFontColor(c);
        }
    }
    if (!current) return;
    if (local <= 697) {
        if (shown != kSequencer) return;
        if (local == kSeqOn || local == 40 || local == 45) {
            setTagValue(sequencerTags, local, v >= 0.5f ? 1.0f : 0.0f);
            if (local == 40) refreshStepLights(-1, -1);
        } else if (local == kSeqPart) {
            // Four buttons show the section as a radio group; 0.67 * 3 rounds to section 2.
            const int section = nearest(v, 3);
            for (int i = 0; i < 4; ++i)
                setTagValue(sequencerTags, kCmdSection + i, i == section ? 1.0f : 0.0f);
            // The 16 columns now show another section.
            const int base = kPartStride * part;
            for (int lane = 0; lane < 5; ++lane)
                for (int s = 0; s < 16; ++s)
                    for (int k = 0; k < 2; ++k) {
                        // Each lane takes 130 numbers: 64 steps of two values, then two settings
                        // of its own. Lane 1, section 2, column 3, second value is 48 + 130 + 70 +
                        // 1 = 249, but it appears on the control tagged 185, since the tags cover
                        // 16 columns only.
                        const int i = base + 48 + 130 * lane + 2 * (16 * section + s) + k;
                        showStep(48 + 130 * lane + 2 * s + k, i, plugin ? plugin->shownValue(i) : 0);
                    }
            refreshStepLights(-1, -1);
        } else if (local == 46) {
            const int n = nearest(v, 128);
            // Steps 0 to 127 are notes and the extra step 128 means off.
            if (n > 127)
                std::snprintf(text, sizeof text, "OFF");
            else
                noteName(n, text, sizeof text);
            setTagText(sequencerTags, local, text);
        } else if (local < 48) {
            setMenu(sequencerTags, local, v);
        } else {
            const int lane = (local - 48) / 130, offset = (local - 48) % 130;
            if (offset == 128) {
                setTagValue(sequencerTags, local, v >= 0.5f ? 1.0f : 0.0f);
                refreshLaneColours(lane);
            } else if (offset == 129) {
                // Steps 0 to 127 are notes; 128 to 132 read IN1 to IN5.
                const int n = nearest(v, 132);
                if (n > 127)
                    std::snprintf(text, sizeof text, "IN%d", n - 127);
                else
                    noteName(n, text, sizeof text);
                setTagText(sequencerTags, local, text);
            } else {
                // The reverse of the section layout: local 249 is lane 1, offset 71, so step 35,
                // which is section 2 and column 3. A step in a section not on view is skipped.
                const int step = offset / 2, section = nearest(partValue(kSeqPart), 3);
                if (step / 16 == section) showStep(48 + 130 * lane + 2 * (step % 16) + offset % 2, index, v);
            }
        }
        return;
    }
    if (!edit) return;
    // The numbers from 698 on mean different things in melody and drum mode, so the mode must be
    // known before they are read.
    const bool drum = partValue(kChanMode) >= 0.5f;
    if (!drum) {
        switch (local) {
            case 698:
            case 699:
                noteName(nearest(v, 127), text, sizeof text);
                setTagText(melodyTags, local, text);
                return;
            case 712:
            case 713:
                showWaveName(melodyTags, local, -1, local - 712);
                return;
            case 714:
            case 715:
                semitoneText(nearest(v, 96) - 48, text, sizeof text);
                setTagText(melodyTags, local, text);
                return;
            case 703:
            case 707:
            case 708:
            case 737:
            case 738:
            case 740:
                setTagValue(melodyTags, local, v >= 0.5f ? 1.0f : 0.0f);
                return;
            case 724:
            case 725:
            case 727:
            case 732:
            case 733:
            case 735: {
                // The two envelopes are laid out alike, eight numbers apart. Local 733 gives
                // envelope 1, offset 1, hence handle 1 of its first graph; 735 gives offset 3,
                // hence handle 0 of its second graph. Offset 2 is the level handled below.
                const int env = local >= 732 ? 1 : 0, which = local - (env ? 732 : 724);
                vgcEnvelopeGraph* g = envelopeGraphs[env][which == 3 ? 1 : 0];
                if (g) g->setHandleValue(which == 1 ? 1 : 0, v);
                return;
            }
            case 726:
            case 734: {
                const int env = local == 734 ? 1 : 0;
                setTagValue(melodyTags, local, v);
                // One level joins the two graphs: it is the height of the last handle in the first
                // graph and of the first handle in the second.
                for (vgcEnvelopeGraph* g : envelopeGraphs[env])
                    if (g) g->setHandleLevel(g == envelopeGraphs[env][0] ? 1 : 0, v);
                return;
            }
            default:
                setMenu(melodyTags, local, v);
                return;
        }
    }
    // The 65 drum keys of 17 values each end at 698 + 1105 = 1803; what follows belongs to the
    // whole part.
    if (local >= 1803) {
        if (local == 1805)
            setTagValue(drumTags, local, v >= 0.5f ? 1.0f : 0.0f);
        else {
            noteName(nearest(v, 127), text, sizeof text);
            setTagText(drumTags, local, text);
        }
        return;
    }
    // Local 750 is 52 past the start, so key 3, value 1. The page has controls for one key only,
    // tagged like key 0, and therefore values of keys other than the selected one are dropped.
    const int key = (local - 698) / 17, j = (local - 698) % 17;
    if (key != drumKey) return;
    const int32_t tag = 698 + j;
    switch (j) {
        case 0:
            showWaveName(drumTags, tag, key, 0);
            break;
        case 1:
        case 11:
            setTagValue(drumTags, tag, v >= 0.5f ? 1.0f : 0.0f);
            break;
        case 2:
            semitoneText(nearest(v, 96) - 48, text, sizeof text);
            setTagText(drumTags, tag, text);
            break;
        case 9:
        case 10:
            if (drumGraph) drumGraph->setHandleValue(j - 9, v);
            break;
        case 13:
        case 14: {
            const int32_t first = j == 13 ? kCmdMuteGroup : kCmdToInsert;
            // Two buttons show three states: 0 lights neither, 1 the first and 2 the second.
            const int n = nearest(v, 2);
            for (int i = 0; i < 2; ++i) setTagValue(drumTags, first + i, n == i + 1 ? 1.0f : 0.0f);
            break;
        }
        default:
            setTagValue(drumTags, tag, v);
    }
}

// Labels take the plugin's formatted text for index, other controls the raw value. The tag names
// the visible column and index the real step, so the two differ in later sections.
void VelisaEditor::showStep(int32_t tag, int index, float v) {
    auto range = sequencerTags.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        if (auto* l = dynamic_cast<vgcLabel*>(it->second)) {
            char text[kVelisaTextSize] = {};
            if (plugin) plugin->formatParameterValue(index, text);
            l->setText(text);
        } else {
            it->second->setValue(v);
        }
        it->second->setDirty();
    }
}

void VelisaEditor::showWaveName(const std::multimap<int32_t, CControl*>& map, int32_t tag, int drumNote,
                                int osc) {
    // Stays empty without a plugin or when the library has no such wave, which clears the previous
    // name.
    const char* name = "";
    if (plugin)
        if (const WaveRecord* w = velisaLibrary().wave(plugin->shownWaveRef(part, drumNote, osc)))
            name = w->name;
    char text[32] = {};
    std::snprintf(text, sizeof text, "%.23s", name);
    setTagText(map, tag, text);
}

void VelisaEditor::showEverything() {
    if (!plugin) return;
    // What comes through the feed from now on is shown at the next idle.
    plugin->display().drain([](int, float) {});
    // The queue is emptied before the values are read. A change that arrives in between is shown
    // twice at worst; emptying it afterwards could lose one.
    seenTouch = plugin->display().touchedStamp();
    updatesEnabled = false;
    for (int i = 0; i < kCmdPanic; ++i) {
        if (i >= 17 && (i - 17) / kPartStride != part) {
            // Other parts show only on their strip and Mixer rows.
            const int32_t local = 17 + (i - 17) % kPartStride;
            // For other parts the sequencer and sound numbers have no control to show them, so the
            // values are not even fetched.
            if (local > kChanReverb) continue;
        }
        showParameter(i, plugin->shownValue(i));
    }
    updatesEnabled = true;
    showNames();
    refreshStrips(-1);
}

void VelisaEditor::showNames() {
    if (!plugin) return;
    // The count is read before the fields. If the engine publishes in between, the remembered
    // count is too old and not too new, so the change can still be noticed.
    shownGeneration = plugin->display().generation();
    // The fields as the engine published them with the count just read.
    const VelisaShownFields f = plugin->display().fields();
    // The stored names may fill all 24 bytes without a terminator; the extra zero byte is never
    // overwritten and ends the text.
    char name[25] = {};
    std::memcpy(name, f.name, 24);
    showProgramName(name, plugin->programCategory(), plugin->programPatch());
    for (int p = 0; p < 16; ++p) {
        std::memcpy(name, f.partName[p], 24);
        showPartName(p, name);
    }
    // A tempo that is not finite or not above zero is shown as 120.
    showTempo(std::isfinite(f.tempo) && f.tempo > 0.0f ? f.tempo : 120.0);
    showTempoFollow(f.follow != 0);
    // The part comes first because the drum note on the next line is read for the current part.
    // Both are changed only when they differ, as each change resends many values.
    if (shownPart() != part) setCurrentPart(shownPart());
    if (shownDrumNote(part) != drumKey) showDrumKey(shownDrumNote(part));
}

void VelisaEditor::showTempo(double tempo) {
    if (!tempoField) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", tempo);
    static_cast<CTextEdit*>(tempoField)->setText(text);
}

void VelisaEditor::showTempoFollow(bool on) {
    if (followButton) followButton->setValue(on ? 1.0f : 0.0f);
    if (tempoField) static_cast<CTextEdit*>(tempoField)->setFontColor(on ? kDimmed : kPlain);
}

void VelisaEditor::setCurrentPart(int p) {
    if (p < 0 || p > 15) return;
    // This has to happen while part still names the old one. If the plugin leaves the range
    // untouched, just that part is silenced.
    if (plugin && p != part && global(5) >= 0.5f) {
        // In single-part mode the old part's link group falls silent.
        int first = part, last = part;
        plugin->getLinkRange(part, first, last);
        for (int q = first; q <= last; ++q) plugin->killPartVoices(q);
    }
    part = p;
    // The plugin is told only if it has another part selected, so a change that came from there is
    // not sent back.
    if (plugin && shownPart() != p) plugin->selectPart(p);
    if (plugin) drumKey = shownDrumNote(p);
    retagChannelRows();
    // Before the controls are built, the part number, the drum key and the row tags are still kept
    // current.
    if (!plugin || !built) return;
    // The EditPanel's page follows the new part's mode.
    if (shown == kEditMelody || shown == kEditDrum) showPage(3);
    updatesEnabled = false;
    const int base = kPartStride * p;
    // Sends the part's whole range again, because values for parts that are not current are mostly
    // skipped as they arrive.
    for (int i = base + 17; i <= base + 1805; ++i) showParameter(i, plugin->shownValue(i));
    updatesEnabled = true;
    for (CControl* light : drumLights)
        if (light) light->setValue(0);
    if (pitchWheel) pitchWheel->setValue(wheels[p][0]);
    if (modWheel) modWheel->setValue(wheels[p][1]);
    refreshKeyboard();
    clearStatus();
    refreshStrips(-1);
    redrawPending = true;
}

void VelisaEditor::showDrumKey(int key) {
    if (key < 0 || key > 64) return;
    // Must be set before the values are sent below, since updateControl ignores keys other than
    // this one.
    drumKey = key;
    if (plugin && shownDrumNote(part) != key) plugin->selectDrumNote(part, key);
    for (int i = 0; i < 65; ++i)
        if (drumPads[i]) drumPads[i]->setValue(i == key ? 1.0f : 0.0f);
    if (!plugin || !built) return;
    // The base lies one key early and the loop adds the 17 back. For key 3 the local numbers run
    // from 698 + 51 = 749 to 765.
    const int base = kPartStride * part + 698 + 17 * key - 17;
    for (int j = 0; j < 17; ++j) showParameter(base + 17 + j, plugin->shownValue(base + 17 + j));
}

void VelisaEditor::showProgramName(const char* name, int category, int /*patch*/) {
    if (programName) static_cast<CTextEdit*>(programName)->setText(name ? name : "");
    if (!categoryName || category < 0) return;
    const VelisaPatchLibrary& lib = velisaPatches();
    // The category matches by its number or by its position in the list, and the first match in
    // list order wins. Without a match, or with a negative category, the old caption stays.
    for (const PatchCategory& c : lib.categories)
        if (c.number == category || &c - lib.categories.data() == category) {
            static_cast<vgcLabel*>(categoryName)->setText(c.name);
            return;
        }
}

void VelisaEditor::showPartName(int p, const char* name) {
    if (p >= 0 && p < 16 && partNames[p]) static_cast<CTextEdit*>(partNames[p])->setText(name ? name : "");
}

// The buffer's size is not known here, so the caller must provide room for the field's whole text.
// It is an empty string if there is no name field.
void VelisaEditor::getProgramNameText(char* buffer) const {
    buffer[0] = 0;
    if (programName) static_cast<CTextEdit*>(programName)->getText(buffer);
}

// Writes the MIDI assignment and the reverse slot of a control into its overlay caption. Controls
// without an overlay are ignored, and when captions are switched off the lines are cleared.
void VelisaEditor::updateAssignCaption(bool midiLine, CControl* control) {
    auto* owner = dynamic_cast<vgcOverlayOwner*>(control);
    vgcOverlayLabel* caption = owner ? owner->getOverlay() : nullptr;
    if (!caption) return;
    if (!VelisaShared::config().showCaptions) {
        caption->clearLines();
        return;
    }
    const int32_t tag = control->getTag();
    if (tag < 0 || tag > 28643) return;
    const TagClass k = classifyTag(tag);
    // The tag is replaced by the parameter it stands for when classifyTag finds one; otherwise the
    // tag itself is the index.
    const int index = k.effective >= 0 ? k.effective : tag;
    if (midiLine) {
        VelisaAssignments& a = velisaAssignments();
        const MidiAssignEntry* entry = nullptr;
        if (index >= 0 && index < 17) {
            entry = &a.globalAssign[index];
        } else if (index >= kCmdPanic && index <= 28643) {
            entry = &a.functionAssign[index - kCmdPanic];
        } else if (index >= 17 && index < kCmdPanic) {
            // The part tables are indexed by the local number alone, so all parts share one
            // assignment. The part matters only above 697, where its mode picks the drum or the
            // melody table.
            const int p = (index - 17) / kPartStride, local = (index - 17) % kPartStride + 17;
            if (local <= 36)
                entry = &a.channelAssign[local - 17];
            else if (local <= 697)
                entry = &a.sequencerAssign[local - 37];
            else if (plugin && plugin->shownValue(partTag(p, kChanMode)) >= 0.5f)
                entry = &a.drumLayerAssign[local - 698];
            else
                entry = &a.melodyLayerAssign[local - 698];
        }
        char line[16] = "---";
        // Codes 1 to 127 are printed with three digits, so 7 reads 007, and 128 to 131 have short
        // names. A missing entry, 0 or another code leaves the dashes.
        const int code = entry ? entry->code : 0;
        if (code >= 1 && code <= 127)
            std::snprintf(line, sizeof line, "%03d", code);
        else if (code >= 128 && code <= 131)
            std::snprintf(line, sizeof line, "%s", midiCodeShortNames[code - 128]);
        caption->setLineText(0, line);
    }
    if (caption->getLineCount() > 1) {
        char line[16] = "---";
        // Commands have no slot. The lookup counts from 1 with 0 for none, so taking 1 away gives
        // -1, which keeps the dashes.
        const int s = index >= 0 && index < kCmdPanic ? VelisaShared::reverseSlot(index) - 1 : -1;
        if (s >= 0) std::snprintf(line, sizeof line, "%03d", s);
        caption->setLineText(1, line);
    }
}

void VelisaEditor::refreshAll(bool midiLines) {
    if (!opened) return;
    auto captions = [&](const std::vector<CView*>& list) {
        for (CView* v : list)
            if (auto* c = dynamic_cast<CControl*>(v)) updateAssignCaption(midiLines, c);
    };
    // These views stay on screen on all pages; of the panels only the shown one is refreshed.
    for (auto* list : {&channelViews, &keyboardViews, &statusViews}) captions(*list);
    if (shown >= 0) captions(panelViews[shown]);
    redrawPending = true;
}

void VelisaEditor::suspended() {
    if (frame) frame->setDirty();
    clearDrumLights();
}

void VelisaEditor::resumed() {
    if (!built) return;
    for (int p = 0; p < 16; ++p)
        for (int32_t local = 17; local <= kChanReverb; ++local)
            if (plugin) showParameter(partTag(p, local), plugin->shownValue(partTag(p, local)));
    if (pitchWheel) pitchWheel->setValue(wheels[part][0]);
    if (modWheel) modWheel->setValue(wheels[part][1]);
    // Controls with the same tag come back in the order they were indexed. The second one is the
    // peak display and restarts at 0, in step with peakVoices below; the others show the present
    // count. The cast requires every control under this tag to be a label.
    auto voices = absolute.equal_range(kCmdVoices);
    int i = 0;
    for (auto it = voices.first; it != voices.second; ++it, ++i) {
        auto* label = static_cast<vgcLabel*>(it->second);
        if (i == 1)
            label->setText("0");
        else if (plugin)
            label->setNumber(plugin->countVoices(true));
    }
    peakVoices = 0;
    // The key states have to be cleared before the keyboard is refreshed, or keys from before the
    // pause would show as held.
    for (auto& states : keyStates)
        for (bool& k : states) k = false;
    refreshKeyboard();
    clearStatus();
    clearDrumLights();
    showSetup();
    if (frame) frame->setDirty();
}

void VelisaEditor::clearStatus() {
    if (statusName) static_cast<vgcLabel*>(statusName)->setText("");
    if (statusValue) static_cast<CTextEdit*>(statusValue)->setText("");
    lastTouched = -1;
    // The notice about missing sound files returns whenever the status field is emptied, so it
    // stays visible until a named parameter replaces it.
    if (Velisa::libraryMissing()) showLibraryMissing();
}

void VelisaEditor::showLibraryMissing() {
    if (!statusName || !statusValue) return;
    // What start-up found none of; the log names the folder searched.
    const VelisaLibrary& lib = velisaLibrary();
    std::string missing;
    // Joins the missing kinds with commas: without sample banks and patches the text reads
    // samples, patches.
    auto add = [&missing](bool none, const char* what) {
        if (!none) return;
        if (!missing.empty()) missing += ", ";
        missing += what;
    };
    add(lib.sampleBanks.empty(), "samples");
    add(lib.wavetableBanks.empty(), "waves");
    add(velisaPatches().patchCategoryCount == 0, "patches");
    static_cast<vgcLabel*>(statusName)->setText("Sound library missing:");
    static_cast<CTextEdit*>(statusValue)->setText(missing.c_str());
}

// Timers and held counts are reset together with the lights, so that no leftover count refers to a
// light that is already dark.
void VelisaEditor::clearDrumLights() {
    for (auto& timers : drumTimer)
        for (float& t : timers) t = 0;
    for (auto& held : drumHeld)
        for (int& n : held) n = 0;
    for (CControl* light : drumLights)
        if (light) light->setValue(0);
}
