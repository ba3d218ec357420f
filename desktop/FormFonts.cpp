#include "desktop/FormFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

namespace desktop {

namespace {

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

} // namespace desktop
