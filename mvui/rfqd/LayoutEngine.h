#pragma once
// Places a dialog's controls in columns and sections and gives the client
// size they need.
#include <vector>

#include "mvui/rfqd/Control.h"

namespace rfqd {

struct layout_engine {
    // Lays the controls out as a flow: a column break starts the next
    // column, a section break a band below the previous one. Narrower
    // sections stretch to the widest one or to the client width the
    // dialog already has (its title's), less its margins.
    static size compute(abstractwindow& window, const std::vector<control_ptr>& controls,
                        const margin_set& margins, int32_t client_width);
};

}  // namespace rfqd
