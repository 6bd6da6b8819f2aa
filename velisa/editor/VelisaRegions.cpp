// The window's regions built once: the channel strip, the keyboard strip
// and the panels (mixer, browser, sequencer, edit pages, setup).
#include "velisa/editor/VelisaEditor.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "podo/Log.h"
#include "velisa/editor/VelisaEditorLocal.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaPatches.h"

using namespace VSTGUI;

namespace {

// The font colour that the category name and the program name of the keyboard strip share.
const CColor kNameColour{72, 56, 104, 255};

// Size of one frame of b at (x, y).
CRect frameAt(CBitmap* b, CCoord x, CCoord y, int frames) {
    // The frames are stacked vertically, so the width is kept and the height is divided: a bitmap
    // 40 high with 2 frames gives a rectangle 20 high. b must not be null and frames must not be
    // zero. The count has to agree with the one handed to the control, such as 57 for the knobs.
    return CRect(x, y, x + b->getWidth(), y + b->getHeight() / frames);
}
// A vertical track holds its empty and filled columns side by side.
CRect vtrackAt(CBitmap* b, CCoord x, CCoord y) {
    // Takes half the bitmap's width, so a track 20 wide gives a control 10 wide. The height stays
    // whole, as the two columns stand side by side and not above each other.
    return CRect(x, y, x + b->getWidth() / 2, y + b->getHeight());
}
// CRect takes left, top, right and bottom, so the width and height are turned into edges here.
// Callers can keep writing sizes.
CRect sized(CCoord x, CCoord y, CCoord w, CCoord h) {
    return CRect(x, y, x + w, y + h);
}

}  // namespace

// Fills the view lists in a fixed order: strips, mixer, browser, sequencer, edit pages, setup. The
// order counts for the edit pages, whose lists get their channel row from buildMixer before
// buildEditPanel adds the rest. The passes over the finished lists come last, since they see just
// what has been added by then.
void VelisaEditor::buildControls() {
    logMessage(6, "init");
    // Every bitmap of the table, so that a missing one shows at once.
    for (int32_t id : {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008}) bitmap(id);
    // The results are dropped, as the builders ask for each bitmap again by its number. A new
    // image outside these ranges needs its number added here to be covered by this early check.
    for (int32_t id = 10101; id <= 10194; ++id) bitmap(id);
    for (int32_t id : {10201, 10202, 10301, 10302, 10303, 10401, 10402, 10403, 10404, 10405}) bitmap(id);
    // Four banks of four: 10411 to 10414, 10421 to 10424, 10431 to 10434 and 10441 to 10444. The
    // sliders pair a track with the handle ten numbers higher: 10411 with 10421 for horizontal
    // ones, 10431 with 10441 for vertical ones.
    for (int32_t id = 10411; id <= 10414; ++id) bitmap(id), bitmap(id + 10), bitmap(id + 20), bitmap(id + 30);
    for (int32_t id = 10501; id <= 10518; ++id) bitmap(id);
    logMessage(6, "bmp");
    logMessage(6, "zero2");
    buildStrips();
    buildMixer();
    buildBrowser();
    buildSequencer();
    buildEditPanel();
    buildSetup();
    // Buttons on bitmaps with a key colour leave it out.
    auto keyed = [](const std::vector<CView*>& list) {
        // The lists hold mixed views, so the casts pick out the on/off and kick buttons. The
        // background is tested for null before its number is read, because some controls are built
        // without a bitmap. The numbers up to 10008 are left out, and so are labels, which set
        // their own transparency where they need it.
        for (CView* v : list)
            if (auto* c = dynamic_cast<CControl*>(v);
                c && c->getBackground() && c->getBackground()->getResourceID() > 10008 &&
                (dynamic_cast<COnOffButton*>(v) || dynamic_cast<CKickButton*>(v)))
                c->setTransparency(true);
    };
    // Has to run after the builders, since a button added to a list later would miss its
    // transparency.
    for (auto* list : {&channelViews, &keyboardViews, &statusViews}) keyed(*list);
    for (auto& list : panelViews) keyed(list);
    indexControls();
    // Set last, when the lists are full and indexed, so that the flag is not true during the
    // building itself.
    built = true;
}

