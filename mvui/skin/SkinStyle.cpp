#include "mvui/skin/SkinStyle.h"

#include <fstream>

#include "mvlib/Text.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/GUITimer.h"
#include "mvui/view/View.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

namespace {
Skin::Directive::Part elementOf(const View* v) {
    return {v->typeId, v->classId, v->id, 0};
}
}  // namespace

Skin::PathScope::PathScope(Directive::Path& path, const View* view) : path_(path), length_(path.size()) {
    path.push_back(elementOf(view));
}

Skin::PathScope::PathScope(Directive::Path& path, const Directive::Part& part)
    : path_(path), length_(path.size()) {
    path.push_back(part);
}

// ---- Styles -------------------------------------------------------------------

Skin::StyleImpl::StyleImpl(const StyleImpl* parent, Directive::Path* path, std::shared_ptr<Context> context)
    : context(std::move(context)), parent(parent), path(path), depth(path->size()) {
    matches = &this->context->matchingDirectives(*path, ownMatches);
}

Skin::TopLevelStyleImpl::TopLevelStyleImpl(const Directive::Part& part, std::shared_ptr<Context> context)
    : OwnedPath{{part}}, StyleImpl(nullptr, &ownedPath, std::move(context)) {}

const Skin::Attribute* Skin::StyleImpl::findAttribute(int state, int id, bool inherit) const {
    const Attribute::Klass group = Attribute::group(id);
    if (group == Attribute::kFontGroup) inherit = true;
    const StyleImpl* style = this;
    std::size_t d = depth;
    while (style) {
        for (const auto& [key, directive] : *style->matches) {
            const uint32_t keyState = key >> 24;
            if (keyState != uint32_t(state) && keyState != 0) continue;
            const auto& attrs = directive->attributes;
            for (auto a = attrs.rbegin(); a != attrs.rend(); ++a) {
                if ((*a)->id == id) return a->get();
                if (!inherit && (*a)->id == Attribute::kInherit &&
                    static_cast<const AttributeImpl<Attribute::Klass>*>(a->get())->value == group)
                    inherit = true;
            }
        }
        if (!inherit) return nullptr;
        style = style->parent;
        --d;
    }
    if (d > 0) {
        // Ancestors above the walk's first style: matched on a copy of their path.
        Directive::Path above(path->begin(), path->begin() + std::ptrdiff_t(d));
        const StyleImpl up(nullptr, &above, context);
        return up.findAttribute(state, id, true);
    }
    return nullptr;
}

bool Skin::StyleImpl::hasNoMatches() const {
    for (const StyleImpl* s = this; s; s = s->parent)
        if (!s->matches->empty()) return false;
    return true;
}

template <typename T>
bool Skin::StyleImpl::get(int id, int state, T& out) const {
    const Attribute* a = findAttribute(state, id, false);
    if (!a) return false;
    out = static_cast<const AttributeImpl<T>*>(a)->value;
    return true;
}

bool Skin::StyleImpl::getFrameColor(Color& out, int state) const {
    return get(Attribute::kFrameColor, state, out);
}
bool Skin::StyleImpl::getFrameWidth(double& out, int state) const {
    return get(Attribute::kFrameWidth, state, out);
}
bool Skin::StyleImpl::getLineStyle(LineStyle& out, int state) const {
    return get(Attribute::kFrameLineStyle, state, out);
}
bool Skin::StyleImpl::getBackground(Brush*& out, int state) const {
    return get(Attribute::kBackground, state, out);
}
bool Skin::StyleImpl::getFontColor(Color& out, int state) const {
    return get(Attribute::kFontColor, state, out);
}
bool Skin::StyleImpl::getMargins(Point& out, int state) const {
    return get(Attribute::kMargins, state, out);
}
bool Skin::StyleImpl::getOffset(Point& out, int state) const {
    return get(Attribute::kOffset, state, out);
}
bool Skin::StyleImpl::getAlignment(int& out, int state) const {
    return get(Attribute::kAlignment, state, out);
}
bool Skin::StyleImpl::getSpacing(double& out, int state) const {
    return get(Attribute::kSpacing, state, out);
}
bool Skin::StyleImpl::getWeight(int& out, int state) const {
    return get(Attribute::kWeight, state, out);
}

bool Skin::StyleImpl::getTextStyle(int& value, int state) const {
    int bits;
    if (!get(Attribute::kTextStyle, state, bits)) return false;
    constexpr int kTextBits = 0x12001;
    value = (value & ~kTextBits) | (bits & kTextBits);
    return true;
}

