// This executable carries no usable schema set (its "DATA" resources are
// other tests' probes), so the set's build fails here.
#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvlib/Schemas.h"
#include "mvlib/XML.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// A failed build reaches the parse that started it, leaves no set behind,
// and is tried again by the next parse.
TEST(XMLWithoutSchemas, FailedBuildPropagatesAndIsRetried) {
    std::string doc = "<a/>";
    MvLib::InputData data(u"doc", doc.data(), static_cast<std::uint32_t>(doc.size()));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(MvLib::XML::SAXParser::parseValidated(nullptr, MvLib::FS::FileInfo(), &data),
                     std::runtime_error);
        EXPECT_EQ(MvLib::XML::Schemas::global(), nullptr);
    }
    // A parser without a set still reads documents that need no validation.
    MvLib::XML::SAXParser p;
    p.parse(data);
}

}  // namespace
