// The window content, built anew at every opening.
#include "mvui/controls/Button.h"
#include "mvui/controls/Knob.h"
#include "mvui/draw/UiSupport.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/panes/EditorViews.h"
#include "zelvic/ui/panes/browser/FileBrowser.h"
#include "zelvic/ui/panes/effects/SendEffectsPane.h"
#include "zelvic/ui/panes/head/HeadBar.h"
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"
#include "zelvic/ui/panes/matrix/MatrixEditor.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"
#include "zelvic/ui/panes/setup/SetupView.h"
#include "zelvic/ui/panes/slots/SlotEditor.h"
#include "zelvic/ui/panes/sound/SoundControls.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;

MvUi::StackLayout* stack() {
    return MvUi::StackLayout::create(9, Point(5, 5), 5);
}

// Takes up room and adds nothing of its own: createFrame puts one before the control in each tab
// header, and Spacer(10) asks for 10 by 10.
class Spacer : public MvUi::View {
  public:
    explicit Spacer(double size) : size_(size) {}
    Point& getPreferredSize(Point& out) override {
        out = Point(size_, size_);
        return out;
    }

  private:
    double size_;
};

}  // namespace

// Pages count in the order createFrame adds them: 0 is the main view, 1 the setup. Does nothing
// when no tabbed pane is found under the key.
void PluginUi::selectMainPage(int page) {
    if (auto* tabs = dynamic_cast<MvUi::TabbedPane*>(findView(kTabsKey))) tabs->selectTab(page);
}