bool Skin::StyleImpl::getFont(Font*& out, int state) const {
    std::string family;
    double size = 0;
    int style = 0;
    // Each of the three on its own: they may come from different rules.
    const bool hasFamily = get(Attribute::kFontFamily, state, family);
    const bool hasSize = get(Attribute::kFontSize, state, size);
    const bool hasStyle = get(Attribute::kFontStyle, state, style);
    const bool any = hasFamily || hasSize || hasStyle;
    if (!any) return false;
    out = context->font(family, style, size);
    return true;
}

void Skin::StyleImpl::applyTo(View* view) const {
    PathScope scope(*path, view);
    const StyleImpl child(this, path, context);
    view->applyStyle(child);
}

void Skin::StyleImpl::withViewStyle(const std::function<void(const Style&)>& fn, View* view) const {
    PathScope scope(*path, view);
    const StyleImpl child(this, path, context);
    fn(child);
}

void Skin::StyleImpl::withPartStyle(const std::function<void(const Style&)>& fn, const char* type,
                                    const char* id, const char* cls) const {
    const Directive::Part part{StyleNames::intern(StyleNames::kTypes, type),
                               StyleNames::intern(StyleNames::kClasses, cls),
                               StyleNames::intern(StyleNames::kIds, id), 0};
    PathScope scope(*path, part);
    const StyleImpl child(this, path, context);
    fn(child);
}

// ---- Skin operations ------------------------------------------------------------

void Skin::apply(View* view) {
    ProfileScope profile(u"Skin::apply");
    Directive::Path path;
    path.reserve(40);
    if (view->isAttached()) {
        for (const View* a = view->getParent(); a; a = a->getParent()) path.push_back(elementOf(a));
        std::reverse(path.begin(), path.end());
    }
    const StyleImpl* current = nullptr;
    std::function<bool(View*)> styleView = [&](View* v) -> bool {
        PathScope scope(path, v);
        const StyleImpl style(current, &path, context);
        // Below a chain that matched nothing, a view that matches nothing
        // keeps its look.
        if (!style.matches->empty() || (current && !current->hasNoMatches())) v->applyStyle(style);
        const StyleImpl* saved = current;
        current = &style;
        const bool stopped = v->forEachChild(styleView);
        current = saved;
        return stopped;
    };
    styleView(view);
    view->notify(view, kMsgRecomputeSize);
    view->setDirty(false);
    if (view->isAttached() && view->isVisible()) {
        if (view->getParent())
            view->getParent()->invalidRect(view->viewRect);
        else if (view->getFrame())
            static_cast<View*>(view->getFrame())->invalidRect(view->viewRect);
    }
}

Skin::TopLevelStyleImpl* Skin::getStyle(const char* id, const char* cls) {
    const Directive::Part part{0, StyleNames::intern(StyleNames::kClasses, cls),
                               StyleNames::intern(StyleNames::kIds, id), 0};
    return new TopLevelStyleImpl(part, context);
}

namespace {
// Attribute values escaped, so that any word gives well-formed markup.
std::string escaped(const char* word) {
    std::string out;
    for (const char* p = word; *p; ++p) {
        switch (*p) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += *p;
        }
    }
    return out;
}

void writeView(std::ofstream& out, View* v, int depth) {
    const char* type = StyleNames::name(StyleNames::kTypes, v->typeId);
    const std::string typeWord = type ? type : "view";  // every view has a type; "view" at the least
    out << std::string(std::size_t(depth), '\t') << '<' << typeWord;
    if (const char* cls = StyleNames::name(StyleNames::kClasses, v->classId))
        out << " class=\"" << escaped(cls) << '"';
    if (const char* id = StyleNames::name(StyleNames::kIds, v->id)) out << " id=\"" << escaped(id) << '"';
    if (v->hasChildren()) {
        out << ">\n";
        v->forEachChild([&](View* child) {
            writeView(out, child, depth + 1);
            return false;
        });
        out << std::string(std::size_t(depth), '\t') << "</" << typeWord << ">\n";
    } else {
        out << "/>\n";
    }
}
}  // namespace

void Skin::writeMarkup(View* root, const MvLib::FS::FileInfo& file) {
    if (!root) return;
    std::ofstream out;
    out.exceptions(std::ios::failbit | std::ios::badbit);
    out.open(MvLib::toUtf8(file.path), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    writeView(out, root, 0);
    out.close();
}

}  // namespace MvUi
