#pragma once
// The one link between the host glue and the plug-in class: the glue asks the
// factory for a new plug-in per instance without naming the class.
#include <functional>

namespace MvPlug {

class AudioPlugin;

using PluginFactoryFunction = std::function<AudioPlugin*()>;

// A copy of the stored factory (empty until a VSTInit object registered one).
PluginFactoryFunction pluginFactory();
// Replaces the stored factory; the previous target is destroyed first.
void setPluginFactory(PluginFactoryFunction f);

// The registration object: the program holds exactly one static VSTInit<P>.
// Its construction stores create() bound to that object as the factory.
template <typename P>
class VSTInit {
  public:
    VSTInit() { setPluginFactory(std::bind(&VSTInit::create, this)); }
    VSTInit(const VSTInit&) = delete;
    VSTInit& operator=(const VSTInit&) = delete;

    // One new plug-in per call, with the reference count of 1 it starts with.
    // A throwing constructor frees the memory and passes the exception on.
    AudioPlugin* create() const { return new P(); }
};

}  // namespace MvPlug
