// A plug-in for the window layer's end-to-end tests: an editor that draws
// shapes, text and a bitmap and toggles its one parameter on a click. Its
// chunk tells what input arrived, so a test reads the editor's view of it.
#include <pango/pangocairo.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sys/vst2/Vst2.h"
#include "sys/win/Text.h"
#include "sys/win/Win.h"

namespace {

using namespace Sys::Win;

constexpr int kWidth = 240, kHeight = 160;
// One rectangle serves the drawing, the hit test in onMouseDown and the repaint in setToggle, so
// moving it here moves all three together.
const Rect kToggle{20, 100, 80, 40};

struct Plugin;

struct Editor : WindowListener {
    explicit Editor(Plugin& p) : plugin(p) {}
    Plugin& plugin;
    std::unique_ptr<Window> window;
    // Set by onLost and acted on in effEditIdle, so the window is destroyed after pump has
    // returned and not from inside its own callback.
    bool lost = false;

    void onDraw(cairo_surface_t* s, const cairo_region_t* dirty) override;
    void onMouseDown(const MouseEvent& e) override;
    void onWheel(const WheelEvent& e) override;
    bool onKeyDown(const KeyEvent& e) override;
    void onLost() override;
    DropEffect onDragEnter(const DragData& d, Point) override {
        return (d.types & DragData::kFiles) ? DropEffect::Copy : DropEffect::None;
    }
    // The answer ignores the position, so the whole window takes files, not just a part of it.
    DropEffect onDragMove(const DragData& d, Point p) override { return onDragEnter(d, p); }
    DropEffect onDrop(const DragData& d, Point p) override;
};

struct Plugin {
    vst2::AEffect effect{};
    vst2::HostCallback host = nullptr;
    // Atomic because hosts usually run processReplacing on an audio thread while the editor and
    // the dispatcher use the same values on another.
    std::atomic<float> toggle{0.0f};
    std::atomic<int> blocks{0}, midiEvents{0};
    std::atomic<bool> sawInput{false};
    // What the editor saw, for the tests.
    std::string last = "none";
    int wheel = 0;
    std::u16string text;
    std::string dropped;
    std::string folder = "none";
    // A member, not a local: effGetChunk hands the host a pointer into it, which holds until the
    // next effGetChunk or effClose.
    std::string chunk;
    vst2::ERect rect{0, 0, kHeight, kWidth};
    // Declared last, so it is destroyed first, while the fields its callbacks reach through the
    // plugin reference still exist.
    Editor editor{*this};

    intptr_t callHost(int32_t op, int32_t index, intptr_t value) {
        return host ? host(&effect, op, index, value, nullptr, 0.0f) : 0;
    }
    // Stores the value before asking for the repaint, so onDraw finds the new state. It does not
    // tell the host: setParameter comes through here too, and the host already knows of that
    // change.
    void setToggle(float v) {
        toggle = v;
        if (editor.window) editor.window->invalidate(kToggle);
    }
};

// A small bitmap made at run time: a four-colour checker with an alpha edge.
cairo_surface_t* makeBitmap() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(s);
    const double colours[4][3] = {{0.9, 0.2, 0.2}, {0.2, 0.7, 0.2}, {0.2, 0.3, 0.9}, {0.95, 0.85, 0.1}};
    for (int i = 0; i < 4; ++i) {
        cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
        // i % 2 picks the column and i / 2 the row: i = 2 lands at (0, 16) and i = 3 at (16, 16).
        cairo_rectangle(cr, (i % 2) * 16, (i / 2) * 16, 16, 16);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return s;
}

// Repaints the whole picture whatever region is dirty, reading the toggle afresh each time. The
// caller keeps ownership of the surface; only the context made here is released.
void Editor::onDraw(cairo_surface_t* s, const cairo_region_t*) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.12, 0.14, 0.18);
    cairo_paint(cr);
    // Shapes: a frame, a disc, a diagonal.
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_rectangle(cr, 5, 5, kWidth - 10, kHeight - 10);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
    // The preceding cairo_stroke cleared the path. With a current point left over, cairo_arc would
    // first draw a line from it to the start of the disc.
    cairo_arc(cr, 190, 50, 25, 0, 6.283185307);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.3, 0.8, 0.9);
    cairo_move_to(cr, 120, 100);
    cairo_line_to(cr, 220, 140);
    cairo_stroke(cr);
    // Text.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 11px");
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one can go at once.
    pango_font_description_free(font);
    pango_layout_set_text(layout, "Window test", -1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 20, 20);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    // The bitmap.
    cairo_surface_t* bmp = makeBitmap();
    // The offset puts the bitmap at x 20 to 52 and y 50 to 82. Outside the bitmap the source is
    // transparent, so the paint leaves the rest of the picture alone.
    cairo_set_source_surface(cr, bmp, 20, 50);
    cairo_paint(cr);
    cairo_surface_destroy(bmp);
    // The toggle: lit when the parameter is on.
    const bool on = plugin.toggle.load() >= 0.5f;
    cairo_rectangle(cr, kToggle.x, kToggle.y, kToggle.width, kToggle.height);
    if (on)
        cairo_set_source_rgb(cr, 0.2, 0.85, 0.3);
    else
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.4);
    cairo_fill(cr);
    cairo_destroy(cr);
}

