// The quick scanner's grammar, drawn from the library's compiled grammars.
#include "sys/xml/XercesGlue.h"

#include <xercesc/validators/common/ContentSpecNode.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaAttDef.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/schema/SchemaGrammar.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

namespace sysxml::quick {
namespace {

using View = std::u16string_view;
constexpr View kXsi = u"http://www.w3.org/2001/XMLSchema-instance";

// Only plain texts: a string type without facets or whitespace handling,
// so that the value the library checks and reports is the one written.
bool plainString(const xercesc::DatatypeValidator* v) {
    // A missing validator is refused rather than taken as free text, so an attribute whose type
    // the library didn't resolve keeps its element type out of the quick path.
    if (!v || v->getType() != xercesc::DatatypeValidator::String) return false;
    if (v->getWSFacet() != xercesc::DatatypeValidator::PRESERVE) return false;
    // The whole derivation is walked, since a type that adds nothing itself may restrict a base
    // that does. One length limit or enumeration on any ancestor is enough to refuse it.
    for (; v; v = v->getBaseValidator()) {
        if (v->getType() != xercesc::DatatypeValidator::String &&
            v->getType() != xercesc::DatatypeValidator::AnySimpleType)
            return false;
        const auto* facets = v->getFacets();
        if ((facets && !facets->isEmpty()) || const_cast<xercesc::DatatypeValidator*>(v)->getEnumString())
            return false;
    }
    return true;
}

// Sequences and choices of elements only: wildcards bring lax and skipped
// content, and "all" groups any order; those are left to the library.
bool plainModel(const xercesc::ContentSpecNode* n) {
    // A null node is a child slot that isn't filled, or the content of a type without any; it puts
    // nothing in the way.
    if (!n) return true;
    using N = xercesc::ContentSpecNode;
    // A leaf must name an element. The wrappers and groups go on to the checks of their counts and
    // children, and whatever isn't listed here is refused, so a new kind of node must be added
    // both here and in Automaton::once.
    switch (n->getType()) {
        case N::Leaf:
            return n->getElement() != nullptr;
        case N::ZeroOrOne:
        case N::ZeroOrMore:
        case N::OneOrMore:
        case N::Choice:
        case N::Sequence:
        case N::ModelGroupSequence:
        case N::ModelGroupChoice:
            break;
        default:
            return false;
    }
    // Counts beyond these would make automata of millions of states.
    if (n->getMinOccurs() < 0 || n->getMinOccurs() > 4096 || n->getMaxOccurs() > 4096 ||
        (n->getMaxOccurs() >= 0 && n->getMaxOccurs() < n->getMinOccurs()))
        return false;
    return plainModel(n->getFirst()) && plainModel(n->getSecond());
}

// A content model as an automaton with empty moves, then made deterministic.
class Automaton {
  public:
    // Symbols are names of the grammar.
    using Symbol = std::function<int(const xercesc::QName&)>;

    explicit Automaton(Symbol symbol) : symbol_(std::move(symbol)) {}

