#include "desktop/FormFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

namespace desktop {

namespace {

const QString kMsSansSerif = QStringLiteral("MS Sans Serif");

// Whether the system can draw text in `family`. MS Sans Serif is a bitmap font where Windows
// has it (its own, Wine's), and Qt draws no text with a bitmap-only face there: the forms
// would fall back to a serif face. Elsewhere the bitmap clone draws as designed.
bool drawable(const QString& family)
{
    if (!QFontDatabase::hasFamily(family))
        return false;
#ifdef Q_OS_WIN
    return QFontDatabase::isSmoothlyScalable(family);
#else
    return true;
#endif
}

struct FileStandIn
{
    const char* family;
    const char* files[2];
};

// Wine's clones carry the family names and metrics of the fonts the forms were drawn for.
constexpr FileStandIn kFileStandIns[] = {
    {"MS Sans Serif", {"ms_sans_serif.ttf", nullptr}},
    {"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}},
};

bool registerFrom(const QString& folder, const FileStandIn& standIn)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(QString::fromLatin1(standIn.files[0])))) {
        return false;
    }
    bool registered = false;
    for (const char* file : standIn.files) {
        if (file == nullptr) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(dir.filePath(QString::fromLatin1(file)));
        registered = registered || (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(
                                                   QString::fromLatin1(standIn.family)));
    }
    return registered;
}

} // namespace

QStringList standInFontFolders(const QString& programFolder)
{
    QStringList folders{QDir(programFolder).filePath(QStringLiteral("fonts"))};
#ifndef Q_OS_WIN
    folders.append(QStringLiteral("/usr/share/wine/fonts"));
#endif
    return folders;
}

QStringList useStandInFonts(const QStringList& folders)
{
    QStringList replaced;
    for (const FileStandIn& standIn : kFileStandIns) {
        const QString family = QString::fromLatin1(standIn.family);
        if (QFontDatabase::hasFamily(family)) {
            continue;
        }
        for (const QString& folder : folders) {
            if (registerFrom(folder, standIn)) {
                replaced.append(family);
                break;
            }
        }
    }
    // An MS Sans Serif that cannot be drawn is drawn with its outline successor Microsoft
    // Sans Serif, of the same metrics, or else with the Tahoma shipped beside the program.
    if (!drawable(kMsSansSerif)) {
        for (const char* outline : {"Microsoft Sans Serif", "Tahoma"}) {
            const QString family = QString::fromLatin1(outline);
            if (QFontDatabase::hasFamily(family) && QFontDatabase::isSmoothlyScalable(family)) {
                QFont::insertSubstitution(kMsSansSerif, family);
                replaced.append(kMsSansSerif);
                break;
            }
        }
    }
    // Liberation Sans has Arial's widths; name it explicitly rather than rely on the
    // font configuration's aliases.
    const QString arial = QStringLiteral("Arial");
    const QString liberation = QStringLiteral("Liberation Sans");
    if (!QFontDatabase::hasFamily(arial) && QFontDatabase::hasFamily(liberation)) {
        QFont::insertSubstitution(arial, liberation);
        replaced.append(arial);
    }
    return replaced;
}

QFont drawableFont(const QFont& designed)
{
    QFont font = designed;
    // A family that the system has is asked for by its name, and Qt takes it even where it
    // cannot draw it (a bitmap font on Windows): its substitute must be named instead, by the
    // name the font database gives it (the substitution table keeps names in lower case).
    if (drawable(font.family()))
        return font;
    const QStringList families = QFontDatabase::families();
    for (const QString& substitute : QFont::substitutes(font.family())) {
        for (const QString& family : families) {
            if (family.compare(substitute, Qt::CaseInsensitive) == 0 && drawable(family)) {
                font.setFamily(family);
                return font;
            }
        }
    }
    return font;
}

} // namespace desktop
