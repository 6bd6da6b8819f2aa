// zvtool ui-map: opens the sampler's editor on the headless window back end
// and prints every visible view's skin id, tag and rectangle in window
// coordinates, one line each, parents before children:
//   ID TAG LEFT TOP RIGHT BOTTOM WLEFT WTOP WRIGHT WBOTTOM [TEXT]
// LEFT..BOTTOM is the part on screen, WLEFT..WBOTTOM the whole view where a
// scroll pane cuts it. ID is "-" for a view without one; TEXT, the rest of
// the line, is what a label or a button with a text shows. Scripts that drive the editor under
// Xvfb take their coordinates from it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mvlib/ByteReader.h"
#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/panes/ScrollPane.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/ViewContainer.h"
#include "sys/gui/Gui.h"
#include "sys/win/Headless.h"
#include "tools/vsthost/Cli.h"
#include "tools/vsthost/Render.h"
#include "tools/zvtool/Commands.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZvTool {

namespace {

// clip: the part of the window a scroll container above shows; views
// scrolled out of it are not on screen and parts beyond it are cut off.
void printTree(MvUi::View& v, std::string& out, MvUi::Rect clip) {
    if (!v.isShown()) return;
    // The rectangle lies in the parent's inner space; a container's own
    // conversion would add its offset a second time.
    MvUi::Point tl = v.viewRect.getTopLeft(), br(v.viewRect.right, v.viewRect.bottom);
    if (MvUi::ViewContainer* p = v.getParent()) {
        const MvUi::Point a = tl, b = br;
        p->localToFrame(tl, a);
        p->localToFrame(br, b);
    }
    const MvUi::Point wholeTl = tl, wholeBr = br;
    tl.x = std::max(tl.x, clip.left);
    tl.y = std::max(tl.y, clip.top);
    br.x = std::min(br.x, clip.right);
    br.y = std::min(br.y, clip.bottom);
    if (tl.x > br.x || tl.y > br.y) return;
    const char* id = MvUi::StyleNames::name(MvUi::StyleNames::kIds, v.id);
    char line[512];
    std::snprintf(line, sizeof line, "%s %d %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f", id && *id ? id : "-",
                  int(v.tag), tl.x, tl.y, br.x, br.y, wholeTl.x, wholeTl.y, wholeBr.x, wholeBr.y);
    out += line;
    const std::u16string* text = nullptr;
    if (auto* b = dynamic_cast<MvUi::_TxtOverlay<MvUi::_Toggle<MvUi::_BitmapButton>>*>(&v)) text = &b->text;
    if (auto* l = dynamic_cast<MvUi::TextLabel*>(&v)) text = &l->getText();
    if (text && !text->empty()) {
        std::string t;
        MvLib::toUtf8(t, *text);
        for (char& c : t)
            if (c == '\n') c = ' ';
        out += " " + t;
    }
    out += "\n";
    if (auto* c = dynamic_cast<MvUi::ViewContainer*>(&v)) {
        if (dynamic_cast<MvUi::ScrollPane*>(c)) clip = MvUi::Rect(tl.x, tl.y, br.x, br.y);
        const auto children = c->children;  // a layout pass may change the list
        for (const auto& child : children) printTree(*child, out, clip);
    }
}

// Every container lays itself out before it draws; without a paint, the
// map lays the tree out itself.
void layOut(MvUi::View& v) {
    auto* c = dynamic_cast<MvUi::ViewContainer*>(&v);
    if (!c) return;
    if (!c->layoutValid) {
        c->layout();
        c->layoutValid = true;
    }
    const auto children = c->children;
    for (const auto& child : children) layOut(*child);
}

}  // namespace

int uiMap(const std::vector<std::string>& args) {
    std::string chunkPath;
    int width = 0, height = 0;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--chunk" && i + 1 < args.size()) {
                chunkPath = args[++i];
            } else if (a == "--size" && i + 1 < args.size()) {
                const std::string s = args[++i];
                const auto x = s.find('x');
                if (x == std::string::npos) throw vsthost::UsageError("--size takes WxH");
                width = vsthost::integer(s.substr(0, x), "--size");
                height = vsthost::integer(s.substr(x + 1), "--size");
                if (width <= 0 || height <= 0) throw vsthost::UsageError("--size takes WxH");
            } else {
                throw vsthost::UsageError("unknown option " + a);
            }
        }
    } catch (const vsthost::UsageError& e) {
        return usageError(e.what());
    }
    try {
        // The window layer is a module of its own: one that cannot be loaded
        // is reported here, not by a call that cannot be made.
        Sys::Gui::require();
        Sys::Win::ScopedHeadless headless;
        // The editor belongs to the plug-in, as in a host: a state's view
        // state (tabs, folds) reaches it.
        ZV::Zelvic::setEditorFactory([](ZV::Zelvic& zelvic) {
            auto ui = std::make_unique<ZV::Ui::PluginUi>(zelvic);
            zelvic.setEditor(ui.get());
            return std::unique_ptr<ZV::EditorObject>(std::move(ui));
        });
        std::unique_ptr<ZV::Zelvic, void (*)(ZV::Zelvic*)> z(
            new ZV::Zelvic, [](ZV::Zelvic* p) { static_cast<MvPlug::AudioPlugin*>(p)->release(); });
        std::string out;
        {
            auto* ui = dynamic_cast<ZV::Ui::PluginUi*>(z->editorObject());
            if (!ui) throw std::runtime_error("The sampler made no editor");
            if (!chunkPath.empty()) {
                const std::vector<std::uint8_t> bytes = vsthost::readBytes(chunkPath);
                MvLib::IO::ByteReader reader(bytes.data(), bytes.size());
                if (!z->loadChunk(reader, u"", false))
                    throw std::runtime_error("Could not load the state in " + chunkPath);
            }
            ui->open(reinterpret_cast<void*>(std::uintptr_t(1)));
            MvUi::Frame* f = ui->frame();
            if (!f) throw std::runtime_error("The editor opened no window");
            if (width > 0) f->setSize(width, height);
            headless.platform.pump();
            layOut(*f);
            printTree(*f, out, MvUi::Rect(-1e9, -1e9, 1e9, 1e9));
            ui->close();
        }
        std::fputs(out.c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool: %s\n", errorText(e).c_str());
        return 1;
    }
}

}  // namespace ZvTool
