// archive-bench WORKFOLDER OUTPUT: packs, tests and "delivers" the work files as a run
// does (ZipArchiveStep with a silent operator and a delivery that only records the
// archive it is handed), for tools/bench/archive-pack.sh. The archive password is taken
// from the environment variable TOVO_BENCH_PASSWORD so that no password is built in;
// TOVO_BENCH_ENCRYPTION gives the cipher as install.ini's ArchiveEncryption does
// (traditional when unset).
// archive-bench --test ARCHIVE ENTRIES: the test alone, of an archive made before, that
// should hold ENTRIES entries (the phase "test" only).
//
// Prints the run's messages, then one line per phase with its wall and CPU seconds (all
// threads of the process): "phase pack ..." from the start to the line "Kontrola
// zapisa...", "phase test ..." from there to the final message. Exit 0 only when the run
// ends with "Prepis podatkov je uspešno končan.".

#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ZipArchiveStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// CPU seconds of the whole process so far, user and system, every thread.
double processCpuSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

struct Instant
{
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = processCpuSeconds();
};

void printPhase(const char* name, const Instant& from, const Instant& to)
{
    std::printf("phase %s: %.2f s wall, %.2f s CPU\n", name,
                std::chrono::duration<double>(to.wall - from.wall).count(), to.cpu - from.cpu);
}

class SilentOperator final : public tovo::RunOperator
{
public:
    QStringList messages;
    int lines = 0;
    std::optional<Instant> testStarted; // at the line that starts the archive's test
    std::optional<Instant> ended;       // at the final message
    void showMessage(const QString& text) override
    {
        if (!ended)
            ended.emplace();
        messages << text;
    }
    void reportError(const QString& text) override { messages << text; }
    bool openSettings() override { return true; }
    std::optional<QDate> askEndDate(QDate) override { return std::nullopt; }
    void clearProgress() override {}
    void setProgressVisible(bool) override {}
    void addProgressLine(const QString& text) override
    {
        ++lines;
        if (text == QStringLiteral("Kontrola zapisa..."))
            testStarted.emplace();
    }
    void appendToLastProgressLine(const QString&) override {}
    void setBarVisible(int, bool) override {}
    void setBarMaximum(int, qint64) override {}
    void setBarPosition(int, qint64) override {}
    void processEvents() override { QCoreApplication::processEvents(); }
};

// Takes the archive as a mail client would and keeps its path: a run delivered this way
// succeeds when its archive is sound, so the benchmark measures a whole successful archive
// step without sending anything.
class RecordingDelivery final : public tovo::Delivery
{
public:
    QString handedOver;
    tovo::UploadOutcome upload(const QString&, const QString&, const QString&,
                               const QString&) override
    {
        return {};
    }
    tovo::NotificationOutcome notify(const QString&, const QString&) override { return {}; }
    tovo::HandOverOutcome handOver(const QString&, const QString& archivePath) override
    {
        handedOver = archivePath;
        return {true, tovo::DeliveryRoute::MailClient};
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const char* password = std::getenv("TOVO_BENCH_PASSWORD");
    const bool testOnly = args.size() == 4 && args[1] == QStringLiteral("--test");
    if ((args.size() != 3 && !testOnly) || !password || !*password) {
        std::fprintf(stderr,
                     "usage: TOVO_BENCH_PASSWORD=... archive-bench WORKFOLDER OUTPUT\n"
                     "       TOVO_BENCH_PASSWORD=... archive-bench --test ARCHIVE ENTRIES\n");
        return 2;
    }
    tovo::TransferSettings settings;
    settings.mailArchive = true; // handed to the recording delivery when the archive is sound
    tovo::TransferRun run;
    SilentOperator op;
    RecordingDelivery delivery;
    const QByteArray pw(password);
    const char* encryption = std::getenv("TOVO_BENCH_ENCRYPTION");
    const platform::Result<tovo::ArchiveCipher> cipher =
        tovo::InstallSettings::fromValues({{"ArchiveEncryption", encryption ? encryption : ""}},
                                          QStringLiteral("TOVO_BENCH_ENCRYPTION"))
            .archiveEncryption();
    if (!cipher) {
        std::fprintf(stderr, "archive-bench: %s\n", cipher.status().message().c_str());
        return 2;
    }
    tovo::ZipArchiveStep step(op, delivery, [pw]() -> platform::Result<QByteArray> { return pw; });
    step.setCipher(*cipher);
    const Instant started;
    tovo::ArchiveResult result;
    if (testOnly) {
        result.archiveName = QFileInfo(args[2]).fileName();
        result.cipher = *cipher;
        step.testAndDeliver(tovo::ArchiveJob{QString(), QFileInfo(args[2]).path(), "BENCH.P",
                                             &settings, &run, args[3].toInt()},
                            args[2], pw, result);
    } else {
        const int files = static_cast<int>(tovo::workFilesToPack(args[1]).size());
        const QString work = args[1].endsWith('/') ? args[1] : args[1] + '/';
        result =
            step.packAndDeliver(tovo::ArchiveJob{work, args[2], "BENCH.P", &settings, &run, files});
    }
    if (!result.error) {
        std::fprintf(stderr, "archive-bench: %s\n", result.error.message().c_str());
        return 1;
    }
    for (const QString& m : op.messages)
        std::printf("%s\n", m.toUtf8().constData());
    if (testOnly)
        std::printf("archive %s tested, %d worker threads\n", args[2].toUtf8().constData(),
                    tovo::archiveWorkerCount());
    else
        std::printf("archive %s, %d files packed, %d worker threads\n",
                    QDir(args[2]).filePath(result.archiveName).toUtf8().constData(), op.lines - 3,
                    tovo::archiveWorkerCount());
    if (op.testStarted && op.ended) {
        if (!testOnly)
            printPhase("pack", started, *op.testStarted);
        printPhase("test", *op.testStarted, *op.ended);
    }
    const bool succeeded =
        op.messages == QStringList{QStringLiteral("Prepis podatkov je uspešno končan.")} &&
        !delivery.handedOver.isEmpty();
    return succeeded ? 0 : 1;
}
