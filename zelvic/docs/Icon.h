#pragma once
// The icon of a program: a sound-set item that is saved beside the documents
// that use it. It is made from a text alone (a file path, or "#" and the name
// of a built-in icon); how the picture is found and drawn is the editor's.
#include <memory>
#include <string>

#include "mvlib/File.h"
#include "mvlib/RefCounted.h"
#include "mvplug/wave/SoundItem.h"

namespace ZV {

class Icon : public MvPlug::SoundItem {
  public:
    // The name is the text; the path stays empty, so the icon is named only.
    explicit Icon(const std::u16string& name);
    ~Icon() override;

    static std::shared_ptr<Icon> create(const std::u16string& name) { return std::make_shared<Icon>(name); }

    // Built-in icons are named "#" and their name.
    bool isBuiltIn() const { return !name.empty() && name[0] == u'#'; }
    std::size_t memUsage() const override { return sizeof(Icon) + name.size() * 2; }

    // Set when the icon had no file when it was made: writers write its name.
    bool namedOnly = false;
    // A picture not yet in a file of its own; saving keeps this file.
    std::shared_ptr<MvLib::FS::TempFile> heldPicture;
    MvLib::SharedRef<MvLib::RefCounted> attached;
};

}  // namespace ZV
