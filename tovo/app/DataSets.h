#pragma once
// The data sets of an installation root: the KARVEN client folders that lie directly in
// the root, ordered so that the years of one client stand together, newest first.

#include <QString>
#include <QStringList>

namespace tovo {

// The entry appended to every list: tables that lie directly in the installation root.
// Ten characters, the blanks belong to it.
inline const QString kCommonDataSet = QStringLiteral("SKUPNO    ");

// The sort key of a data-set name. Two digits just before the first "." are read as a year
// in 1950..2049 and replaced by two characters (codes 199..208) that grow smaller as the
// year grows; any other name is its own key.
QString dataSetSortKey(const QString& name);

// Ordinal comparison of two keys by their 16-bit code units (no locale); a prefix sorts
// first. Returns <0, 0 or >0.
int compareSortKeys(const QString& a, const QString& b);

// Sorts the names ascending by their keys, in place, with a recursive quicksort: its order
// of equal keys is the one the operators know from the list.
void sortDataSets(QStringList& names);

// True when `upperExtension` (".P", "._G", ...) names a data-set folder.
bool isDataSetExtension(const QString& upperExtension);

// The upper-cased names of the data-set folders of `root`, sorted, followed by the common
// entry. Files, hidden and system entries and names beginning with "." are skipped. A root
// that is empty, missing or unreadable gives the common entry alone.
QStringList listDataSets(const QString& root);

} // namespace tovo
