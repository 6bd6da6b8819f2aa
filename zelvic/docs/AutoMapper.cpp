// The item's count sits in a secondary base; its virtual destructor frees the
// whole object, which GCC cannot see through the inlined release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

#include "zelvic/docs/AutoMapper.h"
#include "zelvic/docs/PatternClasses.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/params/NoteNames.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/model/Program.h"

namespace ZV {

const char16_t* const AutoMapper::roleNames[8] = {
    u"Ignore",       u"Set root",         u"Set single key",    u"Set low key",
    u"Set high key", u"Set low velocity", u"Set high velocity", u"Set group name"};

namespace {

bool isSpace(char16_t c) {
    return isPatternSpace(c);
}
bool isSeparator(char16_t c) {
    return c == u'_' || c == u'-' || isSpace(c);
}

// A decimal integer as a stream reads one: blanks skipped, a sign, digits,
// the rest ignored. False without digits or beyond an int.
bool readInt(const std::u16string& t, int& out) {
    std::size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
    long long v = 0;
    std::size_t digits = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++digits) {
        v = v * 10 + (t[i] - u'0');
        if (v > 2147483648LL) return false;
    }
    if (!digits) return false;
    v = neg ? -v : v;
    if (v > 2147483647LL) return false;
    out = int(v);
    return true;
}

std::int8_t velocityOf(const std::u16string& token) {
    int v;
    if (!readInt(token, v)) throw std::invalid_argument(MvLib::toUtf8(token));
    const auto b = std::int8_t(std::uint8_t(v & 0xFF));
    return b < 1 ? std::int8_t(0) : b;
}

bool lessByRange(const AutoMapper::GroupRef& a, const AutoMapper::GroupRef& b) {
    return Group::lessByVelocityThenKeyRange(*a, *b);
}

}  // namespace

std::vector<std::u16string> AutoMapper::tokens(const std::u16string& name) {
    std::vector<std::u16string> out;
    std::size_t i = 0;
    const std::size_t n = name.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && !isSeparator(name[j])) ++j;
        out.emplace_back(name, i, j - i);
        while (j < n && isSeparator(name[j])) ++j;
        i = j;
    }
    return out;
}

void AutoMapper::mergeAdjacentGroups(Groups& groups, bool relaxed) {
    std::sort(groups.begin(), groups.end(), lessByRange);
    for (std::size_t i = 0; i < groups.size();) {
        Group& a = *groups[i];
        const auto it =
            Group::findKeyNeighbour(groups.begin() + std::ptrdiff_t(i) + 1, groups.end(), a, relaxed);
        if (it == groups.end()) {
            ++i;
            continue;
        }
        a.merge(**it);
        groups.erase(it);
    }
}

void AutoMapper::mergePanTwins(Groups& groups) {
    // A digest of what any partner shares, compared first: over the hundreds
    // of groups of a drum kit the full test of every pair cost more than the
    // rest of the import. Equal groups give equal digests; the full test decides.
    auto digestOf = [](const Group& g) {
        std::uint64_t d = std::bit_cast<std::uint32_t>(std::fabs(g.pan));
        d = d << 16 ^ g.splits().size();
        if (!g.splits().empty()) {
            const Split& s = g.splits().front();
            d = d * 0x9E3779B97F4A7C15u ^ std::uint8_t(s.key);
            d = d * 0x9E3779B97F4A7C15u ^ std::uint32_t(s.sustainLoop);
            d = d * 0x9E3779B97F4A7C15u ^ std::uint32_t(s.releaseLoop);
        }
        return d;
    };
    std::vector<std::uint64_t> digests;
    digests.reserve(groups.size());
    for (const GroupRef& g : groups) digests.push_back(digestOf(*g));
    // A group with a partner goes; the partner comes later, so the search
    // never meets a group that went, and they are all taken out at the end.
    std::vector<bool> gone(groups.size());
    bool any = false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (auto d = digests.begin() + std::ptrdiff_t(i) + 1;; ++d) {
            d = std::find(d, digests.end(), digests[i]);
            if (d == digests.end()) break;
            const auto j = std::size_t(d - digests.begin());
            const auto candidate = groups.begin() + std::ptrdiff_t(j);
            if (Group::findPanPartner(candidate, candidate + 1, *groups[i], false) != candidate) continue;
            groups[j]->pan = 0;
            digests[j] = digestOf(*groups[j]);
            gone[i] = any = true;
            break;
        }
    }
    if (!any) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (gone[i]) continue;
        if (kept != i) groups[kept] = std::move(groups[i]);
        ++kept;
    }
    groups.erase(groups.begin() + std::ptrdiff_t(kept), groups.end());
}

