#pragma once
// The five command menus' entries, in display order, and the lookups the
// enabling and the buttons share.
#include <cstdint>

#include "mvui/controls/OptionMenu.h"

namespace ZV::Ui {

enum MenuTag : int32_t {
    kTagBankMenu = 13,
    kTagProgramMenu = 14,
    kTagGroupMenu = 15,
    kTagSplitMenu = 16,
    kTagWaveMenu = 17,
    kTagPositionMenu = 18,
    kTagMatrixMenu = 19,
};

// Style of the command menus and their button copies.
constexpr uint32_t kCommandMenuStyle = 0x800;

// The entry carrying a command tag, sub-menus searched, separators and
// sub-menu titles skipped (they carry tag 0 as well).
MvUi::MenuItem* commandEntry(const MvUi::OptionMenu& menu, int32_t tag);

MvLib::SharedRef<MvUi::OptionMenu> makeBankMenu(MvUi::ControlListener* listener);
MvLib::SharedRef<MvUi::OptionMenu> makeProgramMenu(MvUi::ControlListener* listener);
MvLib::SharedRef<MvUi::OptionMenu> makeGroupMenu(MvUi::ControlListener* listener);
MvLib::SharedRef<MvUi::OptionMenu> makeWaveMenu(MvUi::ControlListener* listener);
MvLib::SharedRef<MvUi::OptionMenu> makeMatrixMenu(MvUi::ControlListener* listener);

}  // namespace ZV::Ui
