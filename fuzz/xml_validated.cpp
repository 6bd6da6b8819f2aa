// The XML reader as the document readers use it: validated against the
// program's schema set.
#include "FuzzSupport.h"
#include "XmlHandler.h"
#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    MvLib::InputData in(u"fuzz.xml", data, static_cast<std::uint32_t>(size));
    MvFuzz::XmlHandler handler;
    try {
        MvLib::XML::SAXParser::parseValidated(&handler, MvLib::FS::FileInfo(), &in);
    } catch (const std::runtime_error& e) {
        if (!MvFuzz::startsWith(e.what(), "Could not read XML data ")) MvFuzz::badMessage(e.what());
    }
    return 0;
}
