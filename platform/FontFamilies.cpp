/*
 * Asks fontconfig for the family names of scalable fonts and returns them as a sorted list without
 * repeats. The smart pointers release the fontconfig objects on every return path.
 */
#include "platform/FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include "platform/Text.h"

std::vector<std::wstring> ScalableFontFamilies()
{
    std::vector<std::wstring> out;
    if (!FcInit()) return out;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr), &FcObjectSetDestroy);
    if (!pattern || !objects) return out;
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(FcFontList(nullptr, pattern.get(), objects.get()),
                                                                 &FcFontSetDestroy);
    if (!fonts) return out;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        // The first family name is the font's own; the others are localised forms.
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
            out.push_back(Utf8ToWide(reinterpret_cast<const char*>(family)));
    }
    // Fonts with the same first name but different localised names can be listed separately.
    // Unique drops only neighbouring repeats, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
