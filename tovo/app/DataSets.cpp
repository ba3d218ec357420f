#include "tovo/app/DataSets.h"

#include "platform/Paths.h"
#include "tovo/app/Startup.h"

#include <algorithm>

namespace tovo {

QString dataSetSortKey(const QString& name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 2) {
        return name; // no "." or fewer than two characters before it
    }
    const QChar tens = name.at(dot - 2);
    const QChar units = name.at(dot - 1);
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (!isDigit(tens) || !isDigit(units)) {
        return name;
    }
    const int yy = (tens.unicode() - '0') * 10 + (units.unicode() - '0');
    // yy + 150 written with three digits and every digit c replaced by 256 - c; the first
    // of the three is always "1" and is dropped. The window 1950..2049 follows from it.
    const QString digits = QString::number(yy + 150).rightJustified(3, QLatin1Char('0'));
    QString year;
    for (qsizetype k = 1; k < 3; ++k) {
        year.append(QChar(char16_t(256 - digits.at(k).unicode())));
    }
    return name.left(dot - 2) + year + name.mid(dot);
}

int compareSortKeys(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t ca = a.at(k).unicode();
        const char16_t cb = b.at(k).unicode();
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// Keys are computed afresh for every comparison, from the items as they stand then.
void quickSort(QStringList& list, qsizetype left, qsizetype right)
{
    qsizetype i = left;
    qsizetype j = right;
    const QString pivot = list.at((left + right) / 2);
    const QString pivotKey = dataSetSortKey(pivot);
    do {
        while (compareSortKeys(dataSetSortKey(list.at(i)), pivotKey) < 0) {
            ++i;
        }
        while (compareSortKeys(dataSetSortKey(list.at(j)), pivotKey) > 0) {
            --j;
        }
        if (i <= j) {
            list.swapItemsAt(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (left < j) {
        quickSort(list, left, j);
    }
    if (i < right) {
        quickSort(list, i, right);
    }
}

} // namespace

void sortDataSets(QStringList& names)
{
    if (!names.isEmpty()) {
        quickSort(names, 0, names.size() - 1);
    }
}

bool isDataSetExtension(const QString& upperExtension)
{
    // The "#" marks keep longer extensions such as ".PX" from matching.
    static const QString first = QStringLiteral("#.P#.G#.O#.Z#.R#.D#");
    static const QString second = QStringLiteral("#._P#._G#._O#._Z#._R#._D#");
    return !upperExtension.isEmpty() &&
           (first.contains(upperExtension) || second.contains(upperExtension));
}

QStringList listDataSets(const QString& root)
{
    QStringList list;
    // An empty root names no folder; listing the working folder instead would offer data
    // sets of whatever folder the program happened to be started in.
    if (!root.isEmpty()) {
        const std::string folder = platform::resolvePath(root.toStdString());
        for (const platform::FolderEntry& entry : platform::listFolder(folder)) {
            const QString name = QString::fromStdString(entry.name);
            if (!entry.isFolder || entry.isHidden || entry.isSystem ||
                name.startsWith(QLatin1Char('.'))) {
                continue;
            }
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            const QString extension = dot < 0 ? QString() : upperCase(name.mid(dot));
            // A name ending in "." matches both families; it is still one data set.
            if (isDataSetExtension(extension)) {
                list.append(upperCase(name));
            }
        }
    }
    sortDataSets(list);
    list.append(kCommonDataSet);
    return list;
}

} // namespace tovo
