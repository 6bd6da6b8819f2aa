#pragma once
// Places a dialog's controls in columns and sections and gives the client
// size they need; holds the controls of one dialog and runs it.
#include <string>
#include <vector>

#include "mvui/rfqd/Control.h"

namespace rfqd {

// A paragraph or, for a one-line text with a link in a-tags, a link
// paragraph (Controls.h).
control_ptr make_paragraph(const std::u16string& text);

struct layout_engine {
    enum : uint32_t { minimize_box = 2, maximize_box = 4, help_button = 8 };

    uint32_t window_flags = 1;
    bool resizable = false;
    std::vector<control_ptr> controls;
    std::u16string title;

    layout_engine() = default;
    explicit layout_engine(std::u16string t) : title(std::move(t)) {}

    // Appending copies the control.
    template <class Control>
    layout_engine& append(const Control& control) {
        controls.push_back(std::make_shared<Control>(control));
        return *this;
    }
    layout_engine& append(const std::u16string& text) {
        controls.push_back(make_paragraph(text));
        return *this;
    }
    layout_engine& append(const char16_t* text) { return append(std::u16string(text)); }

    // Shows the dialog modally over the window of ours with that native id
    // (0: none) and gives its result.
    int32_t run(uintptr_t owner);

    // Lays the controls out as a flow: a column break starts the next
    // column, a section break a band below the previous one. Narrower
    // sections stretch to the widest one or to the client width the
    // dialog already has (its title's), less its margins.
    static size compute(abstractwindow& window, const std::vector<control_ptr>& controls,
                        const margin_set& margins, int32_t client_width);
};

}  // namespace rfqd
