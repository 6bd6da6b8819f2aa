// Which back end the toolkit draws through, decided once per process when
// the first one is made.
#include "mvui/platform/d2d/D2DSupport.h"
#include "mvui/platform/gdiplus/GDISupport.h"

namespace MvUi {

UiSupport* UiSupport::create() {
    if (D2DSupport::isAvailable()) return new D2DSupport;
    return new GDISupport;
}

MvLib::SharedRef<UiSupport> UiSupport::acquire() {
    if (UiSupport* u = instance()) return MvLib::SharedRef<UiSupport>(u);
    return MvLib::SharedRef<UiSupport>::adopt(create());
}

}  // namespace MvUi
