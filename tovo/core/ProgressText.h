#pragma once
// The phase line under the progress list: what the run is doing and how far it got, with
// the figures in one format (decimal comma, 1 MB = 1 000 000 bytes, a rate with one
// decimal, the time left in whole seconds).

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tovo {

// "72,8" for 72 800 000 bytes: megabytes (1 000 000 bytes) with one decimal and a decimal
// comma; whole numbers from 100 MB on ("310").
QString megabytesText(qint64 bytes);

// "Kopiranje: RACN.DBF (4 od 12)": table `index` (from 1) of `count`.
QString copyingLine(const QString& table, int index, int count);

// "Stiskanje: 310 od 980 MB".
QString packingLine(qint64 doneBytes, qint64 totalBytes);

// "Kontrola zapisa: 310 od 980 MB".
QString checkingLine(qint64 doneBytes, qint64 totalBytes);

// "Pošiljanje: 35 od 70 MB, 2,1 MB/s, še približno 17 s"; the rate and the time left only
// once a rate is known (`bytesPerSecond` > 0).
QString sendingLine(qint64 sentBytes, qint64 totalBytes, double bytesPerSecond);

// "Ponovni poskus čez 14 s".
QString retryLine(int secondsLeft);

// "Prenos podatkov je prekinjen.": the run stopped at the person's request.
QString cancelledText();

// "Prenosa ni bilo več mogoče prekiniti: arhiv je bil že dostavljen.": a stop asked for
// after the archive had reached its final name.
QString stopTooLateText();

} // namespace tovo