    // The automaton of the model; false when a state would have too many.
    bool make(const xercesc::ContentSpecNode* model, Grammar::Type& t) {
        // The first state added is number 0. Without a model it is also the end, so the automaton
        // accepts an element with no children and refuses any child.
        const int start = add();
        int end = start;
        if (model) end = particle(*model, start);
        // The copying loops stop early once there are more than kMost states, which leaves the
        // automaton incomplete. This test must come before anything is derived from it.
        if (states_.size() > kMost) return false;
        // Subsets of states, from the start's closure on.
        std::set<int> alphabet;
        for (const State& s : states_)
            if (s.symbol >= 0) alphabet.insert(s.symbol);
        // The set gives each name once, in rising order; a name's place here is its column in the
        // rows of next.
        t.alphabet.assign(alphabet.begin(), alphabet.end());
        std::map<std::vector<int>, int> seen;
        std::vector<std::vector<int>> subsets;
        // Gives the number of a subset, adding it when new. The closure also sorts it, so the same
        // states reached by two ways compare equal as a key and share one number.
        auto state = [&](std::vector<int> subset) {
            closure(subset);
            auto [it, added] = seen.emplace(subset, int(subsets.size()));
            if (added) subsets.push_back(std::move(subset));
            return it->second;
        };
        // The start's closure has to be entered first, because the reader of the tables begins in
        // state 0.
        state({start});
        // The list grows while it is walked: state() appends the subsets met for the first time,
        // and the walk ends when none is left to expand.
        for (std::size_t i = 0; i < subsets.size() && subsets.size() <= kMost; ++i) {
            // A copy, not a reference: state() below may push to subsets and move its elements.
            const std::vector<int> here = subsets[i];
            // One flag a subset, in the order of the numbers. The search relies on the sorting
            // done in closure().
            t.accept.push_back(std::binary_search(here.begin(), here.end(), end) ? 1 : 0);
            for (int a : t.alphabet) {
                std::vector<int> to;
                for (int s : here)
                    if (states_[std::size_t(s)].symbol == a) to.push_back(states_[std::size_t(s)].target);
                // Rows are appended in the order of the states and columns in that of the
                // alphabet. For a, then an optional b, with a as 0 and b as 1, next is 1 -1, -1 2,
                // -1 -1 and accept is 0 1 1.
                t.next.push_back(to.empty() ? -1 : state(std::move(to)));
            }
        }
        // False when the walk was cut short; t then holds partial tables, which build() clears.
        return subsets.size() <= kMost;
    }

  private:
    // Bounds both the states with empty moves and the subsets made from them, as a small model can
    // still give very many subsets.
    static constexpr std::size_t kMost = 20000;
    struct State {
        std::vector<int> empty;  // moves on no child
        int symbol = -1;         // a move on this child...
        int target = -1;         // ...to this state
    };

    // Returns an index and not a reference, since the next add() may move the states.
    int add() {
        states_.emplace_back();
        return int(states_.size() - 1);
    }
    void link(int from, int to) { states_[std::size_t(from)].empty.push_back(to); }

    // Adds to the subset what empty moves can reach. The marks keep a state from entering twice,
    // which also ends the walk on the circles that unbounded counts make.
    void closure(std::vector<int>& subset) const {
        std::vector<char> in(states_.size(), 0);
        std::vector<int> todo = subset;
        for (int s : subset) in[std::size_t(s)] = 1;
        while (!todo.empty()) {
            const int s = todo.back();
            todo.pop_back();
            for (int n : states_[std::size_t(s)].empty)
                if (!in[std::size_t(n)]) {
                    in[std::size_t(n)] = 1;
                    subset.push_back(n);
                    todo.push_back(n);
                }
        }
        std::sort(subset.begin(), subset.end());
    }

    // The node once, from the state given; returns where it ends.
    int once(const xercesc::ContentSpecNode& n, int from) {
        using N = xercesc::ContentSpecNode;
        switch (n.getType()) {
            case N::Leaf: {
                const int to = add();
                // One move on a child a state: the leaf's own start.
                const int at = add();
                // An empty move leads to the new state, so a symbol that the state given may
                // already carry isn't overwritten.
                link(from, at);
                states_[std::size_t(at)].symbol = symbol_(*n.getElement());
                states_[std::size_t(at)].target = to;
                return to;
            }
            case N::Sequence:
            case N::ModelGroupSequence: {
                // The end of the first half is the start of the second; an absent half leaves the
                // place unchanged.
                int at = from;
                if (n.getFirst()) at = particle(*n.getFirst(), at);
                if (n.getSecond()) at = particle(*n.getSecond(), at);
                return at;
            }
            case N::Choice:
            case N::ModelGroupChoice: {
                // The alternatives start apart and meet in one end. An absent one adds no path, so
                // it doesn't make the choice optional.
                const int to = add();
                for (const N* c : {n.getFirst(), n.getSecond()}) {
                    if (!c) continue;
                    const int at = add();
                    link(from, at);
                    link(particle(*c, at), to);
                }
                return to;
            }
            case N::ZeroOrOne:
                return repeat(*n.getFirst(), from, 0, 1);
            case N::ZeroOrMore:
                return repeat(*n.getFirst(), from, 0, -1);
            case N::OneOrMore:
                return repeat(*n.getFirst(), from, 1, -1);
            default:
                return from;
        }
    }

