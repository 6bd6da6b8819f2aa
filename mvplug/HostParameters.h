#pragma once
// Host parameters: the objects the host sees at fixed indices of the plug-in's
// parameter list, and the groups that give them display categories.
#include <string>

#include "mvplug/AudioPlugin.h"

namespace MvPlug {

class AudioPlugin::ParameterGroup : public MvLib::_RefCounted<int, int> {
  public:
    // With a parent the name is the parent's name, a blank and the given name.
    // A group whose name is already in the plug-in's list shares that group's
    // id and is not added; otherwise it is appended. Runs under the main lock.
    ParameterGroup(AudioPlugin& plugin, const std::u16string& name, ParameterGroup* parent = nullptr);

    std::u16string name;
    int32_t id = 0;  // position in the plug-in's group list + 1
    GroupRef parent;
    int32_t count = 0;  // parameters of this group placed in the list
};

class AudioPlugin::Parameter : public MvLib::_RefCounted<int, int> {
  public:
    explicit Parameter(ParameterGroup* group = nullptr) : group(group) {}

    virtual void setNormalized(double value) = 0;
    virtual double normalized() = 0;
    virtual double defaultValue() { return minimum(); }
    virtual double maximum() { return 1.0; }
    virtual double minimum() { return 0.0; }
    virtual int steps() { return 100; }
    virtual double textToValue(const std::u16string& text) = 0;
    virtual void setValue(double v) { setNormalized(v); }
    virtual double value() { return normalized(); }
    virtual const std::u16string& name() = 0;
    virtual const std::u16string& shortName() { return name(); }
    virtual std::u16string displayText();               // normalized with "%.02f"
    virtual bool fromText(const std::u16string& text);  // one decimal number, set normalized
    // The new index in the plug-in's list; -1 removed, -2 removed but keep the host index.
    virtual void setIndex(int index);

    GroupRef group;
};

}  // namespace MvPlug
