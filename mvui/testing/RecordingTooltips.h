/*
 * Stores the latest show request and counts show and hide calls, so a test can check both content
 * and number.
 */
#pragma once
// Test support: a tooltip bubble that records what it is asked to show.
#include <string>
#include <vector>

#include "mvui/panes/Tooltips.h"

namespace MvUiTest {

using namespace MvUi;

class RecordingTooltips : public Tooltips {
  public:
    using Tooltips::Tooltips;
    void show(const Rect& rect, const char16_t* text, int icon, const char16_t* title) override {
        shown = true;
        area = rect;
        // A null text, like a null title below, becomes an empty string.
        this->text = text ? text : u"";
        this->icon = icon;
        this->title = title ? title : u"";
        ++shows;
    }
    void hide() override {
        // The area and texts keep their last values after hiding.
        shown = false;
        ++hides;
    }
    void setTextColor(Color) override {}
    void setBackgroundColor(Color) override {}

    bool shown = false;
    Rect area;
    std::u16string text, title;
    int icon = -1;
    int shows = 0, hides = 0;
};

}  // namespace MvUiTest
