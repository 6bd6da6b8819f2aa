#pragma once
// The styles a skin hands to views: the rules that match an element's path,
// searched in precedence order, climbing to ancestors for the font and for
// groups a rule marks "inherit".
#include "mvui/skin/Skin.h"
#include "mvui/skin/Style.h"

namespace MvUi {

class View;

// While it lives, the path carries one more element.
class Skin::PathScope {
  public:
    PathScope(Directive::Path& path, const View* view);
    PathScope(Directive::Path& path, const Directive::Part& part);
    ~PathScope() { path_.resize(length_); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

  private:
    Directive::Path& path_;
    std::size_t length_;
};

class Skin::StyleImpl : public Style {
  public:
    // The last element of path is this style's element; parent is the style
    // of the element above it, when there is one.
    StyleImpl(const StyleImpl* parent, Directive::Path* path, std::shared_ptr<Context> context);

    bool getFrameColor(Color& out, int state) const override;
    bool getFrameWidth(double& out, int state) const override;
    bool getLineStyle(LineStyle& out, int state) const override;
    bool getBackground(Brush*& out, int state) const override;
    bool getFontColor(Color& out, int state) const override;
    bool getFont(Font*& out, int state) const override;
    bool getMargins(Point& out, int state) const override;
    bool getOffset(Point& out, int state) const override;
    bool getAlignment(int& out, int state) const override;
    bool getSpacing(double& out, int state) const override;
    bool getTextStyle(int& value, int state) const override;
    bool getWeight(int& out, int state) const override;
    void applyTo(View* view) const override;
    void withViewStyle(const std::function<void(const Style&)>& fn, View* view) const override;
    void withPartStyle(const std::function<void(const Style&)>& fn, const char* type, const char* id,
                       const char* cls) const override;

    const Attribute* findAttribute(int state, int id, bool inherit) const;
    bool hasNoMatches() const;

    std::shared_ptr<Context> context;
    const StyleImpl* parent;
    Directive::Path* path;
    std::size_t depth;  // elements of the path that are this style's
    Context::MatchList ownMatches;
    const Context::MatchList* matches;

  private:
    template <typename T>
    bool get(int id, int state, T& out) const;
};

namespace SkinDetail {
struct OwnedPath {
    Skin::Directive::Path ownedPath;
};
}  // namespace SkinDetail

// A style with no parent over a path of its own of one element.
class Skin::TopLevelStyleImpl : private SkinDetail::OwnedPath, public Skin::StyleImpl {
  public:
    TopLevelStyleImpl(const Directive::Part& part, std::shared_ptr<Context> context);
};

}  // namespace MvUi
