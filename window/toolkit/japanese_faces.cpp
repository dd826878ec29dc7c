#include "window/toolkit/japanese_faces.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace toolkit {
namespace {

template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};
using Pattern = std::unique_ptr<FcPattern, Freed<FcPattern, FcPatternDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, Freed<FcFontSet, FcFontSetDestroy>>;

bool coversJapanese(FcPattern* face) {
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(face, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

// A face says nothing of its spacing where it is proportional; "dual" is the one-width face of
// CJK fonts (its Latin half as wide), "mono" and "charcell" fixed.
bool proportional(FcPattern* face) {
    int spacing = FC_PROPORTIONAL;
    return FcPatternGetInteger(face, FC_SPACING, 0, &spacing) != FcResultMatch || spacing == FC_PROPORTIONAL;
}

// The name Qt knows the face by in every locale: fontconfig's first, which Qt keeps as an alias
// where it shows another language's name.
QString familyOf(FcPattern* face) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(face, FC_FAMILY, 0, &name) != FcResultMatch) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

// Where the desktop leaves the choice to fontconfig, its font is Qt's generic name.
bool generic(const QString& family) {
    return family.isEmpty() || family.compare(QLatin1String("Sans Serif"), Qt::CaseInsensitive) == 0 ||
           family.compare(QLatin1String("sans-serif"), Qt::CaseInsensitive) == 0 ||
           family.compare(QLatin1String("Sans"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QStringList japaneseFacesFor(const QString& family) {
    if (!FcInit()) return {};
    Pattern asked(FcPatternCreate());
    const QByteArray name = family.toUtf8();
    FcPatternAddString(asked.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddString(asked.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, asked.get(), FcMatchPattern);
    FcDefaultSubstitute(asked.get());
    FcResult result = FcResultNoMatch;
    const FontSet ranked(FcFontSort(nullptr, asked.get(), FcFalse, nullptr, &result));
    QStringList proportionalFaces, anyFaces;
    for (int i = 0; ranked && i < ranked->nfont; ++i) {
        FcPattern* face = ranked->fonts[i];
        if (!coversJapanese(face)) continue;
        const QString faceFamily = familyOf(face);
        if (faceFamily.isEmpty()) continue;
        QStringList& list = proportional(face) ? proportionalFaces : anyFaces;
        if (!list.contains(faceFamily)) list << faceFamily;
    }
    return proportionalFaces.isEmpty() ? anyFaces : proportionalFaces;
}

QFont programFont(const QFont& desktops) {
    if (!generic(desktops.family())) return desktops;
    const QStringList faces = japaneseFacesFor(QStringLiteral("sans-serif"));
    if (faces.isEmpty()) return desktops;
    QFont font = desktops;
    font.setFamilies(faces);
    return font;
}

}  // namespace toolkit