// Makes the panes first, then nests them outwards until all hang from the returned frame. A view
// made with new carries its maker's reference: after addTab, HeadView or FoldingPane::create has
// taken the view, that reference is released here, while a view passed to adopt gets no release.
// Mixing the two would leak a view or free it too early.
MvLib::SharedRef<MvUi::Frame> PluginUi::createFrame() {
    {
        // Before the first view listens: a host's thread letting go of the
        // set meanwhile finishes first, and one after leaves it to the idle.
        const std::lock_guard<std::mutex> lock(viewsMutex_);
        // From here on writeViewState on any other thread writes the published copy instead of
        // collecting from the views. Stored before the flag, so a thread that sees the flag with
        // an acquire load also sees this id.
        uiThread = std::this_thread::get_id();
        viewsBuilt_.store(true, std::memory_order_release);
    }
    // The panes show the editor's selection: it starts on the performance the
    // engine plays, read once (the audio thread may switch it meanwhile).
    if (performances.empty()) {
        Performance* current = sampler->currentPerformance;
        // The placeholder stands for no performance, so the selection then stays empty.
        if (current != &Performance::none()) followEngine(current);
    }
    auto frame =
        MvLib::SharedRef<MvUi::Frame>::adopt(new MvUi::Frame(Rect(0, 0, 800, 600), nullptr, stack()));
    frame->showFocusRings = true;
    frame->enableTooltips(sampler->settings().enableTooltips);
    frame->frameDropTarget = &editorDrop();
    frame->dragInterceptor = &editorDrop();
    setFrameProperty(frame.get());
    frame->setKeyboardHook(this);

    // A row, as the skin lays it out.
    auto* tabButtons = new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 2);
    tabButtons->setId("main-tab-button-panel");
    // These two buttons sit in the head bar but switch the pages of the main tabs, which receive
    // them further down as the pages' tab buttons.
    auto* mainButton = adopt(tabButtons, new MvUi::TextToggleButton(this, kTagMainTab, u"Main"));
    auto* setupButton = adopt(tabButtons, new MvUi::TextToggleButton(this, kTagSetupTab, u"Setup"));

    auto* head = new HeadView(*this, tabButtons);
    tabButtons->release();
    auto* slots = new SlotEditor(*this);
    EditorPane* keymap = new KeyboardMapperPane(*this);
    EditorPane* browser = new FileBrowser(*this);
    auto* sound = new SoundControls(*this);
    EditorPane* sampleEditor = new SampleEditor(*this, this);
    auto* matrix = new MatrixEditor(*this);
    auto* fx = new FxEditor(*this);

    // Properties hold plain integers: they keep no reference and forget the type. These three are
    // stored as EditorPane pointers, so a reader has to cast back to exactly that type; going
    // through another base would skip the pointer adjustment.
    frame->setProperty(kFileBrowserKey, reinterpret_cast<uintptr_t>(browser));
    frame->setProperty(kKeymapKey, reinterpret_cast<uintptr_t>(keymap));
    frame->setProperty(kSamplerKey, reinterpret_cast<uintptr_t>(sampleEditor));
    adopt(frame.get(), head);

    auto* left = new MvUi::TabbedPane(MvUi::TabbedPane::kHeaderBottom);
    left->setId("left-tabs");
    // The view state files its records by tag, so each pane that saves its state needs a tag no
    // other record uses.
    left->tag = kTagLeftTabs;
    left->setSavesState(true);
    left->addTab(slots, u"Programs");
    slots->release();
    left->addTab(browser, u"File browser");
    browser->release();

    auto* right = new MvUi::TabbedPane(MvUi::TabbedPane::kHeaderBottom);
    right->setId("right-tabs");
    right->tag = kTagRightTabs;
    right->setSavesState(true);
    // The order here is the tab order. Only the first entry spells out the pair type; the others
    // convert to it, which lets panes of different classes share one loop.
    for (auto [title, p] : {std::pair<const char16_t*, MvUi::ViewPane*>{u"Keyboard mapper", keymap},
                            {u"Wave editor", sampleEditor},
                            {u"Wave matrix", matrix},
                            {u"Send FX", fx}}) {
        right->addTab(p, title);
        p->release();
    }

    adopt(left->getHeader(), new Spacer(10));
    // applyViewState finds this knob again by its tag, and notifies its listener when the stored
    // volume differs.
    auto* knob = adopt(left->getHeader(), new MvUi::AnimKnob(this, kTagPreviewVolume));
    knob->setId("preview-volume");
    // The preview group belongs to the editor and outlasts the window, so a new knob starts at the
    // level last set. The view state keeps it in whole hundredths: 0.5 is stored as 50.
    knob->setValue(previewGroup.amp);
    knob->setTooltip(u"Preview volume - file browser and file selector wave playback level");

    adopt(right->getHeader(), new Spacer(10));
    auto* midiSelect = adopt(right->getHeader(), new MvUi::TimedToggleButton(this, kTagMidiSelect));
    midiSelect->setId("midi-select");
    midiSelect->setTooltip(u"MIDI select - incoming MIDI messages selects sound items");

    frame->setProperty(kMidiSelectKey, reinterpret_cast<uintptr_t>(midiSelect));
    frame->setProperty(kLeftPaneKey, reinterpret_cast<uintptr_t>(left));
    // showMessage looks up this pane to place the status balloon at its top edge.
    frame->setProperty(kEditorTabsKey, reinterpret_cast<uintptr_t>(right));

    auto* upper = new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 3);
    upper->setId("main-upper-panel");
    // Only the left tabs go into the fold; the editors on the right stay visible when it is
    // closed.
    auto* leftFold = adopt(upper, MvUi::FoldingPane::create(left, u"Main", MvUi::FoldingPane::kHeaderLeft));
    left->release();
    leftFold->tag = kTagLeftFold;
    leftFold->setSavesState(true);
    adopt(upper, right);

    auto* mainView = new MvUi::ViewPane(stack(), 3);
    mainView->setId("main-view");
    adopt(mainView, upper);
    auto* soundFold =
        adopt(mainView, MvUi::FoldingPane::create(sound, u"Sound controls", MvUi::FoldingPane::kHeaderTop));
    sound->release();
    soundFold->tag = kTagSoundFold;
    soundFold->setSavesState(true);

    // Needs no header, as the head bar's buttons do the switching. Unlike the left and right tabs
    // it is not marked to save its state, and it starts on the main page.
    auto* tabs = new MvUi::TabbedPane(MvUi::TabbedPane::kNoHeader);
    tabs->setId("main-tabs");
    tabs->addTab(mainView, mainButton);
    mainView->release();
    auto* setup = new SetupView(*this);
    tabs->addTab(setup, setupButton);
    setup->release();
    tabs->selectTab(0);
    adopt(frame.get(), tabs);
    // selectMainPage and showLoadSummary reach the main tabs through this key.
    frame->setProperty(kTabsKey, reinterpret_cast<uintptr_t>(tabs));

    if (uiSupport()) uiSupport()->allowHardware = sampler->settings().useHardwareAcceleratedUI;
    // Comes last, when the whole tree hangs from the frame, so that the skin can reach every view.
    loadSkin(frame.get(), false);
    return frame;
}

void PluginUi::frameClosed() {
    // The next opening reads the skin again.
    skin_ = nullptr;
    if (statusBubble_) statusBubble_->hide();
    // The balloon was made by the frame that is closing. With the reference dropped, showMessage
    // asks the next frame for a new one.
    statusBubble_ = nullptr;
}

}  // namespace ZV::Ui