// Builds the channel strip, the keyboard strip and the status block, each into its own list. The
// pointers stored in members belong to controls that this code also needs outside their lists,
// often because their tag is shared or is -1 and cannot tell them apart.
void VelisaEditor::buildStrips() {
    auto& ch = channelViews;
    for (int p = 0; p < 16; ++p) {
        // The rows are 26 pixels apart, so part 3 has y 78 and its on button stands at 104.
        // buildMixer uses the same step, and the two have to change together for the rows to stay
        // level.
        const CCoord y = 26 * p;
        // Each part has its own picture, 10101 to 10116. The activity light and the link, mode and
        // name images below are shared by the sixteen rows.
        CBitmap* part = bitmap(10101 + p);
        keep(ch, new vgcToggleButton(frameAt(part, 31, y + 26, 2), this, partTag(p, kChanOn), part));
        CBitmap* light = bitmap(10117);
        activityLights[p] =
            keep(ch, new vgcPushButtonOv(frameAt(light, 47, y + 36, 2), this, kCmdActivity + p, light, 0));
        CBitmap* link = bitmap(10118);
        keep(ch, new vgcToggleButton(frameAt(link, 46, y + 15, 2), this, partTag(p, kChanLink), link));
        CBitmap* mode = bitmap(10179);
        modeButtons[p] =
            keep(ch, new vgcToggleButton(frameAt(mode, 57, y + 29, 2), this, partTag(p, kChanMode), mode));
        CBitmap* name = bitmap(10501);
        auto* field =
            keep(ch, new vgcTextFieldOv(frameAt(name, 69, y + 29, 1), this, kCmdPartName + p, "", name, 0));
        field->setHoriAlign(kLeftText);
        field->setFont(4);
        partNames[p] = field;
        CBitmap* meter = bitmap(10401);
        // With a null listener and the tag -1 the meter reports nothing and cannot be told from
        // other untagged views, so partMeters keeps the pointer by part.
        partMeters[p] = keep(ch, new vgcLevelMeter(frameAt(meter, 57, y + 45, 2), nullptr, -1, meter));
    }

    auto& kb = keyboardViews;
    CBitmap* sw = bitmap(10201);
    // The last argument of the controls whose class name ends in Ov follows the tag throughout
    // these builders: 1 with a plain number or a partTag, 0 with a kCmd tag. Keep to that when
    // adding one.
    keep(kb, new vgcSwitchOv(frameAt(sw, 20, 45, 4), this, 5, sw, 1));
    // Four thin meters 2 pixels apart, at y 47, 49, 51 and 53; the first two use image 10402 and
    // the others 10403. They share the tag kCmdMeters with the two clip lights, so the index in
    // outputMeters is what tells them apart.
    for (int i = 0; i < 4; ++i) {
        CBitmap* m = bitmap(i < 2 ? 10402 : 10403);
        outputMeters[i] = keep(kb, new vgcLevelMeter(frameAt(m, 58, 47 + 2 * i, 2), this, kCmdMeters, m));
    }
    CBitmap* clip = bitmap(10125);
    clipLights[0] = keep(kb, new vgcPushButtonOv(frameAt(clip, 147, 47, 2), this, kCmdMeters, clip, 0));
    clipLights[1] = keep(kb, new vgcPushButtonOv(frameAt(clip, 147, 51, 2), this, kCmdMeters, clip, 0));
    auto* master =
        keep(kb, new vgcHSliderOv(sized(164, 46, 85, 13), this, 0, bitmap(10424), bitmap(10414), 1));
    // 0.7071068 is the square root of one half. The part volumes in buildMixerRow and the level of
    // the first effect in buildStatusBlock use the same default.
    master->setDefaultValue(0.7071068f);
    tempoLight = keep(kb, new vgcSwitchOv(frameAt(sw, 265, 45, 4), this, kCmdPanic, sw, 0));
    CBitmap* category = bitmap(10509);
    auto* cat = keep(kb, new vgcLabel(frameAt(category, 326, 43, 1), this, kCmdCategory, category, ""));
    cat->setFontColor(kNameColour);
    categoryName = cat;
    CBitmap* program = bitmap(10510);
    auto* prog =
        keep(kb, new vgcTextFieldOv(frameAt(program, 326, 54, 1), this, kCmdProgramName, "", program, 0));
    prog->setFontColor(kNameColour);
    programName = prog;
    CBitmap *prev = bitmap(10152), *next = bitmap(10153);
    keep(kb, new vgcPushButtonOv(frameAt(prev, 305, 43, 2), this, kCmdPrevious, prev, 0));
    keep(kb, new vgcPushButtonOv(frameAt(next, 423, 43, 2), this, kCmdNext, next, 0));
    // The tag offset is the page button's index, and the 30 pixel step puts the five buttons at x
    // 447 to 567.
    for (int i = 0; i < 5; ++i)
        pageButtons[i] = keep(kb, new vgcSwitch(frameAt(sw, 447 + 30 * i, 45, 4), this, kCmdPage + i, sw));
    CBitmap* save = bitmap(10119);
    keep(kb, new vgcPushButtonOv(frameAt(save, 612, 45, 2), this, kCmdSave, save, 0));
    CBitmap *wheelHandle = bitmap(10443), *wheelBack = bitmap(10433);
    pitchWheel =
        keep(kb, new vgcVSlider(vtrackAt(wheelBack, 106, 94), this, kCmdPitchBend, wheelHandle, wheelBack));
    // Setting the default does not move a control, so the wheel is also put at its middle here.
    // Without this line it would stand at the bottom until something set it. The modulation wheel
    // needs no such line, as it rests at 0.
    pitchWheel->setValue(0.5f);
    pitchWheel->setDefaultValue(0.5f);
    auto* mod =
        keep(kb, new vgcVSlider(vtrackAt(wheelBack, 123, 94), this, kCmdModWheel, wheelHandle, wheelBack));
    mod->setDefaultValue(0);
    modWheel = mod;

    // The keyboard: notes 21 to 108; a white key has an upper and a lower part.
    static constexpr int kUpperX[12] = {0, 7, 13, 20, 26, 33, 40, 46, 52, 58, 64, 70};
    // Each width is the distance to the next entry of kUpperX, and the last one ends at 70 + 7 =
    // 77, the width of an octave. The upper parts therefore join without gaps; changing one x
    // means changing the widths on both sides of it.
    static constexpr int kUpperW[12] = {7, 6, 7, 6, 7, 7, 6, 6, 6, 6, 6, 7};
    static constexpr int32_t kUpperImage[12] = {10160, 10164, 10160, 10164, 10161, 10160,
                                                10164, 10162, 10164, 10162, 10164, 10161};
    // -1 marks a black key, which has no lower part. The white keys are 11 pixels wide at the
    // bottom, and seven of them make the same 77 pixels as the twelve upper parts.
    static constexpr int kLowerX[12] = {0, -1, 11, -1, 22, 33, -1, 44, -1, 55, -1, 66};
    // The zeros stand at the black keys and must match the -1 entries of kLowerX. The loop tests
    // kLowerX first, so 0 is not asked for as a bitmap.
    static constexpr int32_t kLowerImage[12] = {10166, 0,     10167, 0,     10168, 10166,
                                                0,     10169, 0,     10170, 0,     10168};
    // Adds one part of a key. Both parts of a white key get the same tag, so that either one
    // stands for the same note.
    auto key = [&](int32_t tag, CCoord x, CCoord y, CCoord w, CCoord h, int32_t image) {
        keep(kb, new vgcKeyButton(sized(x, y, w, h), this, tag, bitmap(image)));
    };
    auto lowerWidth = [&](int32_t image) { return bitmap(image)->getWidth(); };
    // Notes 21 to 23 are placed by hand, as the keyboard starts in the middle of an octave. The
    // upper parts run from 149 to 171 without a gap, and 171 is where the first full octave of the
    // loop begins.
    key(kCmdKey + 0, 149, 78, 9, 45, 10159);
    key(kCmdKey + 0, 149, 123, lowerWidth(10165), 23, 10165);
    key(kCmdKey + 1, 158, 78, 6, 45, 10164);
    key(kCmdKey + 2, 164, 78, 7, 45, 10161);
    key(kCmdKey + 2, 160, 123, lowerWidth(10168), 23, 10168);
    // Covers the seven full octaves from note 24 to 107. Note 61, for example, is 37 above 24:
    // octave 3 and n 1, so x0 is 171 + 231 = 402, the key stands at 409 and its tag is kCmdKey +
    // 40. Being black, it gets no lower part.
    for (int note = 24; note < 108; ++note) {
        const int n = (note - 24) % 12;
        const CCoord x0 = 171 + 77 * ((note - 24) / 12);
        const int32_t tag = kCmdKey + note - 21;
        key(tag, x0 + kUpperX[n], 78, kUpperW[n], 45, kUpperImage[n]);
        if (kLowerX[n] >= 0) key(tag, x0 + kLowerX[n], 123, lowerWidth(kLowerImage[n]), 23, kLowerImage[n]);
    }
    // Note 108 has no black key to its right, so its upper part has the full 11 pixels and an
    // image of its own. Its place follows the loop's formula: 171 + 77 * 7 = 710, and the tag
    // offset is 108 - 21 = 87.
    key(kCmdKey + 87, 710, 78, 11, 45, 10163);
    key(kCmdKey + 87, 710, 123, lowerWidth(10171), 23, 10171);

    buildStatusBlock(statusViews);
}