const char* buttonName(Button b) {
    switch (b) {
        case Button::Left:
            return "left";
        case Button::Middle:
            return "middle";
        case Button::Right:
            return "right";
        default:
            return "other";
    }
}

// Records the press as words in a fixed order, for example "press left shift ctrl" and then the
// position, so a test can compare the whole string.
void Editor::onMouseDown(const MouseEvent& e) {
    window->takeFocus();
    std::string what = (e.state & kDoubleClick) ? "double" : "press";
    what += std::string(" ") + buttonName(e.button);
    if (e.state & kShift) what += " shift";
    if (e.state & kControl) what += " ctrl";
    if (e.state & kAlt) what += " alt";
    what += " " + std::to_string(e.pos.x) + "," + std::to_string(e.pos.y);
    plugin.last = what;
    // A press flagged as a double click is recorded above but does not flip the toggle.
    if (e.button == Button::Left && !(e.state & kDoubleClick) && kToggle.contains(e.pos)) {
        const float v = plugin.toggle.load() >= 0.5f ? 0.0f : 1.0f;
        plugin.setToggle(v);
        // The new value travels in the float argument, which callHost fixes at zero, hence the
        // direct call with its own null check.
        if (plugin.host) plugin.host(&plugin.effect, vst2::audioMasterAutomate, 0, 0, nullptr, v);
    }
    if (e.button == Button::Middle) window->resize(kWidth * 2, kHeight * 2);
}

void Editor::onWheel(const WheelEvent& e) {
    plugin.wheel += e.notches;
}

bool Editor::onKeyDown(const KeyEvent& e) {
    // F2 asks for a folder, starting at home.
    if (e.key == Key::F2) {
        Question q;
        q.kind = Question::Kind::Folder;
        q.owner = window ? window->nativeId() : 0;
        q.title = u"Choose a Folder";
        const Answer a = Platform::get().ask(q);
        // An answer without paths writes "none" over an earlier choice; with several paths only
        // the first is kept.
        plugin.folder = a.paths.empty() ? "none" : a.paths[0];
        return true;
    }
    plugin.text += e.text;
    return true;
}

void Editor::onLost() {
    std::fprintf(stderr, "window test plug-in: the editor's window went away\n");
    lost = true;
}

DropEffect Editor::onDrop(const DragData& d, Point) {
    // The separator depends on what has been gathered so far, so separate drops join up as well:
    // "/a" and later "/b" give "/a;/b".
    for (const std::string& p : d.paths) plugin.dropped += (plugin.dropped.empty() ? "" : ";") + p;
    return d.paths.empty() ? DropEffect::None : DropEffect::Copy;
}

Plugin* self(vst2::AEffect* e) {
    return static_cast<Plugin*>(e->object);
}

