// Loading a wave file by its leading bytes, and saving a wave as WAV.
#include "mvlib/ByteReader.h"
#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Peaks.h"
#include "mvplug/wave/Wave.h"
#include "mvplug/wave/WaveFormatHandler.h"
#include "sys/os/FileReplacement.h"

#include <cstring>
#include <exception>
#include <stdexcept>

namespace MvPlug {

// Picks the reader by the leading bytes; registered handlers are asked only after the built-in
// signatures have failed. An exception thrown inside the try, from opening the file to a refused
// field, becomes the nested cause of one message naming the path.
void Wave::load() {
    try {
        MvLib::IO::MappedFile map(MvLib::IO::FileRange{fileInfo, 0, 0});
        // Replaces the tag of an earlier load. If no branch below sets another one, the check
        // after the chain throws.
        formatTag = TagUnknown;
        const std::size_t n = map.size();
        const std::uint8_t* d = map.data();
        auto at = [&](std::size_t offset, const char* magic) {
            return n >= offset + 4 && std::memcmp(d + offset, magic, 4) == 0;
        };
        MvLib::IO::ByteReader r(d, n);
        if (n > 12 && at(0, "RIFF") && at(8, "WAVE")) {
            readWav(r);
        } else if (n > 8 && at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) {
            readAiff(r);
        } else if (n > 6 && std::memcmp(d, "LM8953", 7) == 0) {
            // The comparison covers seven bytes, the six letters and the zero that ends the
            // literal, hence the length test n > 6.
            readLM8953(r);
        } else if (n > 4 && at(0, "OggS")) {
            readOgg(r);
        } else if (n > 4 && at(0, "fLaC")) {
            loadFlac(r);
        } else if (auto handler = WaveFormatHandler::findHandler(r)) {
            Wave w = handler->load(r);
            // The move below replaces the whole object, so the handler's wave first takes over
            // this wave's item part.
            w.SoundItem::operator=(*this);
            *this = std::move(w);
        }
        if (formatTag == TagUnknown) throw std::runtime_error("Unsupported format");
    } catch (...) {
        std::throw_with_nested(std::runtime_error("Could not load " + MvLib::toUtf8(fileInfo.path)));
    }
    foldFine();
    // Copies just the WaveInfo part. It comes after the folding, so the snapshot holds the folded
    // root key and fine tune.
    savedInfo = *this;
}

void Wave::save() {
    // Passes a copy, so that the argument does not alias fileInfo.path while the other overload
    // sets the path.
    save(std::u16string(fileInfo.path));
}

void Wave::save(const std::u16string& path) {
    try {
        const auto native = MvLib::FS::toNative(path);
        if (!native) throw std::runtime_error("no native path");
        // Saving a set makes its sample folders.
        if (const auto folder = MvLib::FS::parentOf(path); !folder.empty() && folder != path)
            MvLib::FS::createDirectories(folder);
        Sys::Os::FileReplacement out(*native);
        {
            // The inner block ends the writer's life before commit puts the temporary file in
            // place.
            MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::FS::fromNative(out.path())), path);
            writeWav(w);
            w.flush();
        }
        out.commit();
    } catch (...) {
        // The cause stays behind the message: a full disk is not a bad name.
        std::throw_with_nested(
            std::runtime_error("Could not save " + MvLib::toUtf8(name) + " as " + MvLib::toUtf8(path)));
    }
    // The wave's own fields change only from here on, after the commit, so a throw above leaves
    // them as they were.
    setPath(path);
    formatTag = TagWave;
    container.reset();
    trimHead = 0;
    trimTail = 0;
    flags = 0;
    // Must follow the resets above, so that the snapshot holds the cleared trims and flags.
    savedInfo = *this;
    if (peakData) peakData->save(*this);
}

}  // namespace MvPlug
