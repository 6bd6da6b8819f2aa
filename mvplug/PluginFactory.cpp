#include "mvplug/PluginFactory.h"

namespace MvPlug {

namespace {
// Function-local, so the factory exists whenever a registration object in
// another file's initialiser first touches it.
PluginFactoryFunction& factoryStorage() {
    static PluginFactoryFunction f;
    return f;
}
}  // namespace

PluginFactoryFunction pluginFactory() {
    return factoryStorage();
}

void setPluginFactory(PluginFactoryFunction f) {
    PluginFactoryFunction& stored = factoryStorage();
    stored = nullptr;  // the previous target goes before the new one moves in
    stored = std::move(f);
}

}  // namespace MvPlug