intptr_t dispatcher(vst2::AEffect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float) {
    Plugin& p = *self(e);
    switch (op) {
        case vst2::effClose:
            // The window goes first because it reports to the editor inside the plugin. The delete
            // also frees the AEffect, so the host's pointer is dead afterwards.
            p.editor.window.reset();
            delete &p;
            return 0;
        case vst2::effEditGetRect:
            if (!ptr) return 0;
            if (p.editor.window)
                p.rect =
                    vst2::ERect{0, 0, int16_t(p.editor.window->height()), int16_t(p.editor.window->width())};
            *static_cast<vst2::ERect**>(ptr) = &p.rect;
            return 1;
        case vst2::effEditOpen: {
            p.editor.window.reset();
            // Cleared after the old window is gone; a flag left set would make the next
            // effEditIdle destroy the new window.
            p.editor.lost = false;
            WindowSpec s;
            s.kind = WindowKind::Child;
            s.parent = reinterpret_cast<uintptr_t>(ptr);
            s.rect = Rect{0, 0, kWidth, kHeight};
            // Captures the plugin by reference, which holds because effClose destroys the window
            // before the plugin. Without a host, callHost gives 0 and the resize is reported as
            // refused.
            s.hostResize = [&p](int w, int h) { return p.callHost(vst2::audioMasterSizeWindow, w, h) != 0; };
            // A failed open is turned into a 0 result here, as an exception must not travel
            // through the host's C callback.
            try {
                p.editor.window = Platform::get().open(s, p.editor);
            } catch (const std::exception& ex) {
                std::fprintf(stderr, "window test plug-in: %s\n", ex.what());
                return 0;
            }
            return 1;
        }
        case vst2::effEditClose:
            p.editor.window.reset();
            return 0;
        case vst2::effEditIdle:
            if (p.editor.window) Platform::get().pump();
            // Comes after pump, since pumping can deliver the onLost that sets the flag.
            if (p.editor.lost) p.editor.window.reset();
            return 0;
        case vst2::effGetChunk: {
            if (!ptr) return 0;
            // The toggle must stay the first entry: effSetChunk checks for that prefix and reads
            // the digit right behind it. The block count is reduced to 0 or 1, so the text does
            // not depend on how long the audio ran.
            p.chunk = "toggle=" + std::to_string(p.toggle.load() >= 0.5f ? 1 : 0) + "\nlast=" + p.last +
                      "\nwheel=" + std::to_string(p.wheel) + "\ntext=" + utf16ToUtf8(p.text) +
                      "\ndropped=" + p.dropped + "\nfolder=" + p.folder +
                      "\nblocks=" + std::to_string(p.blocks.load() > 0 ? 1 : 0) +
                      "\nmidi=" + std::to_string(p.midiEvents.load()) +
                      "\ninput=" + (p.sawInput ? "1" : "0") + "\n";
            *static_cast<void**>(ptr) = p.chunk.data();
            return intptr_t(p.chunk.size());
        }
        case vst2::effSetChunk: {
            // Eight bytes are the least that hold the seven characters of "toggle=" and the digit
            // at index 7. Later lines are ignored, so a chunk from effGetChunk restores the toggle
            // and nothing else.
            if (!ptr || value < 8) return 0;
            const std::string s(static_cast<const char*>(ptr), std::size_t(value));
            if (s.compare(0, 7, "toggle=") != 0) return 0;
            p.setToggle(s[7] == '1' ? 1.0f : 0.0f);
            return 1;
        }
        case vst2::effGetParamName:
            if (ptr) vst2::copyString(static_cast<char*>(ptr), "Toggle", vst2::kVstMaxParamStrLen + 1);
            return 0;
        case vst2::effGetEffectName:
            if (ptr) vst2::copyString(static_cast<char*>(ptr), "Window test", vst2::kVstMaxEffectNameLen + 1);
            return 1;
        case vst2::effGetVstVersion:
            return vst2::kVstVersion;
        case vst2::effProcessEvents:
            if (ptr) p.midiEvents += static_cast<const vst2::VstEvents*>(ptr)->numEvents;
            return 1;
        case vst2::effCanDo:
            return ptr && std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0 ? 1 : 0;
        default:
            (void)index;
            return 0;
    }
}

void processReplacing(vst2::AEffect* e, float** in, float** out, int32_t frames) {
    Plugin& p = *self(e);
    // Read once per block, so a change takes effect at a block boundary. Off halves the signal
    // (0.8 becomes 0.4), which makes the state visible in the output.
    const float gain = p.toggle.load() >= 0.5f ? 1.0f : 0.5f;
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < frames; ++i) {
            // The input is examined before the output is written, because a host may pass the same
            // buffer for both.
            if (in[c][i] != 0.0f) p.sawInput = true;
            out[c][i] = in[c][i] * gain;
        }
    ++p.blocks;
}

void setParameter(vst2::AEffect* e, int32_t index, float v) {
    // Snaps to the two states, so 0.7 is stored and read back as 1. Other indices are ignored.
    if (index == 0) self(e)->setToggle(v >= 0.5f ? 1.0f : 0.0f);
}

float getParameter(vst2::AEffect* e, int32_t index) {
    return index == 0 ? self(e)->toggle.load() : 0.0f;
}

}  // namespace

// Unmangled and exported so that the host can look it up by name. The returned effect lives inside
// the new Plugin, which stays allocated until effClose.
extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::HostCallback host) {
    auto* p = new Plugin;
    p->host = host;
    vst2::AEffect& e = p->effect;
    e.magic = vst2::kEffectMagic;
    e.dispatcher = dispatcher;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.processReplacing = processReplacing;
    e.numPrograms = 1;
    e.numParams = 1;
    // Must match the two channels that processReplacing walks through without looking at these
    // counts.
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = vst2::effFlagsHasEditor | vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks;
    // self() depends on this pointer in each callback, so it has to be set before the host gets
    // the effect.
    e.object = p;
    e.uniqueID = vst2::fourCC('M', 'v', 'W', 't');
    e.version = 1;
    return &e;
}
