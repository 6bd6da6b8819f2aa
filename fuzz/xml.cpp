// The XML reader as the non-document readers use it: namespaces and
// prefixes on, no schema set.
#include "FuzzSupport.h"
#include "XmlHandler.h"
#include "mvlib/InputData.h"
#include "sys/xml/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Held as the schema set holds it in the program, so that the library is
    // not set up again for every input.
    static const sysxml::Platform platform;
    if (size > 0xFFFFFFFFu) return 0;
    MvLib::InputData in(u"fuzz.xml", data, static_cast<std::uint32_t>(size));
    MvFuzz::XmlHandler handler;
    MvLib::XML::SAXParser parser;
    parser.setFeature(MvLib::XML::SAXParser::Namespaces);
    parser.setFeature(MvLib::XML::SAXParser::NamespacePrefixes);
    parser.setContentHandler(&handler);
    try {
        parser.parse(in);
    } catch (const std::runtime_error& e) {
        if (!MvFuzz::startsWith(e.what(), "Could not read XML data ")) MvFuzz::badMessage(e.what());
    }
    return 0;
}