// Adds the name and value of the status display and below them the two effects, which differ only
// in the numbers of the table and so share one loop.
void VelisaEditor::buildStatusBlock(std::vector<CView*>& list) {
    CBitmap *statusName = bitmap(10504), *statusValue = bitmap(10503);
    // The local bitmaps hide the members of the same name, so this-> is needed here and where the
    // value field is stored.
    this->statusName = keep(list, new vgcLabel(sized(399, 260, 154, 11), nullptr, -1, statusName, ""));
    auto* value =
        keep(list, new vgcTextFieldOv(sized(398, 272, 142, 11), this, kCmdStatusValue, "", statusValue, 0));
    value->setHoriAlign(kRightText);
    // Clear of the field's frame, which cut the last character.
    value->setTextInset(3);
    // The display is a text field but must not be clicked into, so it takes no mouse input.
    value->setMouseEnabled(false);
    this->statusValue = value;
    CBitmap *knob = bitmap(10301), *handle = bitmap(10423), *track = bitmap(10413);
    // One row of controls: the switch, three knobs on consecutive tags from firstKnob, and a level
    // slider. The first three defaults go to the knobs and the fourth to the level.
    struct Effect {
        int32_t onTag, onImage, firstKnob, levelTag;
        CCoord y;
        float defaults[4];
    };
    // The first effect uses tag 7 for its switch, 9 to 11 for the knobs and 12 for the level; the
    // second uses 8, 13 to 15 and 16. The switches lie side by side in the numbering, so the tags
    // cannot be derived from one start value.
    const Effect effects[2] = {{7, 10120, 9, 12, 310, {0, 1, 1, 0.7071068f}},
                               {8, 10121, 13, 16, 375, {0, 0.25f, 0.5f, 0.5f}}};
    for (const Effect& e : effects) {
        CBitmap* on = bitmap(e.onImage);
        keep(list, new vgcToggleButtonOv(frameAt(on, 398, e.y, 2), this, e.onTag, on, 1));
        for (int i = 0; i < 3; ++i) {
            const CCoord x = 416 + 47 * i, y = e.y + 19;
            auto* k = keep(list, new vgcKnobOv(frameAt(knob, x, y, 57), this, e.firstKnob + i, 57, knob, 1));
            k->setDefaultValue(e.defaults[i]);
            // A hot spot carries the same tag as the control it belongs to, here the knob above
            // it. When a control's tag changes, its hot spot has to follow.
            keep(list, new vgcHotSpot(sized(x - 7, y + 29, 39, 8), this, e.firstKnob + i));
        }
        auto* level =
            keep(list, new vgcHSliderOv(sized(444, e.y + 1, 81, 9), this, e.levelTag, handle, track, 1));
        level->setDefaultValue(e.defaults[3]);
        keep(list, new vgcHotSpot(sized(527, e.y + 1, 25, 8), this, e.levelTag));
    }
}

// Builds one part's row with its top at y. The mixer calls it once for each part with tagged
// labels; the edit pages call it with p 0 and untaggedLabels true, which gives the volume, pan,
// chorus and reverb labels the tag -1. The voice limit and transpose labels keep their part tag in
// both cases.
void VelisaEditor::buildMixerRow(std::vector<CView*>& list, int p, int y, bool untaggedLabels) {
    CBitmap* field = bitmap(10503);
    auto label = [&](CCoord x, CCoord yy, CCoord w, CCoord h, int32_t tag, CHoriTxtAlign align) {
        // These labels have no listener in either case; only the tag depends on untaggedLabels.
        auto* l = keep(list, new vgcLabel(sized(x, yy, w, h), nullptr, untaggedLabels ? -1 : tag, field, ""));
        l->setHoriAlign(align);
    };
    // The spots of a row lie 12 pixels below its top, so only x, width and tag vary.
    auto spot = [&](CCoord x, CCoord w, int32_t tag) {
        keep(list, new vgcHotSpot(sized(x, y + 12, w, 8), this, tag));
    };
    auto* vol = keep(list, new vgcHSliderOv(sized(8, y, 83, 8), this, partTag(p, kChanVolume), bitmap(10421),
                                            bitmap(10411), 1));
    vol->setDefaultValue(0.7071068f);
    label(8, y + 9, 34, 9, partTag(p, kChanVolume), kRightText);
    keep(list,
         new vgcHSliderOv(sized(100, y, 47, 8), this, partTag(p, kChanPan), bitmap(10422), bitmap(10412), 1));
    label(100, y + 9, 27, 9, partTag(p, kChanPan), kCenterText);
    keep(list, new vgcLabel(sized(157, y, 31, 10), this, partTag(p, kChanVoiceLimit), field, ""));
    keep(list, new vgcLabelOv(sized(197, y, 31, 10), this, partTag(p, kChanTranspose), field, "", 1));
    // The position of an entry is the menu's value, so "main" has to stay first and "sub" second.
    auto* bus =
        keep(list, new vgcDropListOv(sized(237, y, 31, 10), this, partTag(p, kChanOutputBus), field, 1));
    bus->addEntry("main");
    bus->addEntry("sub");
    // The field's art ends 8 pixels short of the menu: the text is centred
    // in the art, one size smaller, so that "main" fits it.
    bus->setFont(6);
    bus->useAllMargins(true);
    CBitmap* small = bitmap(10303);
    // The small knobs stand 2 pixels above the top of the row, while their labels start level with
    // it.
    keep(list, new vgcKnobOv(frameAt(small, 276, y - 2, 57), this, partTag(p, kChanChorus), 57, small, 1));
    label(300, y, 27, 9, partTag(p, kChanChorus), kRightText);
    keep(list, new vgcKnobOv(frameAt(small, 334, y - 2, 57), this, partTag(p, kChanReverb), 57, small, 1));
    label(358, y, 27, 9, partTag(p, kChanReverb), kRightText);
    spot(67, 27, partTag(p, kChanVolume));
    spot(131, 19, partTag(p, kChanPan));
    spot(157, 31, partTag(p, kChanVoiceLimit));
    spot(197, 31, partTag(p, kChanTranspose));
    spot(297, 32, partTag(p, kChanChorus));
    spot(355, 32, partTag(p, kChanReverb));
}

