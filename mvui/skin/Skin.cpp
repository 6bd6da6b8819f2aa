/*
 * Reads a skin text into an ordered list of directives in the shared context and picks the ones
 * that fit an element's path. Both constructors lead to the second init, which blanks comments,
 * loads the includes depth first and then appends its own rules, so newly loaded includes stand
 * before the text that names them. Errors pass through rethrowAt on the way up, and the innermost
 * text gives the place. matchingDirectives later walks the finished list backwards and keeps its
 * result per path while the cache is on.
 */
#include "mvui/skin/Skin.h"

#include <algorithm>
#include <fstream>
#include <ios>
#include <sstream>

#include "mvlib/Text.h"
#include "mvui/skin/SkinScanner.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/GUITimer.h"
#include "resources/ResourceTable.h"

namespace MvUi {

namespace {

// A failure that already names its place; an enclosing text adds none.
struct Placed {};
// Derives from both the exception kind and the marker, so a caller can catch it as E while
// rethrowAt recognises it as Placed.
template <typename E>
struct PlacedError : E, Placed {
    explicit PlacedError(const std::string& what) : E(what) {}
};

// Rethrows the failure in flight with the place after its message, keeping
// its kind.
[[noreturn]] void rethrowAt(const std::string& at) {
    // Must run inside a catch block, as the bare throw needs an exception in flight. Placed has to
    // come first, because a PlacedError is also a std::exception and would gain a second place
    // further down. A standard kind with no handler of its own here, such as
    // std::ios_base::failure, leaves as std::runtime_error.
    try {
        throw;
    } catch (const Placed&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::invalid_argument& e) {
        throw PlacedError<std::invalid_argument>(e.what() + at);
    } catch (const std::out_of_range& e) {
        throw PlacedError<std::out_of_range>(e.what() + at);
    } catch (const std::exception& e) {
        throw PlacedError<std::runtime_error>(e.what() + at);
    }
}

bool hasParentStep(std::u16string_view name) {
    std::size_t start = 0;
    // The index runs one past the end so that the last step is checked without a trailing
    // separator. "a/../b" splits into "a", ".." and "b" and gives true, while "a..b" is a single
    // step and gives false.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || MvLib::FS::isSeparator(name[i])) {
            if (name.substr(start, i - start) == u"..") return true;
            start = i + 1;
        }
    }
    return false;
}

std::u16string withSlashes(std::u16string name) {
    std::replace(name.begin(), name.end(), u'\\', u'/');
    return name;
}

}  // namespace

// ---- Construction -------------------------------------------------------------

Skin::Skin(const MvLib::FS::FileInfo& file, const std::vector<std::u16string>& searchFolders)
    : context(std::make_shared<Context>(searchFolders)) {
    const std::string path = MvLib::toUtf8(file.path);
    // A folder opens as a stream but reads as nothing.
    if (!MvLib::FS::isFile(file.path)) throw std::ios_base::failure("Cannot open file: " + path);
    std::ifstream in;
    in.exceptions(std::ios::failbit | std::ios::badbit);
    in.open(path, std::ios::binary);
    std::ostringstream all;
    // An empty file sets failbit on the string stream, which has no exceptions enabled, so it ends
    // as an empty text and not as an error.
    all << in.rdbuf();
    std::string text = std::move(all).str();
    // As a text-mode stream reads it: CR LF becomes LF.
    std::size_t out = 0;
    // Compacts in place; out never passes i, so no unread character is overwritten. A CR without
    // an LF behind it stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[out++] = text[i];
    text.resize(out);
    init(MvLib::FS::resolveShortcut(file.path), text);
}

Skin::Skin(const MvLib::InputData& input, const std::vector<std::u16string>& searchFolders)
    : context(std::make_shared<Context>(searchFolders)) {
    init(input);
}

void Skin::init(const MvLib::InputData& input) {
    std::string text(reinterpret_cast<const char*>(input.data()), input.size());
    // A resource is known by its stored name, however the caller spelled it.
    std::u16string name = input.name();
    if (dynamic_cast<const MvLib::ResourceInputData*>(&input))
        if (const MvRes::Entry* e = MvRes::findAnyCase("DATA", MvLib::toUtf8(name)))
            name = MvLib::fromUtf8(e->name);
    init(name, text);
}

