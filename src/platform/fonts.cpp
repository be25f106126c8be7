/*
 * Lists the installed fixed-width font families through fontconfig and names the family that the
 * generic monospace alias resolves to. Every fontconfig object is held by a unique_ptr with a
 * matching deleter, so each early return frees what was already built.
 */
#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <strings.h>

namespace nolvi::platform {

namespace {

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};

// A font's first family name (further ones are the names of its styles or
// translations).
std::string family_of(FcPattern* font) {
    FcChar8* family = nullptr;
    // A font without a family string gives an empty name, which the listing then skips.
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family) return {};
    return reinterpret_cast<const char*>(family);
}

std::string generic_monospace() {
    std::unique_ptr<FcPattern, PatternFree> pattern(FcNameParse(reinterpret_cast<const FcChar8*>("monospace")));
    if (!pattern) return {};
    // Config substitution and then default substitution must run before FcFontMatch; without them
    // the bare alias would not resolve to the configured family.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(nullptr, pattern.get(), &result));
    return match ? family_of(match.get()) : std::string();
}

}  // namespace

MonospaceFonts monospace_fonts() {
    MonospaceFonts out;
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    // Only the family is requested, so each listed pattern carries just that property.
    std::unique_ptr<FcObjectSet, ObjectSetFree> wanted(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !wanted) return out;
    FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), wanted.get()));
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i)
            if (auto family = family_of(fonts->fonts[i]); !family.empty()) out.families.push_back(std::move(family));
    }
    auto less = [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
    // Sorting ignores case so that names order as a reader expects; std::unique then drops exact
    // repeats that sit side by side.
    std::sort(out.families.begin(), out.families.end(), less);
    out.families.erase(std::unique(out.families.begin(), out.families.end()), out.families.end());
    out.fallback = generic_monospace();
    return out;
}

}  // namespace nolvi::platform