// Adds the sixteen rows, then the global controls to their right. The last row has its top at 29 +
// 26 * 15 = 419, the same height at which the shared row of the edit pages is built at the end.
void VelisaEditor::buildMixer() {
    auto& list = panelViews[kMixer];
    for (int p = 0; p < 16; ++p) buildMixerRow(list, p, 29 + 26 * p, false);
    CBitmap* field = bitmap(10503);
    tempoField = keep(list, new vgcTextFieldOv(sized(432, 168, 51, 11), this, kCmdTempo, "", field, 0));
    CBitmap* follow = bitmap(10122);
    followButton = keep(list, new COnOffButton(frameAt(follow, 509, 168, 2), this, kCmdFollowTempo, follow));
    keep(list, new vgcLabel(sized(432, 186, 43, 11), this, 3, field, ""));
    // Two labels with the same tag side by side; they differ only in their place.
    keep(list, new vgcLabel(sized(491, 186, 26, 11), this, kCmdVoices, field, ""));
    keep(list, new vgcLabel(sized(527, 186, 26, 11), this, kCmdVoices, field, ""));
    keep(list, new vgcLabelOv(sized(432, 204, 61, 11), this, 2, field, "", 1));
    auto* tune = keep(list, new vgcTextFieldOv(sized(432, 222, 51, 11), this, 1, "", field, 1));
    tune->setFontColor(CColor{0, 0, 0, 255});
    CBitmap *ifx = bitmap(10123), *gm = bitmap(10124);
    keep(list, new vgcToggleButtonOv(frameAt(ifx, 509, 204, 2), this, 4, ifx, 1));
    keep(list, new vgcPushButtonOv(frameAt(gm, 509, 222, 2), this, kCmdGmDefault, gm, 0));
    // The EditPanel pages share a channel row at y 419, re-tagged to the current part.
    for (int page : {kEditMelody, kEditDrum}) buildMixerRow(panelViews[page], 0, 419, true);
}

void VelisaEditor::buildBrowser() {
    auto& list = panelViews[kBrowser];
    // The category rows come with the library the browser shows.
    for (int e = 0; e < 128; ++e) {
        // Fills four columns of 32 from top to bottom. Entry 70 is in column 2, row 6, so it
        // stands at x 224 and y 103.
        const CCoord x = 4 + 110 * (e / 32), y = 25 + 13 * (e % 32);
        char number[8];
        // The numbers run from 000 to 127, so three digits and the terminator fit the buffer.
        std::snprintf(number, sizeof number, "%03d", e);
        // The rows lie on the panel's own art.
        auto* num = keep(list, new vgcLabel(sized(x, y, 20, 12), this, kCmdPatchRow + e, nullptr, number));
        // The number and the name of a row carry the same tag, so both stand for entry e and the
        // split between them makes no difference to the listener.
        num->setHoriAlign(kRightText);
        num->setFontColor(kRowNumber);
        num->setFont(4);
        num->setTransparency(true);
        auto* name = keep(list, new vgcLabel(sized(x + 20, y, 89, 12), this, kCmdPatchRow + e, nullptr, ""));
        name->setFont(4);
        name->setHoriAlign(kLeftText);
        name->setTransparency(true);
        patchNumbers[e] = num;
        patchNames[e] = name;
    }
    // One category row per category of the library, at most 32.
    const VelisaPatchLibrary& lib = velisaPatches();
    // The cap keeps the tags within 32 rows and also bounds the indices written to categoryNumbers
    // and categoryNames. With fewer categories the remaining entries of both arrays are not
    // touched here.
    for (std::size_t i = 0; i < lib.categories.size() && i < 32; ++i) {
        const CCoord y = 42 + 14 * CCoord(i);
        char number[8];
        // The printed number is the category's own, while the tag below counts rows. Taking
        // kCmdCategoryRow from the tag therefore gives an index into lib.categories and not this
        // number.
        std::snprintf(number, sizeof number, "%03d", int(lib.categories[i].number));
        const int32_t tag = kCmdCategoryRow + int32_t(i);
        auto* num = keep(list, new vgcLabel(sized(452, y, 20, 13), this, tag, nullptr, number));
        num->setHoriAlign(kRightText);
        num->setFontColor(kRowNumber);
        num->setFont(4);
        num->setTransparency(true);
        auto* name =
            keep(list, new vgcLabel(sized(472, y, 76, 13), this, tag, nullptr, lib.categories[i].name));
        name->setHoriAlign(kLeftText);
        name->setFont(4);
        name->setTransparency(true);
        categoryNumbers[i] = num;
        categoryNames[i] = name;
    }
    CBitmap* box = bitmap(10157);
    loadOnSelect = keep(list, new COnOffButton(frameAt(box, 452, 430, 2), this, kCmdLoadOnSelect, box));
}

