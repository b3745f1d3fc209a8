/*
 * Turns a font family name into glyph outlines and metrics on a common scale, an em of 100 units.
 * FontFace::Find has Resolve pick a font file through fontconfig, opens it with FreeType and
 * remembers the face by name and by file. GlyphOf then converts each character on its first use,
 * with Decomposer copying FreeType's contours into a TextPath. Both entry points take the one font
 * mutex for their whole run; the helpers below them rely on it being held and must not take it
 * again.
 */
#include "platform/FontOutlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Text.h"

namespace {

constexpr float kEmSize = 100;

// Serialises every FreeType and fontconfig call and the glyph caches.
std::mutex& FontMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The FreeType library stays for the program's life, as the faces that use it do.
FT_Library Library()
{
    // The initialiser runs once, so a failed start is remembered too: the library stays null and
    // Find then yields null faces.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

// Family names compare as fontconfig compares them: ignoring blanks and ASCII case.
bool SameFamily(const char* a, const char* b)
{
    // Moves the caller's pointer past blanks and leaves it on the character returned, so trailing
    // blanks do not count: "DejaVu Sans " equals "dejavusans".
    const auto next = [](const char*& p) {
        while (*p == ' ') ++p;
        const char c = *p;
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (;;) {
        const char ca = next(a), cb = next(b);
        if (ca != cb) return false;
        if (ca == 0) return true;
        ++a, ++b;
    }
}

// One file can hold several faces, hence the index. The family is the matched font's first name,
// which may differ from the one asked for.
struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
};

// fontconfig's best regular outline font for family (no family: its default). Unless anyFamily,
// it is taken only when it is the family itself or an alias that fontconfig's configuration
// binds strongly to it (its metric-compatible substitutes); the weakly bound rest is the generic
// fallback list, which the caller's own chain replaces.
std::optional<FontFile> Match(const std::string& family, bool anyFamily)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // Has to be read after FcConfigSubstitute, which adds the aliases with their bindings, and
    // before the pattern is destroyed; the strings are therefore copied. The requested name is
    // normally among them, as FcPatternAddString binds it strongly.
    std::vector<std::string> wanted;
    FcPatternIter it;
    if (FcPatternFindIter(pattern, &it, FC_FAMILY)) {
        const int count = FcPatternIterValueCount(pattern, &it);
        for (int i = 0; i < count; ++i) {
            FcValue value;
            FcValueBinding binding;
            if (FcPatternIterGetValue(pattern, &it, i, &value, &binding) == FcResultMatch && value.type == FcTypeString &&
                binding != FcValueBindingWeak)
                wanted.emplace_back(reinterpret_cast<const char*>(value.u.s));
        }
    }

    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<FontFile> found;
    FcBool outline = FcFalse;
    FcChar8* file = nullptr;
    // FcFontMatch returns the nearest font rather than one meeting every request, so the outline
    // property is checked again on the result.
    if (FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch && outline &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcChar8* name = nullptr;
        bool accepted = anyFamily;
        for (int i = 0; !accepted && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            for (const std::string& w : wanted) {
                if (SameFamily(reinterpret_cast<const char*>(name), w.c_str())) accepted = true;
            }
        }
        if (accepted) {
            found.emplace();
            found->path = reinterpret_cast<const char*>(file);
            int index = 0;
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found->index = index;
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) found->family = reinterpret_cast<const char*>(name);
        }
    }
    FcPatternDestroy(match);
    return found;
}

// The family itself, then a sans family metric-compatible with Arial (the closest installed
// match for the Windows sans families documents name), then any sans, then any outline font.
std::optional<FontFile> Resolve(const std::string& family)
{
    if (!family.empty()) {
        if (auto f = Match(family, false)) return f;
    }
    for (const char* metricSans : {"Arial", "Liberation Sans", "Arimo"}) {
        if (auto f = Match(metricSans, false)) return f;
    }
    // From here on the nearest outline font is accepted whatever its name.
    if (auto f = Match("sans-serif", true)) return f;
    return Match("", true);
}

// The state FreeType's callbacks share through their user pointer. It keeps the current point
// because a quadratic segment arrives without its start, and the open flag because FreeType
// reports the start of a contour but not its end.
struct Decomposer {
    TextPath* path = nullptr;
    float scale = 0;
    PathPointF current;
    bool open = false;

    PathPointF Point(const FT_Vector* v) const
    {
        // Font coordinates grow upwards and the path's downwards, so y changes sign: at 2048 units
        // per em, y = 1024 becomes -50.
        return {static_cast<float>(v->x) * scale, -static_cast<float>(v->y) * scale};
    }

    static Decomposer& Of(void* user) { return *static_cast<Decomposer*>(user); }

