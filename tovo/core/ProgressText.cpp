#include "tovo/core/ProgressText.h"

#include <algorithm>
#include <cmath>

namespace tovo {

namespace {

constexpr double kBytesPerMegabyte = 1000000.0;
// From here on a tenth of a megabyte says nothing the clerk needs.
constexpr double kWholeMegabytesFrom = 100.0;

QString decimalComma(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(u'.', u',');
}

QString ofLine(const QString& phase, qint64 done, qint64 total)
{
    return QStringLiteral("%1: %2 od %3 MB").arg(phase, megabytesText(done), megabytesText(total));
}

} // namespace

QString megabytesText(qint64 bytes)
{
    const double megabytes = static_cast<double>(std::max<qint64>(bytes, 0)) / kBytesPerMegabyte;
    return decimalComma(megabytes, megabytes >= kWholeMegabytesFrom ? 0 : 1);
}

QString copyingLine(const QString& table, int index, int count)
{
    return QStringLiteral("Kopiranje: %1 (%2 od %3)").arg(table).arg(index).arg(count);
}

QString packingLine(qint64 doneBytes, qint64 totalBytes)
{
    return ofLine(QStringLiteral("Stiskanje"), doneBytes, totalBytes);
}

QString checkingLine(qint64 doneBytes, qint64 totalBytes)
{
    return ofLine(QStringLiteral("Kontrola zapisa"), doneBytes, totalBytes);
}

QString sendingLine(qint64 sentBytes, qint64 totalBytes, double bytesPerSecond)
{
    QString line = ofLine(QStringLiteral("Pošiljanje"), sentBytes, totalBytes);
    if (bytesPerSecond <= 0)
        return line;
    line += QStringLiteral(", %1 MB/s").arg(decimalComma(bytesPerSecond / kBytesPerMegabyte, 1));
    const qint64 left = std::max<qint64>(totalBytes - sentBytes, 0);
    const auto seconds =
        static_cast<long long>(std::llround(static_cast<double>(left) / bytesPerSecond));
    return line + QStringLiteral(", še približno %1 s").arg(seconds);
}

QString retryLine(int secondsLeft)
{
    return QStringLiteral("Ponovni poskus čez %1 s").arg(secondsLeft);
}

QString cancelledText()
{
    return QStringLiteral("Prenos podatkov je prekinjen.");
}

QString stopTooLateText()
{
    return QStringLiteral("Prenosa ni bilo več mogoče prekiniti: arhiv je bil že dostavljen.");
}

} // namespace tovo
