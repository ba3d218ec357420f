#pragma once
// What a run left in a folder tree, for the tests that check it left nothing.

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

namespace testsupport {

// Files under `folder` whose name ends with one of `suffixes`, without regard to case.
inline QStringList filesEndingWith(const QString& folder, const QStringList& suffixes)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        for (const QString& suffix : suffixes)
            if (path.endsWith(suffix, Qt::CaseInsensitive))
                found << path;
    }
    return found;
}

} // namespace testsupport
