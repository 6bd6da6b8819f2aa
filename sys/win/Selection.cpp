/*
 * Turns a selection's files and text into the targets offered to other clients and the bytes of
 * each, and reads such bytes back. Answering goes through selectionTargets, so what is offered and
 * what is answered cannot differ. For reading, bestTarget picks a name and readSelection decodes
 * the bytes that arrived for it.
 */
#include "sys/win/Selection.h"

#include <algorithm>

#include "sys/win/Text.h"

namespace Sys::Win {

namespace {
const char* const kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                                    "text/plain"};
bool isUtf8Target(const std::string& t) {
    return t == "UTF8_STRING" || t == "text/plain;charset=utf-8";
}
}  // namespace

std::vector<std::string> selectionTargets(const SelectionData& d) {
    std::vector<std::string> out;
    if (!d.paths.empty()) out.push_back("text/uri-list");
    if (d.hasText || !d.paths.empty())
        for (const char* t : kTextTargets) out.push_back(t);
    return out;
}

std::optional<std::string> selectionBytes(const std::string& target, const SelectionData& d) {
    const auto targets = selectionTargets(d);
    // A target that is known but not offered is refused too, such as text/uri-list when there are
    // no paths.
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) return std::nullopt;
    if (target == "text/uri-list") return uriListFromPaths(d.paths);
    // Files offered as text are their paths, one a line.
    std::u16string text = d.text;
    // Real text wins over paths. Without it, "/a" and "/b" become "/a\n/b", with no newline at the
    // end.
    if (!d.hasText) {
        std::string joined;
        for (const auto& p : d.paths) joined += (joined.empty() ? "" : "\n") + p;
        text = utf8ToUtf16(joined);
    }
    if (isUtf8Target(target)) return utf16ToUtf8(text);
    // STRING is Latin-1; TEXT and text/plain we answer the same way.
    return utf16ToLatin1(text);
}

std::string bestTarget(const std::vector<std::string>& offered, bool wantFiles) {
    auto has = [&](const char* t) { return std::find(offered.begin(), offered.end(), t) != offered.end(); };
    if (wantFiles && has("text/uri-list")) return "text/uri-list";
    // Unicode targets come before Latin-1 ones, so characters are lost only when the other side
    // offers nothing better.
    for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"})
        if (has(t)) return t;
    return {};
}

void readSelection(const std::string& target, const std::string& bytes, SelectionData& d) {
    if (target == "text/uri-list") {
        d.paths = pathsFromUriList(bytes);
        return;
    }
    // Only the text fields change here and only paths above, so one d can be filled from both
    // kinds of target. Empty bytes still count as text.
    d.text = isUtf8Target(target) ? utf8ToUtf16(bytes) : latin1ToUtf16(bytes);
    d.hasText = true;
}

}  // namespace Sys::Win
