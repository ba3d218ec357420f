// archive-bench WORKFOLDER OUTPUT: packs, verifies and "delivers" the work files as a run
// does (ZipArchiveStep with a silent operator and a delivery that only records), for
// tools/bench/archive-pack.sh. The archive password is taken from the environment
// variable TOVO_BENCH_PASSWORD so that no password is built in.

#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ZipArchiveStep.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

class SilentOperator final : public tovo::RunOperator
{
public:
    QStringList messages;
    int lines = 0;
    void showMessage(const QString& text) override { messages << text; }
    void reportError(const QString& text) override { messages << text; }
    bool openSettings() override { return true; }
    std::optional<double> askEndDate(double) override { return std::nullopt; }
    void clearProgress() override {}
    void setProgressVisible(bool) override {}
    void addProgressLine(const QString&) override { ++lines; }
    void appendToLastProgressLine(const QString&) override {}
    void setBarVisible(int, bool) override {}
    void setBarMaximum(int, qint64) override {}
    void setBarPosition(int, qint64) override {}
    void processEvents() override { QCoreApplication::processEvents(); }
};

class NoDelivery final : public tovo::Delivery
{
public:
    platform::Result<bool> UploadArchive(const QString&, const QString&, const QString&) override
    {
        return false;
    }
    platform::Status sendmessage(const QString&) override { return {}; }
    bool sendmail(const QString&, const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const char* password = std::getenv("TOVO_BENCH_PASSWORD");
    if (args.size() != 3 || !password || !*password) {
        std::fprintf(stderr, "usage: TOVO_BENCH_PASSWORD=... archive-bench WORKFOLDER OUTPUT\n");
        return 2;
    }
    tovo::TransferSettings settings;
    settings.mailArchive =
        true; // delivered by the recording delivery: success when the archive is sound
    tovo::TransferRun run;
    run.tablesToPack = static_cast<int>(tovo::workFilesToPack(args[1]).size());
    SilentOperator op;
    NoDelivery delivery;
    const QByteArray pw(password);
    tovo::ZipArchiveStep step(op, delivery, [pw]() -> platform::Result<QByteArray> { return pw; });
    const QString work = args[1].endsWith('/') ? args[1] : args[1] + '/';
    const platform::Status status =
        step.packAndDeliver(tovo::ArchiveJob{work, args[2], "BENCH.P", &settings, &run});
    if (!status) {
        std::fprintf(stderr, "archive-bench: %s\n", status.message().c_str());
        return 1;
    }
    for (const QString& m : op.messages)
        std::printf("%s\n", m.toUtf8().constData());
    std::printf("archive %s, %d files packed, %d worker threads\n",
                QDir(args[2]).filePath(run.archiveName).toUtf8().constData(), op.lines - 3,
                tovo::archiveWorkerCount());
    return op.messages.contains(QStringLiteral("Prepis podatkov je uspešno končan.")) ? 0 : 1;
}
