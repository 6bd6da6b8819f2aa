#pragma once
// What a view reads of its skin: attribute getters by state (0 normal,
// 1 "active") that answer true and write the out value when the attribute
// exists, and leave it alone otherwise; the forms without "get" turn a
// missing attribute into a default.
#include <functional>

#include "mvui/draw/Brush.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/draw/Font.h"

namespace MvUi {

class View;

class Style {
  public:
    virtual ~Style() = default;
    virtual bool getFrameColor(Color& out, int state) const = 0;
    virtual bool getFrameWidth(double& out, int state) const = 0;
    virtual bool getLineStyle(LineStyle& out, int state) const = 0;
    // Brushes and fonts stay owned by the skin; no reference is added.
    virtual bool getBackground(Brush*& out, int state) const = 0;
    virtual bool getFontColor(Color& out, int state) const = 0;
    virtual bool getFont(Font*& out, int state) const = 0;
    virtual bool getMargins(Point& out, int state) const = 0;
    virtual bool getOffset(Point& out, int state) const = 0;
    virtual bool getAlignment(int& out, int state) const = 0;
    virtual bool getSpacing(double& out, int state) const = 0;
    // Replaces only the bits 0x12001 of value.
    virtual bool getTextStyle(int& value, int state) const = 0;
    virtual bool getWeight(int& out, int state) const = 0;
    // The child styles live only for the call.
    virtual void applyTo(View* view) const = 0;
    virtual void withViewStyle(const std::function<void(const Style&)>& fn, View* view) const = 0;
    virtual void withPartStyle(const std::function<void(const Style&)>& fn, const char* type, const char* id,
                               const char* cls) const = 0;

    Color frameColor(Color def, int state = 0) const;
    double frameWidth(double def) const;
    LineStyle lineStyle(const LineStyle& def) const;
    Brush* background(Brush* def, int state = 0) const;
    Color fontColor(Color def, int state = 0) const;
    Font* font(Font* def, int state = 0) const;
    Point margins(const Point& def) const;
    Point offset(const Point& def) const;
    // 9 (left and top) when missing.
    int alignment() const;
    // 0 left, 1 centre, 2 right. The default is taken by const reference
    // so that an int variable picks the form that writes it.
    int textAlignment(const int& def) const;
    bool textAlignment(int& out) const;
    double spacing(double def) const;
    int textStyle(int value, int state = 0) const;
    int weight(int def, int state = 0) const;
};

}  // namespace MvUi
