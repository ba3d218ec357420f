// history-bench TOVO [RUNS] [ROUNDS]: the transfer history of a data set with RUNS records
// (default 10 000, each with the fifteen tables of a run): `TOVO --history --json` as a
// whole process, reading the history, and opening the window's history dialog on it
// (offscreen), each ROUNDS times (default 5); prints the best and the median of each.

#include "tovo/gui/HistoryDialog.h"
#include "tovo/history/TransferHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Builds the k-th record from k alone, so each start of the benchmark writes the same history and
// its timings can be compared.
tovo::TransferRecord sampleRun(int k)
{
    static const char* const kTables[] = {"gotg.dbf", "gotp.dbf", "knzr.dbf", "mate.dbf",
                                          "orge.dbf", "pers.dbf", "popa.dbf", "prac.dbf",
                                          "prap.dbf", "ptnl.dbf", "ptxt.dbf", "racn.dbf",
                                          "racp.dbf", "stro.dbf", "vstr.dbf"};
    tovo::TransferRecord r;
    r.runId = QStringLiteral("00000000-0000-4000-8000-%1").arg(k, 12, 10, QLatin1Char('0'));
    // Four runs a day, two hours apart from 8:15, so start times rise with k. k = 10 gives day 10
    // / 4 = 2 and hour 8 + 2 * 2 = 12: 3 January 2000, 12:15.
    r.started = QDateTime(QDate(2000, 1, 1).addDays(k / 4), QTime(8 + k % 4 * 2, 15));
    r.ended = r.started.addSecs(180);
    r.computer = QStringLiteral("PISARNA-3");
    r.user = QStringLiteral("mojca");
    r.programVersion = QStringLiteral("3.0.23.0");
    r.root = QStringLiteral("C:\\KARVEN\\");
    r.dataSet = QStringLiteral("FIRMA24.P");
    r.copyMode = QLatin1String(tovo::record::kCopyDates);
    r.startDate = r.started.date().addMonths(-1);
    r.endDate = r.started.date();
    for (const char* table : kTables)
        r.tables.push_back({QString::fromLatin1(table), 1000 + k % 977 * 37});
    r.archiveName = QStringLiteral("FIRMA24P.ZIP");
    r.archiveSize = 40'000'000 + k;
    r.archiveSha256 = QString(64, QLatin1Char("0123456789abcdef"[k % 16]));
    r.route = QLatin1String(tovo::record::kRouteFtp);
    // Takes r.archiveSize, so the size must be set before this.
    r.confirmation = tovo::RecordedConfirmation{
        QStringLiteral("listing"), QStringLiteral("123456781.zip"), r.archiveSize, QString()};
    r.tries = 1;
    r.notification = QLatin1String(tovo::record::kNotificationSent);
    // One run in ten, where k ends in 3, counts as not delivered; exit code and failure text below
    // use the same test so that the record agrees with itself.
    r.outcome = QLatin1String(k % 10 == 3 ? tovo::record::kOutcomeNotDelivered
                                          : tovo::record::kOutcomeDelivered);
    r.exitCode = k % 10 == 3 ? 1 : 0;
    if (k % 10 == 3)
        r.failure = QStringLiteral("Prepis podatkov ni bil uspešen!");
    return r;
}

struct Figures
{
    double best = 0;
    double median = 0;
};

// Times each call of work on its own and sorts the times, in milliseconds. rounds must be at least
// 1, as the first and the middle element are read. With 5 rounds the median is the third time;
// with an even number it is the upper of the two middle ones.
Figures measure(int rounds, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void print(const char* what, Figures f)
{
    std::printf("%-44s best %8.1f ms   median %8.1f ms\n", what, f.best, f.median);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is constructed, which picks the platform plugin; with
    // offscreen the dialog needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TOVO [RUNS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString tovo = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

    QTemporaryDir installation;
    const QString root = installation.filePath(QStringLiteral("KARVEN/"));
    const QString dataSet = root + QStringLiteral("FIRMA24.P");
    QDir().mkpath(dataSet);
    QDir().mkpath(installation.filePath(QStringLiteral("prog")));
    const QString history = tovo::historyPath(dataSet);
    {
        // The inner block closes the file, so the records are flushed before its size is read and
        // before the child process opens it.
        QFile file(history);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (int k = 0; k < runs; ++k)
            file.write(sampleRun(k).toJsonLine());
    }
    std::printf("history: %d runs, %.1f MB\n", runs, double(QFileInfo(history).size()) / 1e6);

    qint64 jsonBytes = 0;
    // Starting the process, waiting without a time limit and collecting its output are all timed.
    // VERANT points the child to the temporary root; jsonBytes keeps the size from the last round.
    print("tovo --history --json (whole process)", measure(rounds, [&] {
              QProcess p;
              QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
              env.insert(QStringLiteral("VERANT"), root);
              p.setProcessEnvironment(env);
              p.start(tovo, {QStringLiteral("--history"), QStringLiteral("--json"),
                             QStringLiteral("--data-set"), QStringLiteral("FIRMA24.P")});
              p.waitForFinished(-1);
              jsonBytes = p.readAllStandardOutput().size();
              if (p.exitCode() != 0)
                  std::fprintf(stderr, "tovo --history failed: %s\n",
                               p.readAllStandardError().constData());
          }));
    std::printf("  (%.1f MB of JSON)\n", double(jsonBytes) / 1e6);
    print("tovo --help (start-up of the process alone)", measure(rounds, [&] {
              QProcess p;
              p.start(tovo, {QStringLiteral("--help")});
              p.waitForFinished(-1);
          }));
    print("read the history, every record parsed",
          measure(rounds, [&] { (void)tovo::readHistory(history); }));
    print("last successful transfer (window's line)",
          measure(rounds, [&] { (void)tovo::lastSuccessfulTransfer(history); }));
    print("open the history dialog (read, list, show)", measure(rounds, [&] {
              auto records = tovo::readHistoryLines(history);
              // Records are written oldest first; the reversal puts the newest at the top before
              // the list is moved into the dialog. Each round reads afresh because the move gives
              // the list away.
              std::reverse(records->begin(), records->end());
              tovo::HistoryDialog dialog(std::move(*records), QStringLiteral("FIRMA24.P"), nullptr);
              dialog.show();
              // Handles pending events so that showing the dialog, not only building it, falls
              // into the measured time.
              QApplication::processEvents();
          }));
    return 0;
}
