// Skin texts: the scanner agrees with the language's patterns run as
// std::regex on small texts, and a skin made from any text either parses or
// fails with one of the skin's own messages.
#include <stdexcept>

#include "FuzzSupport.h"
#include "mvui/skin/Skin.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/SkinReference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MvUiTest::TestSupport* support = new MvUiTest::TestSupport;  // bitmaps from PNG headers
    (void)support;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The reference recurses over its input: small texts only.
    if (size < 2048) {
        const auto ours = MvUiTest::scanSkin(text);
        const auto ref = MvUiTest::referenceScan(text);
        if (!(ours == ref)) {
            std::fprintf(stderr, "scanner and reference differ\nours:\n%s\nreference:\n%s\n",
                         MvUiTest::describe(ours).c_str(), MvUiTest::describe(ref).c_str());
            std::abort();
        }
    }
    try {
        MvLib::InputData in(u"fuzz.skin", data, std::uint32_t(size));
        MvUi::Skin skin(in, {});
    } catch (const std::exception& e) {
        const char* ok[] = {"Could not resolve ",
                            "Invalid style identifier: ",
                            "Syntax error: ",
                            "Cannot open file: ",
                            "Could not load image",
                            "No such resource: ",
                            "Could not create file mapping",
                            "File too large",
                            "Could not map file: ",
                            "Illegal value: "};
        bool known = false;
        for (const char* prefix : ok) known = known || MvFuzz::startsWith(e.what(), prefix);
        if (!known) MvFuzz::badMessage(e.what());
    }
    return 0;
}
