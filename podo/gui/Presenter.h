#pragma once
// The presenter an open editor installs: message boxes and file dialogs
// through the window layer, owned by the editor's window.
#include "podo/Presenter.h"

class podoWnd;

class podoScreenPresenter : public podoPresenter {
  public:
    explicit podoScreenPresenter(podoWnd* defaultOwner) : defaultOwner(defaultOwner) {}
    int32_t messageBox(podoWnd* owner, const char* title, const char* text, uint32_t type) override;
    podoDialogAnswer fileDialog(const podoFileDialogRequest& request, std::string& chosen) override;

  private:
    podoWnd* defaultOwner;
};