// The tags run from 37 to 697: eleven for the pattern as a whole, then 130 for each of the five
// lanes from 48 on. That makes 11 + 5 * 130 = 661, which agrees with kPatternValues, so the
// numbering here and the size of a pattern file hang together.
void VelisaEditor::buildSequencer() {
    auto& list = panelViews[kSequencer];
    CBitmap *field = bitmap(10503), *knob = bitmap(10301);
    auto toggle = [&](int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        keep(list, new vgcToggleButtonOv(frameAt(b, x, y, 2), this, tag, b, 1));
    };
    auto push = [&](int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        keep(list, new vgcPushButtonOv(frameAt(b, x, y, 2), this, tag, b, 0));
    };
    // Entries are added in the order given, and their position is the value of the menu. The menu
    // is returned so that the caller can set its font or add entries.
    auto menu = [&](CCoord x, CCoord y, CCoord w, int32_t tag, std::initializer_list<const char*> entries) {
        auto* m = keep(list, new vgcDropListOv(sized(x, y, w, 11), this, tag, field, 1));
        for (const char* e : entries) m->addEntry(e);
        return m;
    };
    toggle(10141, 10, 30, 37);
    push(10142, 61, 30, kCmdLoadPattern);
    push(10143, 112, 30, kCmdLoadPattern + 1);
    menu(10, 50, 60, 38, {"As Played", "Note Up", "Note Down"})->setFont(6);
    // The order is that of VelisaSeqRecord::rate, with 1/1 at 0 and 1/128 at 7. The record's
    // default rate 4 is the entry 1/16.
    menu(118, 50, 38, 39, {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"});
    toggle(10144, 161, 50, 40);
    keep(list, new vgcKnobOv(frameAt(knob, 214, 32, 57), this, 41, 57, knob, 1));
    auto* length = menu(289, 50, 38, 42, {});
    length->setNbItemsPerColumn(16);
    // Entry 0 is the length 1, so the position is one less than the length: 16 steps are entry 15.
    // Two digits and the terminator fit text, and the 64 entries make four columns of 16.
    for (int i = 1; i <= 64; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%d", i);
        length->addEntry(text);
    }
    // Four sections of 16 steps cover the 64 steps a lane can hold.
    for (int i = 0; i < 4; ++i) {
        CBitmap* b = bitmap(10145 + i);
        keep(list, new COnOffButton(frameAt(b, 332 + 45 * i, 50, 2), this, kCmdSection + i, b));
    }
    menu(282, 30, 53, 44, {"BPM", "FIRST", "RETRIG"});
    toggle(10132, 341, 30, 45);
    keep(list, new vgcLabelOv(sized(434, 30, 37, 11), this, 46, field, "", 1));
    keep(list, new vgcKnobOv(frameAt(knob, 526, 32, 57), this, 47, 57, knob, 1));
    CBitmap *stepHandle = bitmap(10441), *stepTrack = bitmap(10431), *stepNote = bitmap(10505);
    for (int lane = 0; lane < 5; ++lane) {
        const CCoord y = 76 + 74 * lane;
        // A lane's 130 tags are two for each of its 64 steps, then the switch, then the lane's
        // note. Lane 2 starts at 308, so its switch is 308 + 128 = 436 and its note 437.
        const int32_t first = 48 + 130 * lane;
        toggle(10154, 10, y + 13, 176 + 130 * lane);
        push(10155, 70, y, kCmdLoadLane + lane);
        push(10156, 104, y, kCmdSaveLane + lane);
        auto* note = keep(list, new vgcLabel(sized(10, y + 52, 27, 11), this, 177 + 130 * lane, field, ""));
        note->setFont(6);
        // Controls are made for 16 steps, with the tags of steps 0 to 15. The label takes the
        // first tag of a step and the slider the second: in lane 1, which starts at 178, step 3
        // has the label 184 and the slider 185.
        for (int step = 0; step < 16; ++step) {
            const CCoord x = 46 + 32 * step;
            keep(list, new vgcVSlider(vtrackAt(stepTrack, x, y + 13), this, first + 1 + 2 * step, stepHandle,
                                      stepTrack));
            keep(list, new vgcLabel(frameAt(stepNote, x, y + 52, 1), this, first + 2 * step, stepNote, ""));
        }
    }
}

// Builds the two insert slots for one edit page. It runs once for each page with the same tags, so
// a tag from 27 to 36 belongs to a control on both pages, and the two vectors it appends to tell
// the copies apart.
void VelisaEditor::buildInsertEffects(std::vector<CView*>& list) {
    // The position in this list is the effect type's value, and the "-" entries count as well:
    // DISTORTION is 10 and CHORUS is 19. Adding or removing a line, even a "-", shifts the types
    // after it. The 34 entries fill two columns of 17.
    static const char* const kTypes[] = {"OFF",
                                         "-",
                                         "S'FILTER 12",
                                         "S'FILTER 24",
                                         "3-BAND EQ",
                                         "-",
                                         "PEAK COMPRESSOR",
                                         "RMS COMPRESSOR",
                                         "-",
                                         "OVERDRIVE",
                                         "DISTORTION",
                                         "AMP DISTORTION",
                                         "-",
                                         "CRUSHER",
                                         "LP NOISE",
                                         "-",
                                         "STEREO IMAGE",
                                         "AUTO WAH",
                                         "-",
                                         "CHORUS",
                                         "FLANGER",
                                         "PHASER",
                                         "-",
                                         "TREMOLO",
                                         "AUTO PAN",
                                         "-",
                                         "DELAY",
                                         "STEREO DELAY",
                                         "PING-PONG DELAY",
                                         "-",
                                         "GATE REVERB",
                                         "ROOM REVERB",
                                         "HALL REVERB",
                                         "SPRING REVERB"};
    CBitmap *field = bitmap(10503), *knob = bitmap(10301);
    for (int slot = 0; slot < 2; ++slot) {
        const CCoord y = slot ? 156 : 88;
        CBitmap* on = bitmap(10126 + slot);
        keep(list, new vgcToggleButtonOv(frameAt(on, 386, y, 2), this, 27 + slot, on, 1));
        auto* type = keep(list, new vgcDropListOv(sized(433, y + 1, 105, 9), this, 29 + slot, field, 1));
        // Grows by two on each call, so with the melody page built first its slots are entries 0
        // and 1 and those of the drum page 2 and 3.
        insertTypes.push_back(type);
        type->setFont(6);
        type->setNbItemsPerColumn(17);
        for (const char* t : kTypes) type->addEntry(t);
        for (int i = 0; i < 3; ++i) {
            // Slot 0 has the knob tags 31 to 33 and slot 1 has 34 to 36.
            keep(list, new vgcKnobOv(frameAt(knob, 404 + 47 * i, y + 19, 57), this, 31 + 3 * slot + i, 57,
                                     knob, 1));
            auto* value =
                keep(list, new vgcLabel(sized(400 + 47 * i, y + 49, 33, 9), nullptr, -1, field, ""));
            value->setFont(6);
            // The labels have no tag and are found by position: six for each page, three for each
            // slot. The middle label of the drum page's second slot is 6 + 3 + 1 = 10.
            insertNameLabels.push_back(value);
        }
    }
}

// The inserts go onto both pages before the pages' own controls. The melody page has to come first
// in the loop, since the order of insertTypes and insertNameLabels depends on it.
void VelisaEditor::buildEditPanel() {
    for (int page : {kEditMelody, kEditDrum}) buildInsertEffects(panelViews[page]);
    buildMelodyPage();
    buildDrumPage();
}

namespace {

// Builds the controls of one panel list in the panel's coordinates.
struct PanelBuilder {
    VelisaEditor* editor;
    // A reference to the panel's own list, so controls land there directly and the list must
    // outlive the builder. Both pages use a local builder that ends with the function.
    std::vector<CView*>& list;
    // Leads back to the editor's bitmap method, as the builder is not a member of the editor.
    std::function<CBitmap*(int32_t)> bitmap;

    // Appends to the list and returns the pointer with its own type, so that callers can go on
    // setting it up. The builder deletes nothing.
    template <class T>
    T* keep(T* v) {
        list.push_back(v);
        return v;
    }
    COnOffButton* toggle(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new vgcToggleButtonOv(frameAt(b, x, y, 2), editor, tag, b, 1));
    }
    // Like toggle but with the plain class, which takes no last argument. The drum page uses it
    // for buttons on command tags, toggle for those on numbered tags.
    COnOffButton* onOff(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new vgcToggleButton(frameAt(b, x, y, 2), editor, tag, b));
    }
    CControl* push(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new vgcPushButtonOv(frameAt(b, x, y, 2), editor, tag, b, 0));
    }
    vgcKnobOv* knob(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new vgcKnobOv(frameAt(b, x, y, 57), editor, tag, 57, b, 1));
    }
    vgcDropListOv* menu(CCoord x, CCoord y, CCoord w, CCoord h, int32_t tag,
                        std::initializer_list<const char*> entries) {
        auto* m = keep(new vgcDropListOv(sized(x, y, w, h), editor, tag, bitmap(10503), 1));
        for (const char* e : entries) m->addEntry(e);
        return m;
    }
    // Both ends are included, and the position of an entry is the number less first: in a menu
    // from 1 to 6, entry 0 reads 1. If last is below first, the menu stays without entries.
    vgcDropListOv* numbers(CCoord x, CCoord y, CCoord w, int32_t tag, int first, int last) {
        auto* m = menu(x, y, w, 11, tag, {});
        for (int i = first; i <= last; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", i);
            m->addEntry(text);
        }
        return m;
    }
    // A negative tag also leaves out the listener, so such a label is display only.
    vgcLabel* label(CCoord x, CCoord y, CCoord w, CCoord h, int32_t tag, bool small = false) {
        auto* l = keep(new vgcLabel(sized(x, y, w, h), tag >= 0 ? editor : nullptr, tag, bitmap(10503), ""));
        if (small) l->setFont(6);
        return l;
    }
    vgcLabelOv* overlayLabel(CCoord x, CCoord y, CCoord w, int32_t tag) {
        return keep(new vgcLabelOv(sized(x, y, w, 11), editor, tag, bitmap(10503), "", 1));
    }
    // The image is passed as the handle and the track is null, so the slider has no picture of its
    // own behind it; the envelope pages lay a graph there.
    vgcHSliderDragOv* time(int32_t id, CCoord x, CCoord y, CCoord w, CCoord h, int32_t tag) {
        return keep(new vgcHSliderDragOv(sized(x, y, w, h), editor, tag, bitmap(id), nullptr, 1));
    }
    void spot(CCoord x, CCoord y, int32_t tag, CCoord w = 33, CCoord h = 8) {
        keep(new vgcHotSpot(sized(x, y, w, h), editor, tag));
    }
};

}  // namespace

