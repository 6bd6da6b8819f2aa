#include "zelvic/ui/tests/EditorTestSupport.h"

namespace UiTest {

Fixture::Fixture() : editor(*plugin) {}
Fixture::~Fixture() = default;

}  // namespace UiTest
