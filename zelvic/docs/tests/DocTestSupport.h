/*
 * Makes mono waves with predictable samples and runs xmllint over documents, whether they are
 * files or text still in memory. SchemaCheck unpacks the schemas from the resource table into a
 * temporary folder when it is constructed. Its two check methods then look up the wrapper for the
 * given kind there, and the text variant first turns its input into a file and hands that to the
 * other.
 */
#pragma once
// Sound sets built in memory for the document tests, and a check of written
// documents against the carried schemas by xmllint.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "resources/ResourceTable.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/model/Bank.h"

namespace DocTest {

inline std::u16string u16(const std::filesystem::path& p) {
    return MvLib::fromUtf8(p.string());
}

// Loops are named L0, L1 and so on in the order of the modes, and each spans 10 to 50 whatever the
// frame count.
inline MvLib::SharedRef<MvPlug::Wave> makeWave(const std::u16string& name, std::uint32_t frames = 100,
                                               std::vector<MvPlug::Loop::Mode> loops = {}) {
    MvPlug::SampleBuffer buf(frames, 1);
    buf.clearSamples();
    // A repeating ramp from 0 to 0.75, so the samples stay below full scale; frame 8 gives 1/8 =
    // 0.125.
    for (std::uint32_t i = 0; i < frames; ++i) *buf.sampleAt(0, i) = float(i % 7) / 8.0f;
    auto w = MvLib::makeRef<MvPlug::Wave>(std::move(buf), 44100u, std::uint8_t(16), std::uint8_t(2),
                                          MvPlug::Wave::TagWave, std::uint8_t(60), std::int8_t(0), 0.0f,
                                          MvLib::SharedRef<MvLib::RefCounted>(), -1);
    w->name = name;
    int i = 0;
    for (auto m : loops) w->loops.emplace_back("L" + std::to_string(i++), 10u, 50u, m);
    return w;
}

// Writes the schemas under their locations and one wrapper per kind in the
// version-2 namespace, then asks xmllint about each file.
class SchemaCheck {
  public:
    SchemaCheck() {
        const std::pair<int, const char*> files[] = {
            {200, "bank"}, {201, "program"}, {202, "performance"}, {203, "shared"}, {205, "wavematrix"}};
        for (auto [id, kind] : files) {
            const MvRes::Entry* e = MvRes::find("DATA", id);
            EXPECT_NE(e, nullptr) << id;
            // An ASSERT macro returns from its function in a way a constructor does not allow, so
            // a lost resource is reported and then skipped.
            if (!e) continue;
            MvTest::writeFile(dir_ / (std::string(kind) + ".xsd"),
                              std::vector<unsigned char>(e->data, e->data + e->size));
            // The shared schema is unpacked but gets no wrapper, so "shared" is not a kind that
            // errors() can check.
            if (id == 203) continue;
            const std::string ns = MvLib::toUtf8(ZV::BankWriter::namespaceOf(MvLib::fromUtf8(kind)));
            // An include accepts a schema without a target namespace and gives it the including
            // one's. The location is a bare file name, so wrapper and schema must lie in the same
            // folder.
            MvTest::writeFile(
                dir_ / (std::string("v2_") + kind + ".xsd"),
                "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                "targetNamespace=\"" +
                    ns +
                    "\" attributeFormDefault=\"qualified\" elementFormDefault=\"qualified\">"
                    "<xs:include schemaLocation=\"" +
                    kind + ".xsd\"/></xs:schema>\n");
        }
    }
    // Empty when the file validates, else xmllint's complaint.
    std::string errors(const std::filesystem::path& file, const std::string& kind) const {
        auto r = MvTest::run(
            {"xmllint", "--noout", "--schema", (dir_ / ("v2_" + kind + ".xsd")).string(), file.string()});
        return r.status == 0 ? std::string() : r.err + r.out;
    }
    std::string errorsOfText(const std::u16string& text, const std::string& kind) const {
        std::vector<unsigned char> bytes = {0xff, 0xfe};
        // Little-endian UTF-16 after its byte order mark: "A" becomes 41 00.
        for (char16_t c : text) bytes.push_back(c & 0xff), bytes.push_back(c >> 8);
        const auto file = dir_ / ("doc." + kind);
        MvTest::writeFile(file, bytes);
        return errors(file, kind);
    }

  private:
    MvTest::TempDir dir_;
};

}  // namespace DocTest