// Builds the melody page with the tags 698 to 743. The drum page uses many of the same numbers for
// other controls, so a tag from 698 on has a meaning only together with its page.
void VelisaEditor::buildMelodyPage() {
    PanelBuilder b{this, panelViews[kEditMelody], [this](int32_t id) { return bitmap(id); }};
    b.label(469, 52, 30, 11, 698);
    b.label(509, 52, 30, 11, 699);
    // With first 0 the position of an entry is the number itself. The 128 entries make eight
    // columns of 16.
    b.numbers(328, 52, 30, 700, 0, 127)->setNbItemsPerColumn(16);
    b.numbers(368, 52, 30, 701, 0, 127)->setNbItemsPerColumn(16);
    b.numbers(235, 52, 22, 704, 0, 24)->setNbItemsPerColumn(12);
    b.knob(10301, 35, 371, 702);
    b.toggle(10128, 69, 369, 703);
    b.menu(58, 88, 62, 11, 705,
           {"SIN hi-lo", "SIN lo-hi", "TRI hi-lo", "TRI lo-hi", "SAW up", "SAW down", "SQR hi-lo",
            "SQR lo-hi", "RND glide", "RND hold"});
    for (int i = 0; i < 2; ++i) {
        CBitmap* bar = bitmap(10404 + i);
        lfoBars[i] = b.keep(new vgcLevelMeter(frameAt(bar, 24, 104 + 6 * i, 2), nullptr, -1, bar));
    }
    b.knob(10301, 37, 122, 709);
    b.knob(10301, 84, 122, 710);
    b.knob(10301, 37, 160, 706);
    b.knob(10301, 84, 160, 711);
    b.toggle(10129, 24, 202, 707);
    b.toggle(10130, 78, 202, 708);
    // The two oscillators take neighbouring tags, so each parameter is a pair such as 712 and 713,
    // and the tag is its first number plus osc.
    for (int osc = 0; osc < 2; ++osc) {
        const CCoord y = osc ? 136 : 88;
        b.label(182, y, 88, 11, 712 + osc, true);
        // The commands are grouped by direction and then by oscillator: the left buttons are
        // offsets 0 and 1, the right ones 2 and 3. The right button of the second oscillator is
        // therefore kCmdWavePrevious + 3. The semitone buttons below follow the same scheme.
        b.push(10133, 174, y + 1, kCmdWavePrevious + osc);
        b.push(10134, 270, y + 1, kCmdWavePrevious + 2 + osc);
        b.overlayLabel(217, y + 18, 24, 714 + osc);
        b.push(10133, 209, y + 19, kCmdSemitoneDown + osc);
        b.push(10134, 241, y + 19, kCmdSemitoneDown + 2 + osc);
        b.knob(10302, 290, y + 2, 716 + osc);
    }
    b.knob(10302, 335, 90, 718);
    b.knob(10301, 335, 138, 719);
    b.menu(157, 232, 30, 9, 720, {" -12 ", " -24 "});
    b.knob(10301, 153, 192, 721);
    b.knob(10301, 197, 192, 722);
    b.knob(10301, 241, 192, 723);
    b.knob(10302, 285, 192, 728);
    b.knob(10302, 329, 192, 731);
    b.knob(10301, 329, 232, 730);
    b.knob(10301, 329, 272, 729);
    // Filter envelope (tags from 724) and amplifier envelope (from 732), 94 lower.
    for (int env = 0; env < 2; ++env) {
        // Four tags for each envelope: attack, decay, the vertical slider and release, in that
        // order. The filter uses 724 to 727 and the amplifier 732 to 735, which is why the knobs
        // around them skip these numbers.
        const int32_t first = env ? 732 : 724;
        const CCoord dy = env ? 94 : 0;
        // Marks where this envelope's controls begin in the list. The graphs need the slider
        // pointers and so are created after them; the rotation then moves the last two entries
        // back to this mark. The order becomes graph, graph, attack, decay, release, vertical
        // slider, and anything added before the mark stays where it is.
        const std::size_t under = b.list.size();
        auto* attack = b.time(10513, 156, 292 + dy, 32, 11, first);
        auto* decay = b.time(10514, 188, 292 + dy, 64, 11, first + 1);
        auto* release = b.time(10515, 265, 292 + dy, 41, 11, first + 3);
        CBitmap *handle = bitmap(10444), *track = bitmap(10434);
        b.keep(new vgcVSlider(sized(254, 245 + dy, 11, 59), this, first + 2, handle, track));
        // The two graphs have to be the last two entries when the rotation runs, because it counts
        // back from the end. A control added after them would be moved in place of a graph.
        envelopeGraphs[env][0] =
            b.keep(new vgcEnvelopeGraph(sized(156, 245 + dy, 98, 59), bitmap(10511), attack, decay));
        envelopeGraphs[env][1] =
            b.keep(new vgcEnvelopeGraph(sized(265, 245 + dy, 42, 59), bitmap(10511), release, nullptr));
        // The graphs lie under the sliders they move.
        std::rotate(b.list.begin() + long(under), b.list.end() - 2, b.list.end());
    }
    b.knob(10301, 329, 366, 736);
    b.toggle(10131, 24, 238, 737);
    b.toggle(10129, 24, 256, 738);
    b.toggle(10132, 24, 274, 740);
    b.knob(10301, 87, 246, 739);
    arpMenus[0] =
        b.menu(58, 292, 62, 11, 741,
               {"Up", "Down", "Up-Down", "Up-Down 2", "Down-Up", "Down-Up 2", "As Played", "Random"});
    arpMenus[1] = b.menu(58, 310, 62, 11, 742,
                         {"1/1D", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D", "1/1", "1/2", "1/4", "1/8",
                          "1/16", "1/32", "1/1T", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T"});
    // Entry 0 reads 1, so the menu's value is one less than the number shown.
    arpMenus[2] = b.numbers(58, 328, 62, 743, 1, 6);
    // The spots repeat the tags of controls built above. Many are placed from the knob: 709 stands
    // at (37, 122) and its spot at (33, 149), so moving a knob means moving its spot as well.
    b.spot(67, 387, 702, 32, 10);
    b.spot(33, 187, 706);
    b.spot(33, 149, 709);
    b.spot(80, 149, 710);
    b.spot(80, 187, 711);
    b.spot(175, 106, 714, 31, 11);
    b.spot(175, 154, 715, 31, 11);
    b.spot(258, 106, 716, 29, 10);
    b.spot(258, 154, 717, 29, 10);
    b.spot(331, 117, 718);
    b.spot(331, 128, 719);
    b.spot(149, 219, 721);
    b.spot(193, 219, 722);
    b.spot(237, 219, 723);
    b.spot(281, 219, 728);
    b.spot(325, 219, 731);
    b.spot(325, 259, 730);
    b.spot(325, 299, 729);
    b.spot(325, 393, 736);
    b.spot(83, 273, 739);
    b.spot(25, 310, 742, 31, 11);
    b.spot(25, 328, 743, 31, 11);
}

// Builds the drum page: the shared controls of a sound, their hot spots and the pads. Tags 698 to
// 710, 713 and 714 overlap with those of the melody page but belong to different controls here;
// 1803 to 1805 are not used there.
void VelisaEditor::buildDrumPage() {
    auto& drum = panelViews[kEditDrum];
    PanelBuilder b{this, drum, [this](int32_t id) { return bitmap(id); }};
    b.label(469, 52, 30, 11, 1803);
    b.label(509, 52, 30, 11, 1804);
    b.toggle(10135, 137, 150, 1805);
    b.label(260, 156, 88, 11, 698, true);
    b.push(10133, 252, 157, kCmdDrumWavePrevious);
    // With a single oscillator the offsets are 0 for the left button and 1 for the right, unlike
    // the pairs of the melody page.
    b.push(10134, 348, 157, kCmdDrumWavePrevious + 1);
    b.toggle(10136, 217, 192, 699);
    b.overlayLabel(260, 174, 24, 700);
    b.push(10133, 252, 175, kCmdDrumSemitoneDown);
    b.push(10134, 284, 175, kCmdDrumSemitoneDown + 1);
    b.knob(10302, 330, 176, 701);
    b.knob(10301, 227, 231, 702);
    b.knob(10301, 274, 231, 703);
    b.knob(10301, 321, 231, 704);
    b.knob(10301, 227, 295, 705);
    b.knob(10301, 274, 295, 706);
    // The same reordering as for the melody envelopes, but with one graph: the rotation takes just
    // the last entry and puts it before the attack and release sliders.
    const std::size_t under = b.list.size();
    auto* attack = b.time(10513, 222, 382, 44, 11, 707);
    auto* release = b.time(10515, 266, 382, 85, 7, 708);
    drumGraph = b.keep(new vgcEnvelopeGraph(sized(222, 349, 130, 45), bitmap(10512), attack, release));
    std::rotate(b.list.begin() + long(under), b.list.end() - 1, b.list.end());
    b.toggle(10151, 221, 334, 709);
    b.knob(10301, 321, 295, 710);
    b.onOff(10139, 150, 102, kCmdMuteGroup);
    b.onOff(10140, 150, 120, kCmdMuteGroup + 1);
    b.onOff(10137, 321, 102, kCmdToInsert);
    b.onOff(10138, 321, 120, kCmdToInsert + 1);
    b.knob(10301, 211, 104, 713);
    b.knob(10301, 279, 104, 714);
    b.spot(218, 174, 700, 31, 11);
    b.spot(300, 174, 701, 26, 10);
    b.spot(223, 258, 702);
    b.spot(270, 258, 703);
    b.spot(317, 258, 704);
    b.spot(223, 322, 705);
    b.spot(270, 322, 706);
    b.spot(317, 322, 710);
    b.spot(237, 102, 713, 32, 10);
    b.spot(245, 120, 714, 32, 10);
    CBitmap *white = bitmap(10149), *black = bitmap(10150), *light = bitmap(10202);
    // 65 pads in columns of 24, filled from the bottom up. Pad 30 is in column 1, row 6, so it
    // stands at x 81 and y 392 - 84 = 308; the third column holds the last 17.
    for (int i = 0; i < 65; ++i) {
        // Pad 0 counts as note 24, a C, so n is the place in the octave and picks the black or
        // white image. Pad 30 gives 54 % 12 = 6, a black key.
        const int n = (24 + i) % 12;
        const bool isBlack = n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
        const CCoord x = 26 + 55 * (i / 24), y = 392 - 14 * (i % 24);
        drumPads[i] =
            keep(drum, new vgcDrumPad(sized(x, y, 33, 11), this, kCmdDrumKey + i, isBlack ? black : white));
        // Added after its pad so that it lies on top of it. It has no listener or tag and is
        // reached by its index in drumLights.
        drumLights[i] = keep(drum, new vgcSwitch(frameAt(light, x + 3, y + 2, 4), nullptr, -1, light));
    }
}

// Builds the setup page mostly from rows of on/off buttons, each row with its own base tag and the
// button's index added. These are plain buttons, so nothing in this function makes one button of a
// row switch the others off.
void VelisaEditor::buildSetup() {
    auto& list = panelViews[kSetup];
    for (int i = 0; i < 7; ++i) {
        CBitmap* b = bitmap(10172 + i);
        keep(list, new COnOffButton(frameAt(b, 31 + 13 * i, 65, 2), this, kCmdVelocityCurve + i, b));
    }
    CBitmap *box = bitmap(10157), *choice = bitmap(10158);
    for (int i = 0; i < 5; ++i)
        keep(list, new COnOffButton(frameAt(box, 144, 84 + 12 * i, 2), this, kCmdSwitches + i, box));
    keep(list, new COnOffButton(frameAt(box, 144, 175, 2), this, kCmdKeyboardControl, box));
    // Two pairs with a wider gap between them: 202 and 214, then 241 and 253. The four still take
    // consecutive tags from kCmdChoices.
    const CCoord choiceY[4] = {202, 214, 241, 253};
    for (int i = 0; i < 4; ++i)
        keep(list, new COnOffButton(frameAt(choice, 32, choiceY[i], 2), this, kCmdChoices + i, choice));
    for (int i = 0; i < 8; ++i)
        keep(list, new COnOffButton(frameAt(box, 144, 296 + 12 * i, 2), this, kCmdMidiReception + i, box));
    CBitmap* def = bitmap(10189);
    keep(list, new vgcPushButtonOv(frameAt(def, 258, 395, 2), this, kCmdDefaultConfig, def, 0));
    const CCoord resetX[3] = {21, 74, 127};
    for (int i = 0; i < 3; ++i) {
        CBitmap* b = bitmap(10190 + i);
        keep(list, new vgcPushButtonOv(frameAt(b, resetX[i], 395, 2), this, kCmdResetAssign + i, b, 0));
    }
    keep(list, new vgcLabel(sized(366, 54, 174, 11), this, kCmdScale, bitmap(10503), ""));
    // The places are uneven, so they are listed one by one, in semitone order from C. The index is
    // also the offset from kCmdUserScale, and kBlack has to keep the same order.
    static constexpr CCoord kCentX[12] = {337, 348, 367, 386, 397, 427, 435, 457, 472, 487, 509, 517};
    static constexpr bool kBlack[12] = {false, true,  false, true,  false, false,
                                        true,  false, true,  false, true,  false};
    for (int i = 0; i < 12; ++i) {
        CBitmap* b = bitmap(kBlack[i] ? 10516 : 10517);
        // Black keys have their field in the upper row at y 95, white keys in the lower one at
        // 113.
        auto* cent = keep(list, new vgcTextFieldOv(frameAt(b, kCentX[i], kBlack[i] ? 95 : 113, 1), this,
                                                   kCmdUserScale + i, "", b, 0));
        cent->setHoriAlign(kCenterText);
    }
    // A fixed text without listener, tag or background; it is made transparent so that the panel
    // shows behind it.
    auto* version =
        keep(list, new vgcLabel(sized(410, 347, 130, 11), nullptr, -1, nullptr, "1.0.3 (Dec 26 2006)"));
    version->setHoriAlign(kLeftText);
    version->setTransparency(true);
}
