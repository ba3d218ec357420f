/*
 * Builds archive names and paths by string work alone, without touching the disk; only the upload
 * name is checked and can fail, the other two functions return whatever results.
 */
#include "tovo/prepare/ArchiveName.h"

#include "platform/Paths.h"
#include "platform/PlainName.h"

namespace tovo {

namespace {

// Blanks and control characters: everything up to U+0020 counts as a blank at either end.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    // Stops at `begin`, so text of blanks only gives an empty string.
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString archiveName(const QString& dataSet)
{
    // Tested before trimming, so blanks at the ends stay in such a name.
    if (dataSet.contains(QLatin1String("._")))
        return dataSet + QLatin1String(".ZIP");
    const QString name = trimBlanks(dataSet);
    if (name.size() > 9)
        return name.left(8) + QLatin1String(".ZIP");
    // "ABCDEFG.1" has 9 characters and becomes "ABCDEFG1.ZIP"; "ABCDEFGH.1" has 10 and was already
    // cut to "ABCDEFGH.ZIP". The size check keeps the index from going negative.
    if (name.size() >= 2 && name.at(name.size() - 2) == u'.')
        return name.left(name.size() - 2) + name.right(1) + QLatin1String(".ZIP");
    return name;
}

QString archivePath(const QString& outputFolder, const QString& name)
{
    return QString::fromStdString(platform::addBackslash(outputFolder.toStdString())) + name;
}

platform::Result<QString> remoteArchiveName(const QString& taxNumber, const QString& id)
{
    const QString name = taxNumber + id + QLatin1String(".zip");
    if (name == QLatin1String(".zip") || !platform::isPlainName(name.toStdString()))
        return platform::Status::error(
            "Iz davčne številke stranke in polja ID v nastavitvah ni mogoče sestaviti imena "
            "datoteke na strežniku.");
    return name;
}

} // namespace tovo