void Skin::init(const std::u16string& name, std::string& text) {
    ProfileScope profile(u"Skin::init : " + name);
    // The name is recorded before the includes are followed, so texts that include each other stop
    // here on the second visit. It stays recorded even if parsing fails later.
    if (!context->markLoaded(name)) return;

    SkinScan::OffsetMap map;
    // The original is kept because error places are counted in it. The views cut from t below
    // point into text, which must not change until the last rule is parsed.
    const std::string original = std::move(text);
    text = SkinScan::removeComments(original, &map);
    const std::string_view t = text;
    auto at = [&](std::size_t pos) {
        const auto place = SkinScan::placeOf(original, map.original(pos));
        return " (" + MvLib::toUtf8(name) + ":" + std::to_string(place.line) + ":" +
               std::to_string(place.column) + ")";
    };

    const auto includes = SkinScan::findIncludes(t);
    std::size_t rulesBegin = 0;
    if (!includes.empty()) {
        rulesBegin = includes.back().end;
        // Without a brace find gives npos, which is never below rulesBegin, so a text of includes
        // alone passes. Brace-free text between two includes is skipped, since the rules start
        // after the last include.
        const std::size_t brace = t.find('{');
        if (brace < rulesBegin)
            throw PlacedError<std::runtime_error>(
                "Syntax error: @include statements must preceed all other directives" + at(brace));
    }
    for (const auto& inc : includes) {
        try {
            const std::u16string wide = MvLib::fromUtf8(inc.name);
            auto input = MvLib::SharedRef<MvLib::InputData>::adopt(context->open(wide));
            if (!input) throw std::runtime_error("Could not resolve " + std::string(inc.name));
            init(*input);
        } catch (...) {
            rethrowAt(at(inc.nameAt));
        }
    }

    std::size_t pos = rulesBegin;
    SkinScan::Rule rule;
    std::vector<SkinScan::Token> tokens;
    std::vector<std::string_view> words;
    while (SkinScan::nextRule(t, pos, rule)) {
        // Held locally until the whole rule is parsed: a failure drops this rule but leaves the
        // earlier ones in the context.
        auto directive = std::make_unique<Directive>();
        for (const auto& [piece, offset] : SkinScan::splitSelectors(rule.selectors)) {
            try {
                parseSelector(*directive, piece);
            } catch (...) {
                rethrowAt(at(rule.selectorsAt + offset));
            }
        }
        std::size_t dp = 0;
        SkinScan::Declaration decl;
        while (SkinScan::nextDeclaration(rule.block, dp, decl)) {
            // tokens and words grow together, so the index that parseDeclaration reports through
            // failed also finds the token's offset.
            tokens.clear();
            words.clear();
            std::size_t tp = 0;
            SkinScan::Token tok;
            while (SkinScan::nextToken(decl.value, tp, tok)) {
                tokens.push_back(tok);
                words.push_back(tok.text);
            }
            std::size_t failed = 0;
            try {
                parseDeclaration(*context, directive->attributes, decl.name, words.data(),
                                 words.data() + words.size(), &failed);
            } catch (...) {
                const std::size_t tokenAt = failed < tokens.size() ? tokens[failed].at : 0;
                rethrowAt(at(rule.blockAt + decl.valueAt + tokenAt));
            }
        }
        context->directives.push_back(std::move(directive));
    }
}

void Skin::parseSelector(Directive& directive, std::string_view text) {
    uint64_t types = 0, classes = 0, ids = 0, state = 0;
    std::vector<Directive::Part> parts;
    std::string_view rest = text;
    SkinScan::Compound c;
    while (!rest.empty()) {
        const std::size_t n = SkinScan::scanCompound(rest, c);
        if (n == 0) break;
        const bool last = n == rest.size();
        Directive::Part part;
        if (!c.type.empty() && c.type != "*") {
            part.type = StyleNames::intern(StyleNames::kTypes, std::string(c.type));
            ++types;
        }
        if (!c.id.empty()) {
            part.id = StyleNames::intern(StyleNames::kIds, std::string(c.id));
            ++ids;
        }
        if (!c.cls.empty()) {
            part.cls = StyleNames::intern(StyleNames::kClasses, std::string(c.cls));
            ++classes;
        }
        // A state counts on the last compound alone, and "active" also adds one to the type count.
        if (last && c.state == "active") {
            state = 1;
            ++types;
        }
        // A strict part must fit the very next element up the path; other parts may skip elements.
        // In "a< b" the part for a is strict, so a must sit directly above b.
        if (c.less || last) part.flags |= Directive::Part::kStrict;
        parts.push_back(part);
        rest.remove_prefix(n);
    }
    // A piece with no compound has no subject: it selects nothing.
    if (parts.empty()) return;
    // Covers a scan that stopped early, where no compound reached the end of the text: the subject
    // must still fit the last element of the path.
    parts.back().flags |= Directive::Part::kStrict;
    std::reverse(parts.begin(), parts.end());
    Directive::Selector sel;
    sel.parts = std::move(parts);
    // Ids, classes and types take one byte each, ids highest, with the state above them, so an
    // active selector outranks one without a state. "panel.big #ok:active" has one id, one class
    // and two types (panel and the state), which gives 0x01010102. A count above 255 carries into
    // the next byte.
    sel.key = uint32_t((((ids * 256 + classes) * 256 + types) & 0xFFFFFF) | state << 24);
    directive.selectors.push_back(std::move(sel));
    // Directive::matches stops at its first hit and so relies on this order; equal keys keep the
    // order they were written in.
    std::stable_sort(
        directive.selectors.begin(), directive.selectors.end(),
        [](const Directive::Selector& a, const Directive::Selector& b) { return a.key > b.key; });
}