    // The node as often as its counts allow.
    int particle(const xercesc::ContentSpecNode& n, int from) {
        return repeatOnce(n, from, n.getMinOccurs(), n.getMaxOccurs());
    }

    // Copies the node for each count. With 2 to 4, two copies must be passed, then come two more;
    // the end can be reached after the second, third and fourth, so 2, 3 or 4 are accepted.
    int repeatOnce(const xercesc::ContentSpecNode& n, int from, int min, int max) {
        int at = from;
        for (int i = 0; i < min && states_.size() <= kMost; ++i) at = once(n, at);
        // A negative maximum means no limit: after the required copies one more copy leads back to
        // its own start, which is also the end.
        if (max < 0) {
            const int loop = add();
            link(at, loop);
            link(once(n, loop), loop);
            return loop;
        }
        const int to = add();
        link(at, to);
        for (int i = min; i < max && states_.size() <= kMost; ++i) {
            at = once(n, at);
            link(at, to);
        }
        return to;
    }

    // A wrapper's child: its own counts, then the wrapper's.
    int repeat(const xercesc::ContentSpecNode& child, int from, int min, int max) {
        // Two ways to the end, past the child or through it. A child that counts 2 to 3 is thus
        // accepted 0, 2 or 3 times, but not once.
        if (min == 0 && max == 1) {
            const int to = add();
            link(from, to);
            link(particle(child, from), to);
            return to;
        }
        int at = from;
        // One or more is a required copy followed by the same loop as for zero or more.
        if (min == 1) at = particle(child, at);
        const int loop = add();
        link(at, loop);
        link(particle(child, loop), loop);
        return loop;
    }

