#pragma once
// A skin: a style sheet of rules (selectors and declarations) read from a
// skin text and the texts it includes, with the brushes, fonts and images
// its rules made. The handle is reference-counted; the context it shares
// with every style it hands out keeps rules and caches alive.
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvlib/Path.h"
#include "mvlib/RefCounted.h"
#include "mvui/draw/Brush.h"
#include "mvui/draw/Font.h"

namespace MvUi {

class View;

class Skin : public MvLib::_RefCounted<int, int> {
  public:
    class Attribute;
    template <typename T>
    class AttributeImpl;
    struct Directive;
    class Context;
    class StyleImpl;
    class TopLevelStyleImpl;
    class PathScope;
    using AttributeList = std::vector<std::unique_ptr<Attribute>>;

    // Reads the whole file (a CR before an LF is dropped) and parses it; a
    // file that cannot be read throws std::ios_base::failure.
    Skin(const MvLib::FS::FileInfo& file, const std::vector<std::u16string>& searchFolders);
    Skin(const MvLib::InputData& input, const std::vector<std::u16string>& searchFolders);

    void init(const MvLib::InputData& input);
    // Appends the rules of text (comments are blanked in it) to the context.
    // Failures name the text, line and column after their message.
    void init(const std::u16string& name, std::string& text);

    static void parseSelector(Directive& directive, std::string_view text);
    // Appends the attributes of one declaration. When an image value fails,
    // *failed (if given) is the index of its token.
    static void parseDeclaration(Context& context, AttributeList& list, std::string_view name,
                                 const std::string_view* first, const std::string_view* last,
                                 std::size_t* failed = nullptr);

    // Styles the view and its subtree as they sit in their tree, then has
    // sizes recomputed and the view redrawn.
    void apply(View* view);
    // The style of an element with no type and these id and class words
    // (either may be null); the caller owns it.
    TopLevelStyleImpl* getStyle(const char* id, const char* cls);
    // The tree below root as markup with the words skins select by;
    // std::ios_base::failure when the file cannot be written.
    void writeMarkup(View* root, const MvLib::FS::FileInfo& file);

    std::shared_ptr<Context> context;
};

class Skin::Attribute {
  public:
    // Declaration groups; they decide inheritance.
    enum Klass : uint8_t {
        kFontGroup = 0,
        kFrameGroup = 1,
        kBackgroundGroup = 2,
        kPositionGroup = 3,
        kStyleGroup = 4
    };
    enum Id : uint8_t {
        kFontFamily = 0,
        kFontSize = 1,
        kFontColor = 2,
        kFontStyle = 3,
        kFrameColor = 4,
        kFrameWidth = 5,
        kFrameLineStyle = 6,
        kBackground = 7,
        kAlignment = 8,
        kSpacing = 9,
        kMargins = 10,
        kOffset = 11,
        kWeight = 12,
        kTextStyle = 13,
        kInherit = 14,
    };
    // Throws std::invalid_argument "type" for an id outside 0-13.
    static Klass group(int id);

    explicit Attribute(uint8_t id) : id(id) {}
    virtual ~Attribute() = default;
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;

    uint8_t id;
};

template <typename T>
class Skin::AttributeImpl : public Skin::Attribute {
  public:
    AttributeImpl(uint8_t id, T v) : Attribute(id), value(std::move(v)) {}
    T value;
};

// A background holds one reference on its brush.
template <>
class Skin::AttributeImpl<Brush*> : public Skin::Attribute {
  public:
    AttributeImpl(uint8_t id, Brush* adopted) : Attribute(id), value(adopted) {}
    ~AttributeImpl() override {
        if (value) value->release();
    }
    Brush* value;
};

struct Skin::Directive {
    // One compound of a selector, or one element of a match path.
    struct Part {
        enum : uint8_t { kStrict = 1 };
        uint16_t type = 0, cls = 0, id = 0;  // 0: any
        uint8_t flags = 0;
        bool operator==(const Part&) const = default;
    };
    using Path = std::vector<Part>;

    struct Selector {
        std::vector<Part> parts;  // the subject first
        uint32_t key = 0;         // bits 0-23 specificity, 24-31 state (1 "active")
        // Each part takes the nearest element up the path that fits; no
        // backtracking.
        bool matches(const Path& path) const;
    };

    // The first selector (highest key) that matches decides.
    bool matches(const Path& path, uint32_t& key) const;

    std::vector<Selector> selectors;  // highest key first
    AttributeList attributes;
};

class Skin::Context {
  public:
    using MatchList = std::vector<std::pair<uint32_t, const Directive*>>;
    struct PathHash {
        std::size_t operator()(const Directive::Path& path) const;
    };

    explicit Context(const std::vector<std::u16string>& folders);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // A text or image by name: "#name" is a file of a search folder or else
    // a "DATA" resource (its name in any case); a relative name must lie in
    // a search folder; an absolute one is used as it is. Null when nothing
    // has that name; a file that cannot be read throws. The input is new
    // (one reference, the caller's) and named after the file or resource.
    MvLib::InputData* open(const std::u16string& name);
    bool markLoaded(const std::u16string& name);

    ColorBrush* colorBrush(const Color& colour);
    Font* font(const std::string& family, int style, double size);
    // The directives matching the path, highest key first, later rules first
    // among equal keys.
    const MatchList& matchingDirectives(const Directive::Path& path, MatchList& own);

    MvLib::FS::PathList searchPaths;
    std::set<std::u16string> loadedFiles;
    std::vector<MvLib::SharedRef<Font>> fonts;
    std::unordered_map<std::string, MvLib::SharedRef<Bitmap>> bitmaps;
    std::unordered_map<uint32_t, MvLib::SharedRef<ColorBrush>> colorBrushes;
    std::vector<std::unique_ptr<Directive>> directives;
    std::unordered_map<Directive::Path, MatchList, PathHash> matchCache;
    bool cacheEnabled = true;
};

}  // namespace MvUi