// ---- Context ------------------------------------------------------------------

Skin::Context::Context(const std::vector<std::u16string>& folders) {
    for (const auto& f : folders) searchPaths.add(f);
}

bool Skin::Context::markLoaded(const std::u16string& name) {
    return loadedFiles.insert(name).second;
}

MvLib::InputData* Skin::Context::open(const std::u16string& given) {
    const std::u16string name = withSlashes(given);
    std::u16string path;
    if (!name.empty() && name[0] == u'#') {
        const std::u16string rest = name.substr(1);
        if (!hasParentStep(rest) && MvLib::FS::findInFolders(searchPaths, rest, path, 0) >= 0)
            return new MvLib::MemMappedInputData(MvLib::FS::FileInfo(path));
        const MvRes::Entry* e = MvRes::findAnyCase("DATA", MvLib::toUtf8(rest));
        if (!e) return nullptr;
        // Named as the resource is, so that two spellings are one text.
        return new MvLib::ResourceInputData(MvLib::ResourceName(MvLib::fromUtf8(e->name)));
    }
    if (name.empty()) return nullptr;
    if (MvLib::FS::isRelative(name)) {
        // Only the search folders: never the host's current folder, and
        // never above a folder.
        if (hasParentStep(name) || MvLib::FS::findInFolders(searchPaths, name, path, 0) < 0) return nullptr;
        return new MvLib::MemMappedInputData(MvLib::FS::FileInfo(path));
    }
    // A device or a pipe would block or never end.
    if (!MvLib::FS::isFile(name)) throw std::runtime_error("Cannot open file: " + MvLib::toUtf8(name));
    return new MvLib::MemMappedInputData(MvLib::FS::FileInfo(name));
}

// ---- Matching -----------------------------------------------------------------

bool Skin::Directive::Selector::matches(const Path& path) const {
    std::size_t cursor = path.size();
    for (const Part& p : parts) {
        // Climbs from the subject and uses up each element it looks at. For "a< b c" on the path
        // a, b, b, c: c fits the last element, b takes the inner b, and the strict a then meets
        // the outer b and fails.
        for (;;) {
            if (cursor == 0) return false;
            const Part& e = path[cursor - 1];
            --cursor;
            if ((!p.type || p.type == e.type) && (!p.cls || p.cls == e.cls) && (!p.id || p.id == e.id)) break;
            if (p.flags & Part::kStrict) return false;
        }
    }
    return true;
}

bool Skin::Directive::matches(const Path& path, uint32_t& key) const {
    // The selectors are sorted by falling key, so the first hit carries the highest key this
    // directive can give. On a miss key is not written, and the caller must not read it.
    for (const auto& s : selectors)
        if (s.matches(path)) {
            key = s.key;
            return true;
        }
    return false;
}

std::size_t Skin::Context::PathHash::operator()(const Directive::Path& path) const {
    uint64_t h = 1469598103934665603ull;
    for (const auto& p : path) {
        // The fields fill separate bits and cover what Part's operator== compares, flags included,
        // so equal paths hash alike.
        const uint64_t v =
            uint64_t(p.type) | uint64_t(p.cls) << 16 | uint64_t(p.id) << 32 | uint64_t(p.flags) << 48;
        h = (h ^ v) * 1099511628211ull;
        h ^= h >> 29;
    }
    return std::size_t(h);
}

// The result refers into matchCache, or to own when the cache is off; own must then outlive its
// use. Later inserts leave cached lists where they are, since unordered_map does not move its
// elements.
const Skin::Context::MatchList& Skin::Context::matchingDirectives(const Directive::Path& path,
                                                                  MatchList& own) {
    if (cacheEnabled) {
        auto it = matchCache.find(path);
        if (it != matchCache.end()) return it->second;
    }
    MatchList list;
    // Walking backwards puts later rules first, and the stable sort keeps that within a key. Rules
    // 1, 2, 3 with keys 5, 9, 5 come out as 2, 3, 1.
    for (auto d = directives.rbegin(); d != directives.rend(); ++d) {
        uint32_t key;
        if ((*d)->matches(path, key)) list.emplace_back(key, d->get());
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (cacheEnabled) return matchCache.emplace(path, std::move(list)).first->second;
    own = std::move(list);
    return own;
}

}  // namespace MvUi