    Symbol symbol_;
    std::vector<State> states_;
};

}  // namespace

// Works in two passes: the first lists the elements and numbers their types, the second fills the
// types in, when the elements of every scope are known. Texts are copied, so the result keeps no
// pointer into the pool. Null when the pool has no table of namespaces.
GrammarPtr build(xercesc::XMLGrammarPoolImpl& pool) {
    GrammarPtr g(new Grammar);
    g->uris = {std::u16string(), std::u16string(kXsi)};
    // Numbers are places in the list, which only grows, so one handed out stays valid. They are
    // the grammar's own and differ from the pool's ids.
    auto uriId = [&](View uri) {
        for (std::size_t i = 0; i < g->uris.size(); ++i)
            if (g->uris[i] == uri) return int(i);
        g->uris.emplace_back(uri);
        return int(g->uris.size() - 1);
    };
    auto nameId = [&](int uri, View local) {
        for (std::size_t i = 0; i < g->names.size(); ++i)
            if (g->names[i].uri == uri && g->names[i].local == local) return int(i);
        g->names.push_back({uri, std::u16string(local)});
        return int(g->names.size() - 1);
    };
    xercesc::XMLStringPool* uris = pool.getURIStringPool();
    if (!uris) return nullptr;
    std::unordered_map<const xercesc::ComplexTypeInfo*, int> typeIndex;
    std::map<unsigned int, std::vector<int>> scopes;
    std::vector<std::pair<int, const xercesc::ComplexTypeInfo*>> typeInfos;
    auto grammars = pool.getGrammarEnumerator();
    while (grammars.hasMoreElements()) {
        auto& gr = grammars.nextElement();
        if (gr.getGrammarType() != xercesc::Grammar::SchemaGrammarType) continue;
        auto& sg = static_cast<xercesc::SchemaGrammar&>(gr);
        auto decls = sg.getElemEnumerator();
        while (decls.hasMoreElements()) {
            auto& decl = decls.nextElement();
            Grammar::Elem e;
            e.name = nameId(uriId(view(uris->getValueForId(decl.getURI()))), view(decl.getBaseName()));
            const xercesc::ComplexTypeInfo* info = decl.getComplexTypeInfo();
            // Abstract elements, members of a substitution group, those with identity constraints
            // and those without a complex type keep type -1. They are still listed below, so that
            // their name and scope are known.
            const bool plainDecl = !(decl.getMiscFlags() & xercesc::SchemaSymbols::XSD_ABSTRACT) &&
                                   !decl.getSubstitutionGroupElem() &&
                                   decl.getIdentityConstraintCount() == 0 && info;
            if (plainDecl) {
                // Elements declared with the same type share one entry, and its content model is
                // compiled once.
                auto [it, added] = typeIndex.emplace(info, int(g->types.size()));
                if (added) {
                    g->types.emplace_back();
                    typeInfos.emplace_back(it->second, info);
                }
                e.type = it->second;
            }
            const int index = int(g->elems.size());
            g->elems.push_back(e);
            // Global elements may be looked up by name alone; the others are kept by the scope
            // that declares them, to be given to the type that defines it.
            if (decl.getEnclosingScope() == xercesc::Grammar::TOP_LEVEL_SCOPE)
                g->globals.push_back(index);
            else
                scopes[decl.getEnclosingScope()].push_back(index);
        }
    }
    // Uses the same numbering as the elements, so a name in an alphabet can be compared with
    // Elem::name as a plain number.
    Automaton::Symbol symbol = [&](const xercesc::QName& q) {
        return nameId(uriId(view(uris->getValueForId(q.getURI()))), view(q.getLocalPart()));
    };
    for (auto& [index, cinfo] : typeInfos) {
        auto* info = const_cast<xercesc::ComplexTypeInfo*>(cinfo);
        // The reference holds through the loop: types grew only in the first pass, and the calls
        // below add to names and uris alone.
        Grammar::Type& t = g->types[std::size_t(index)];
        using E = xercesc::SchemaElementDecl;
        const int content = info->getContentType();
        // Simple content shows as a datatype validator, and mixed content is neither Empty nor
        // Children, so text beside elements never gets an ok type.
        bool ok = !info->getAbstract() && !info->getAttWildCard() && !info->getDatatypeValidator() &&
                  (content == E::Empty || content == E::Children) && plainModel(info->getContentSpec());
        t.empty = content == E::Empty;
        if (ok && !t.empty) ok = Automaton(symbol).make(info->getContentSpec(), t);
        // Tables are kept for an ok type with children only; make() may have filled part of them
        // before it gave up.
        if (!ok || t.empty) {
            t.alphabet.clear();
            t.next.clear();
            t.accept.clear();
        }
        if (ok && info->hasAttDefs()) {
            xercesc::XMLAttDefList& list = info->getAttDefList();
            for (XMLSize_t i = 0; ok && i < list.getAttDefCount(); ++i) {
                auto& def = static_cast<xercesc::SchemaAttDef&>(list.getAttDef(i));
                const auto kind = def.getDefaultType();
                // Left out of the list as if it weren't declared, without refusing the type.
                if (kind == xercesc::XMLAttDef::Prohibited) continue;
                // What remains are default and fixed values, where the library adds an attribute
                // that isn't written or compares the one that is. One such attribute refuses the
                // whole type.
                if (kind != xercesc::XMLAttDef::Required && kind != xercesc::XMLAttDef::Implied) {
                    ok = false;
                    break;
                }
                if (!plainString(def.getDatatypeValidator())) {
                    ok = false;
                    break;
                }
                Grammar::Attr a;
                a.uri = uriId(view(uris->getValueForId(def.getAttName()->getURI())));
                a.local = view(def.getAttName()->getLocalPart());
                a.required = kind == xercesc::XMLAttDef::Required;
                t.attrs.push_back(std::move(a));
            }
        }
        // Present attributes are marked in one 64-bit word.
        if (t.attrs.size() > 64) ok = false;
        // The loop may have stopped halfway, so a refused type shows no attributes instead of
        // some.
        if (!ok) t.attrs.clear();
        if (auto it = scopes.find(info->getScopeDefined()); it != scopes.end()) t.children = it->second;
        t.ok = ok;
    }
    return g;
}

}  // namespace sysxml::quick
