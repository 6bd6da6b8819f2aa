// load and save: the sampler's documents read by the load jobs and written by
// the save jobs, without a host.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tools/zvtool/Commands.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"

namespace ZvTool {

namespace {

// Quotes one string for the JSON summary. It works on the UTF-8 bytes, so characters beyond ASCII
// pass through unescaped and only the quote, the backslash and bytes below 0x20 are rewritten.
std::string json(const std::u16string& text) {
    std::string out = "\"";
    // The byte has to be unsigned: as a signed char, 0xC3, the first byte of an accented letter,
    // would be negative, pass for a control character and be escaped.
    for (unsigned char c : MvLib::toUtf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

enum class Kind { Bank, Program, Performance, WaveMatrix, Unknown };

// Picks the document kind by the file name's ending alone, without opening the file. Case does not
// matter, so "Piano.ZVPROG" is a Program. Any other ending gives Unknown, which loadInto turns
// into an error.
Kind kindOf(const std::u16string& path) {
    const std::string ext = MvLib::toUtf8(MvLib::FS::fileNameOf(path));
    auto ends = [&](const char* e) {
        const std::string s(e);
        // Without this test the subtraction below would wrap around for a name shorter than the
        // ending.
        if (ext.size() < s.size()) return false;
        // Only the name's characters are lowered, so the endings passed in must be written in
        // lower case.
        for (std::size_t i = 0; i < s.size(); ++i)
            if (std::tolower((unsigned char)ext[ext.size() - s.size() + i]) != s[i]) return false;
        return true;
    };
    if (ends(".zvbank")) return Kind::Bank;
    if (ends(".zvprog")) return Kind::Program;
    if (ends(".zvperf")) return Kind::Performance;
    if (ends(".zvmatrix")) return Kind::WaveMatrix;
    return Kind::Unknown;
}

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Bank:
            return "bank";
        case Kind::Program:
            return "program";
        case Kind::Performance:
            return "performance";
        case Kind::WaveMatrix:
            return "wavematrix";
        default:
            return "unknown";
    }
}

// Loads the document into the bank and returns the loader's result without its type. The kind is
// the only record of what the pointer is, so a caller must cast it by the same kind it passed
// here, as save does.
void* loadInto(ZV::Bank& bank, const std::u16string& path, Kind kind) {
    static MvLib::FS::PathList folders;
    ZV::ZVLoad job(bank, u"", folders, ZV::FindMissing::findNothing(), ZV::LoadFilter::loadedNothing());
    switch (kind) {
        case Kind::Bank:
            return ZV::loadBankFile(job, path);
        case Kind::Program:
            return ZV::loadProgramFile(job, path);
        case Kind::Performance:
            return ZV::loadPerformanceFile(job, path);
        case Kind::WaveMatrix:
            return ZV::loadWaveMatrixFile(job, path);
        default:
            // Unknown ends here, so code after a call to loadInto deals with the four real kinds
            // only.
            throw std::runtime_error("Unknown document kind: " + MvLib::toUtf8(path));
    }
}

// Builds the summary by hand as a single JSON object on one line: the kind, then programs,
// performances, matrices and waves, in the bank's own order. All four lists are present whatever
// the kind, and one without elements is written as [].
std::string summary(ZV::Bank& bank, Kind kind) {
    std::string s = std::string("{\"kind\": \"") + kindName(kind) + "\", \"programs\": [";
    for (std::size_t i = 0; i < bank.programs().size(); ++i) {
        const ZV::Program& p = *bank.programs()[i];
        // The separator goes in front of each element but the first, so no comma trails. The
        // std::string on its right makes this a string addition, as two character pointers cannot
        // be added; the loops below do the same.
        s += (i ? ", " : "") + std::string("{\"name\": ") + json(p.name) + ", \"path\": " + json(p.path()) +
             ", \"groups\": [";
        for (std::size_t g = 0; g < p.groups().size(); ++g) {
            const ZV::Group& group = *p.groups()[g];
            s += (g ? ", " : "") + std::string("{\"name\": ") + json(group.name) + ", \"splits\": [";
            for (std::size_t k = 0; k < group.splits().size(); ++k) {
                const ZV::Split& sp = group.splits()[k];
                s += (k ? ", " : "") + std::string("{\"key\": ") + std::to_string(sp.key);
                // A split has either a "matrix" or a "wave" key, never both, so a reader of the
                // output has to test which one is there.
                if (sp.kind() == ZV::Split::KindMatrix)
                    s += ", \"matrix\": " + json(sp.waveMatrix().name);
                else
                    s += ", \"wave\": " + json(sp.wave().name);
                s += "}";
            }
            s += "]}";
        }
        s += "]}";
    }
    s += "], \"performances\": [";
    for (std::size_t i = 0; i < bank.performances().size(); ++i) {
        const ZV::Performance& p = *bank.performances()[i];
        s += (i ? ", " : "") + std::string("{\"name\": ") + json(p.name) + ", \"slots\": [";
        for (std::size_t k = 0; k < p.slots().size(); ++k) {
            // A slot refers to its program by name, not by position in the list above, and a slot
            // without a program gets an empty string.
            const ZV::ProgramSlot& slot = *p.slots()[k];
            s += (k ? ", " : "") + std::string("{\"name\": ") + json(slot.name) +
                 ", \"channel\": " + std::to_string(slot.channel) +
                 ", \"program\": " + json(slot.program() ? slot.program()->name : std::u16string()) + "}";
        }
        s += "]}";
    }
    s += "], \"matrices\": [";
    for (std::size_t i = 0; i < bank.waveMatrices().size(); ++i) {
        const ZV::WaveMatrix& m = *bank.waveMatrices()[i];
        s += (i ? ", " : "") + std::string("{\"name\": ") + json(m.name) +
             ", \"columns\": " + std::to_string(m.columns()) + ", \"rows\": " + std::to_string(m.rows()) +
             "}";
    }
    s += "], \"waves\": [";
    for (std::size_t i = 0; i < bank.waves().size(); ++i) {
        const MvPlug::Wave& w = *bank.waves()[i];
        s += (i ? ", " : "") + std::string("{\"name\": ") + json(w.name) + ", \"path\": " + json(w.path()) +
             "}";
    }
    return s + "]}\n";
}

}  // namespace

int load(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("load takes one FILE");
    try {
        const std::u16string path = inputFile(args[0]);
        ZV::Bank bank;
        const Kind kind = kindOf(path);
        loadInto(bank, path, kind);
        // The text is complete before anything is printed, so a load that throws leaves standard
        // output empty and only the error stream has a line.
        std::fputs(summary(bank, kind).c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool: %s\n", errorText(e).c_str());
        return 1;
    }
}

// Reads IN and writes it again as the same kind of document. The arguments are taken by position,
// so -o has to be the second. Wrong usage returns 2 and a failed load or save 1.
int save(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[1] != "-o") return usageError("save takes IN -o OUT");
    // A document names its samples relative to its own folder.
    if (args[2] == "-") return usageError("save writes a document beside its files, not to standard output");
    try {
        // Both paths are checked before the load, so a missing output folder is reported without
        // first reading a large bank.
        checkOutputFolder(args[2]);
        const std::u16string in = inputFile(args[0]);
        const std::u16string out = inputPath(args[2]);
        // The input's ending decides what is written; the ending of OUT is not looked at here. A
        // .zvprog saved under a name in .zvbank is still written as a program.
        const Kind kind = kindOf(in);
        ZV::Bank bank;
        void* item = loadInto(bank, in, kind);
        ZV::SaveContext job(bank, {}, out, ZV::SaveFilter::overwriteAll(), false, false,
                            ZV::SaveContext::SamplesFolder);
        // Each cast must match what loadInto returned for that kind. A whole bank needs no item,
        // as the bank object itself is what was filled.
        switch (kind) {
            case Kind::Bank:
                ZV::BankWriter::openDocument(job, bank);
                break;
            case Kind::Program:
                ZV::BankWriter::openDocument(job, *static_cast<ZV::Program*>(item));
                break;
            case Kind::Performance:
                ZV::BankWriter::openDocument(job, *static_cast<ZV::Performance*>(item));
                break;
            // This can only be a wave matrix, since loadInto has already thrown for Unknown. A new
            // kind needs its own case, or it would be cast to the wrong type here.
            default:
                ZV::BankWriter::openDocument(job, *static_cast<ZV::WaveMatrix*>(item));
                break;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool: %s\n", errorText(e).c_str());
        return 1;
    }
}

}  // namespace ZvTool