AutoMapper::Groups AutoMapper::map(const Options& o, const Groups& in) {
    Groups r;
    for (const GroupRef& g : in) {
        const Groups parts = g->separateSplits();
        r.insert(r.end(), parts.begin(), parts.end());
    }
    const bool hasLow = std::find(o.tokenRoles.begin(), o.tokenRoles.end(), SetLowKey) != o.tokenRoles.end();
    const bool hasHigh =
        std::find(o.tokenRoles.begin(), o.tokenRoles.end(), SetHighKey) != o.tokenRoles.end();

    for (const GroupRef& ref : r) {
        Group& g = *ref;
        Split& s = g.splits().front();
        // Where the split lay: a split that no token, override or wave root
        // places is rooted on that key, not on key 0 (no root reads as 255).
        const std::int8_t lowBefore = g.range.lowKey, highBefore = g.range.highKey;
        g.range = KeyRange{};
        g.fade = KeyRange{};
        s.key = 0;
        const auto toks = tokens(s.source().name);
        bool rootSet = false, named = false, keyed = false;
        auto note = [&](const std::u16string& t) { return MvPlug::noteFromName(t, o.octaveOffset); };
        for (std::size_t i = 0; i < toks.size() && i < o.tokenRoles.size(); ++i) {
            const std::u16string& t = toks[i];
            switch (o.tokenRoles[i]) {
                case SetRoot:
                case SetSingleKey: {
                    const std::uint8_t k = note(t);
                    s.setRoot(k);
                    rootSet = true;
                    if (o.tokenRoles[i] == SetSingleKey) {
                        g.setHighKey(std::int8_t(k));
                        g.setLowKey(std::int8_t(k));
                        keyed = true;
                    }
                    break;
                }
                case SetLowKey:
                    g.setLowKey(std::int8_t(note(t)));
                    keyed = true;
                    break;
                case SetHighKey:
                    g.setHighKey(std::int8_t(note(t)));
                    break;
                case SetLowVelocity:
                    g.setLowVelocity(velocityOf(t));
                    break;
                case SetHighVelocity:
                    g.setHighVelocity(velocityOf(t));
                    break;
                case SetGroupName:
                    if (named) {
                        g.name += u' ';
                        g.name += t;
                    } else {
                        g.name = t;
                        named = true;
                    }
                    break;
                default:
                    break;
            }
        }
        Split& sp = g.splits().front();
        // A wave without a root offers none to use: it sounds at its own
        // pitch on its key, as with the wave's root ignored.
        if ((!o.useWaveRoot || !sp.hasRoot()) && !rootSet && !sp.hasOwnRoot()) {
            const std::int8_t key = keyed ? sp.key : lowBefore;
            if (key >= 0) {
                sp.setRoot(std::uint8_t(key));
                sp.updateRootMode();
            }
        }
        const Split& placed = g.splits().front();
        if (!hasLow) g.setLowKey(placed.hasRoot() ? std::int8_t(placed.root()) : lowBefore);
        if (!hasHigh) g.setHighKey(placed.hasRoot() ? std::int8_t(placed.root()) : highBefore);
    }

    std::sort(r.begin(), r.end(), lessByRange);
    if (!(hasLow && hasHigh)) {
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
            Group &a = *r[i], &b = *r[i + 1];
            if (!a.splits().front().hasRoot() || !b.splits().front().hasRoot()) continue;
            if (a.range.lowVelocity != b.range.lowVelocity || a.range.highVelocity != b.range.highVelocity)
                continue;
            if (!(a.range.highKey < b.range.lowKey)) continue;
            if (hasLow) {
                a.setHighKey(std::int8_t(b.range.lowKey - 1));
            } else if (hasHigh) {
                b.setLowKey(std::int8_t(a.range.highKey + 1));
            } else {
                const int m = std::clamp((a.splits().front().root() + b.splits().front().root()) / 2, 0, 127);
                a.setHighKey(std::int8_t(m));
                b.setLowKey(std::int8_t(a.range.highKey + 1));
            }
        }
    }
    if (o.mergeGroups) mergeAdjacentGroups(r, true);
    return r;
}

void Program::mergeGroups(bool removeDuplicates) {
    if (removeDuplicates) AutoMapper::mergePanTwins(groups_);
    AutoMapper::mergeAdjacentGroups(groups_, false);
}

}  // namespace ZV
