// ini-bench [ROUNDS]: a data set's TOVO.INI just within the bound of a settings file
// (platform::kMaxIniFileBytes, 1 MiB: comments and other sections before [Setup], its keys at
// the very end), read by the run's load (each file read once for all its keys), one key read
// alone, and a file just beyond the bound refused; each ROUNDS times (default 5), printing
// the best and the median in milliseconds.

#include "platform/IniFile.h"
#include "tovo/core/TransferSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "ini-bench: %s cannot be written\n", qPrintable(path));
        std::exit(1);
    }
}

void measure(const char* what, int rounds, const std::function<bool()>& step)
{
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        QElapsedTimer timer;
        timer.start();
        if (!step()) {
            std::fprintf(stderr, "ini-bench: %s gave a wrong answer\n", what);
            std::exit(1);
        }
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s best %9.2f ms  median %9.2f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString within = dir.filePath(QStringLiteral("TOVO.INI"));
    const QString beyond = dir.filePath(QStringLiteral("VELIKA.INI"));

    const QByteArray keys = "[Setup]\r\nDS=12345678\r\nEmail=racuni@example.si\r\nKopiraj1=0\r\n"
                            "Datumod=01.01.2024\r\nFTP=1\r\nservis=ABC\r\nRacn=1\r\n";
    const QByteArray filler = "; " + QByteArray(60, '-') + "\r\n[Drugo]\r\nKljuc=vrednost\r\n";
    QByteArray bytes;
    while (bytes.size() + filler.size() + keys.size() <= platform::kMaxIniFileBytes)
        bytes += filler;
    bytes += keys;
    write(within, bytes);
    write(beyond, QByteArray(platform::kMaxIniFileBytes + 1, '\n'));
    std::printf("TOVO.INI of %lld bytes, %lld lines\n", static_cast<long long>(bytes.size()),
                static_cast<long long>(bytes.count('\n')));

    measure("the run's load (every key, read once)", rounds, [&] {
        tovo::TransferSettings s;
        return tovo::loadForRun(s, within).ok() && s.ftpUpload && s.taxNumber == "12345678";
    });
    measure("one key (IniFile::readString)", rounds, [&] {
        return platform::IniFile(within.toStdString()).readString("Setup", "servis") == "ABC";
    });
    measure("a file beyond the bound, refused", rounds,
            [&] { return !platform::IniFile(beyond.toStdString()).read().ok(); });
    return 0;
}