    static int MoveTo(const FT_Vector* to, void* user)
    {
        Decomposer& d = Of(user);
        if (d.open) d.path->CloseFigure();
        d.current = d.Point(to);
        d.path->StartFigure(d.current);
        d.open = true;
        // Zero lets the decomposition go on; any other value would abort it.
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user)
    {
        Decomposer& d = Of(user);
        d.current = d.Point(to);
        d.path->LineTo(d.current);
        return 0;
    }
    // A quadratic segment is exactly the cubic with controls two thirds of the way to its control.
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        Decomposer& d = Of(user);
        const PathPointF c = d.Point(control), end = d.Point(to), p0 = d.current;
        constexpr float k = 2.0f / 3.0f;
        // In one coordinate, a start of 0, control of 30 and end of 60 give the cubic controls 20
        // and 40.
        d.path->CubicTo({p0.x + k * (c.x - p0.x), p0.y + k * (c.y - p0.y)}, {end.x + k * (c.x - end.x), end.y + k * (c.y - end.y)},
                        end);
        d.current = end;
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        Decomposer& d = Of(user);
        d.current = d.Point(to);
        d.path->CubicTo(d.Point(c1), d.Point(c2), d.current);
        return 0;
    }
};

}  // namespace

struct FontFace::Impl {
    FT_Face face = nullptr;
    float scale = 0;  // em-100 units per font unit
    mutable std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs;  // guarded by FontMutex

    ~Impl()
    {
        if (face) FT_Done_Face(face);
    }

    // Does not fail: a glyph that cannot be loaded comes back empty, and GlyphOf caches it like
    // any other. A character the font lacks has index 0, the font's own missing-glyph shape.
    // FT_LOAD_NO_SCALE keeps the values in font units, so no size has to be set on the face first.
    std::unique_ptr<Glyph> Load(char32_t c) const
    {
        auto glyph = std::make_unique<Glyph>();
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0)
            return glyph;
        glyph->advance = static_cast<float>(face->glyph->metrics.horiAdvance) * scale;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
        static const FT_Outline_Funcs funcs = {&Decomposer::MoveTo, &Decomposer::LineTo, &Decomposer::ConicTo,
                                               &Decomposer::CubicTo, 0, 0};
        Decomposer d;
        d.path = &glyph->outline;
        d.scale = scale;
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) {
            // Drops a half-drawn outline but keeps the advance, so the text after it stays in
            // place.
            glyph->outline = TextPath{};
            return glyph;
        }
        // No further MoveTo follows the last contour, so it is closed here.
        if (d.open) glyph->outline.CloseFigure();
        return glyph;
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FontFace::~FontFace() = default;

std::shared_ptr<const FontFace> FontFace::Find(std::wstring_view family)
{
    struct Registry {
        std::map<std::wstring, std::shared_ptr<const FontFace>, std::less<>> byName;
        std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> byFile;
    };
    const std::lock_guard lock(FontMutex());
    // Faces live for the program's life: layouts keep pointers to their glyphs.
    static Registry* registry = new Registry;
    if (auto it = registry->byName.find(family); it != registry->byName.end()) return it->second;

    std::shared_ptr<const FontFace> face;
    const std::optional<FontFile> file = Resolve(WideToUtf8(family));
    if (file && Library()) {
        const auto key = std::make_pair(file->path, file->index);
        // Several names can resolve to the same file; they then share one face and its glyph
        // cache.
        if (auto it = registry->byFile.find(key); it != registry->byFile.end()) {
            face = it->second;
        } else {
            auto impl = std::make_unique<Impl>();
            if (FT_New_Face(Library(), file->path.c_str(), file->index, &impl->face) != 0) impl->face = nullptr;
            if (impl->face && FT_IS_SCALABLE(impl->face) && impl->face->units_per_EM > 0) {
                FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
                // With 2048 units per em, an ascender of 1854 becomes about 90.5.
                impl->scale = kEmSize / static_cast<float>(impl->face->units_per_EM);
                // Taken before impl is moved from; the handle stays valid because the new FontFace
                // owns the Impl that closes it.
                const FT_Face f = impl->face;
                const float scale = impl->scale;
                auto made = std::shared_ptr<FontFace>(new FontFace(std::move(impl)));
                made->m_family = Utf8ToWide(file->family);
                made->m_ascent = static_cast<float>(f->ascender) * scale;
                // FreeType gives the descender as negative below the baseline; the stored descent
                // is positive.
                made->m_descent = -static_cast<float>(f->descender) * scale;
                made->m_lineSpacing = static_cast<float>(f->height) * scale;
                if (made->m_lineSpacing <= 0) made->m_lineSpacing = made->m_ascent + made->m_descent;
                // A face without usable metrics still gets lines that do not overlap.
                if (made->m_lineSpacing <= 0) made->m_lineSpacing = kEmSize;
                face = made;
                registry->byFile.emplace(key, face);
            }
        }
    }
    // A null face is stored as well, so a name that failed is not resolved again, even if a font
    // for it is installed while the program runs.
    registry->byName.emplace(std::wstring(family), face);
    return face;
}

const Glyph& FontFace::GlyphOf(char32_t c) const
{
    const std::lock_guard lock(FontMutex());
    auto it = m_impl->glyphs.find(c);
    // Load must run under the lock, since each FT_Load_Glyph overwrites the face's single glyph
    // slot.
    if (it == m_impl->glyphs.end()) it = m_impl->glyphs.emplace(c, m_impl->Load(c)).first;
    // The reference outlives the lock: the map holds glyphs by pointer, so growing it does not
    // move them, and no entry is removed or replaced.
    return *it->second;
}
