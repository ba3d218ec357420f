#include "tovo/history/SizeText.h"

#include <QLocale>

#include <iterator>

namespace tovo {

QString sizeText(qint64 bytes)
{
    if (bytes < 0)
        return QString(QChar(0x2013));
    const QLocale slovenian(QLocale::Slovenian, QLocale::Slovenia);
    if (bytes < 1000)
        return slovenian.toString(bytes) + QStringLiteral(" B");
    static const struct
    {
        double unit;
        const char* name;
    } kUnits[] = {{1e3, " kB"}, {1e6, " MB"}, {1e9, " GB"}};
    // The next unit once one decimal would round to 1000,0: 999 999 bytes read "1,0 MB", not
    // "1000,0 kB".
    size_t u = 0;
    while (u + 1 < std::size(kUnits) && bytes / kUnits[u].unit >= 999.95)
        ++u;
    return slovenian.toString(bytes / kUnits[u].unit, 'f', 1) + QLatin1String(kUnits[u].name);
}

} // namespace tovo
