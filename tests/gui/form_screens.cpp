// Shows every form of both programs on a real display, as the programs start them (stand-in
// fonts, Slovenian texts, icons), saves a screenshot of each window with its frame to
// OUTDIR, and reports every caption that is cut or control that covers another. Then types
// "311225" into a freshly opened end-date prompt and prints the date it gives.
// Usage: form_screens OUTDIR [--fallback-font]. Exit code: 0 when every form reads whole and the
// date is 31.12.2025.

#include "support_form_fit.h"

#include "desktop/ProgramLook.h"
#include "history_samples.h"
#include "mailhelper/MailHelperWindow.h"
#include "tovo/app/FailureAdvice.h"
#include "tovo/app/Startup.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/TransferSettings.h"
#include "tovo/gui/DateEdit.h"
#include "tovo/gui/EndDateDialog.h"
#include "tovo/gui/HistoryDialog.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/gui/MessageBoxes.h"
#include "tovo/gui/ScheduleDialog.h"
#include "tovo/gui/SettingsDialog.h"
#include "tovo/schedule/CronScheduler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

int faultCount = 0;
QString outFolder;

void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Lets the events run until the window is on the screen, for 10 s at most.
bool waitUntilExposed(QWidget& window)
{
    QElapsedTimer waited;
    waited.start();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        if (waited.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void letEventsRun(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keys as the operator types them, one press and release each.
void typeInto(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// The window manager (X11) or Windows shows the program's icon only when the window
// carries one; on X11 it is the _NET_WM_ICON property, with Windows the window's big icon.
bool windowCarriesIcon(QWidget& window)
{
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HWND>(window.winId());
    return SendMessageW(handle, WM_GETICON, ICON_BIG, 0) != 0;
#else
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_WM_ICON")});
    xprop.waitForFinished();
    const QByteArray icon = xprop.readAllStandardOutput();
    say(QStringLiteral("main window icon property: %1 bytes").arg(icon.size()));
    return icon.size() >= 1000;
#endif
}

// The window as the operator sees it, with the frame and caption of the window manager.
// Qt's own boxes and dialogs lay themselves out; the fit check is for our forms.
void capture(QWidget& window, const QString& name, bool ourForm = true)
{
    window.raise();
    window.activateWindow();
    if (!waitUntilExposed(window)) {
        say(QStringLiteral("FAULT %1: the window did not appear").arg(name));
        ++faultCount;
        return;
    }
    letEventsRun(400); // the window manager draws its frame
    const QRect frame = window.frameGeometry();
    const QPixmap shot =
        window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    shot.save(QDir(outFolder).filePath(name + QStringLiteral(".png")));
    for (const QString& fault : ourForm ? formfit::faults(window) : QStringList()) {
        say(QStringLiteral("FAULT %1: %2").arg(name, fault));
        ++faultCount;
    }
    say(QStringLiteral("%1: %2 x %3, caption \"%4\"")
            .arg(name)
            .arg(window.width())
            .arg(window.height())
            .arg(window.windowTitle()));
}

class PrintedBoxes final : public tovo::MessageBoxes
{
public:
    void message(QWidget*, const QString& text) override
    {
        say(QStringLiteral("message: ") + text);
    }
    void error(QWidget*, const QString& text) override { say(QStringLiteral("error: ") + text); }
    void failure(QWidget*, const QString& text) override
    {
        say(QStringLiteral("failure: ") + text);
    }
    bool askYesNo(QWidget*, const QString&, const QString&) override { return false; }
};

// A modal box or dialog is captured from within its own loop, then closed.
void captureModal(const QString& name, const std::function<void()>& open)
{
    QTimer::singleShot(0, [name] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            say(QStringLiteral("FAULT %1: did not open").arg(name));
            ++faultCount;
            return;
        }
        capture(*modal, name, false);
        modal->close();
    });
    open();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [--fallback-font]\n", argv[0]);
        return 2;
    }
    outFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outFolder);
    desktop::prepareWindows(app, QCoreApplication::applicationDirPath(), QStringLiteral("tovo"));
    // A workstation with neither the design fonts nor their stand-ins: the wide DejaVu Sans
    // takes their place.
    if (argc > 2 && QByteArray(argv[2]) == "--fallback-font") {
        formfit::useFallbackFont();
    }

    QTemporaryDir installation;
    QDir().mkpath(installation.filePath(QStringLiteral("prog")));
    for (const char* name : {"FIRMA19.P", "FIRMA20.P", "DRUGA18.G"}) {
        QDir().mkpath(installation.filePath(QStringLiteral("root/") + QLatin1String(name)));
    }
    // The data sets have transferred before: the window shows the chosen one's last transfer.
    const std::vector<tovo::TransferRecord> runs = programtest::sampleHistory();
    for (const char* name : {"FIRMA19.P", "FIRMA20.P", "DRUGA18.G"}) {
        QFile history(installation.filePath(QStringLiteral("root/") + QLatin1String(name) +
                                            QStringLiteral("/ZGODOVINA.JSONL")));
        if (history.open(QIODevice::WriteOnly)) {
            for (auto run = runs.rbegin(); run != runs.rend(); ++run)
                history.write(run->toJsonLine());
        }
    }
    tovo::StartupInputs inputs;
    inputs.programFolder = installation.filePath(QStringLiteral("prog/"));
    const QString root = installation.filePath(QStringLiteral("root"));
    inputs.readEnvironment = [root](const char* name) {
        return QByteArray(name) == "VERANT" ? root : QString();
    };
    inputs.fileVersion = QStringLiteral("3.0.23.0");
    PrintedBoxes boxes;
    tovo::MainWindow mainWindow(inputs, &boxes);
    if (!mainWindow.start()) {
        say(QStringLiteral("FAULT main window: start-up failed"));
        return 1;
    }
    mainWindow.show();
    capture(mainWindow, QStringLiteral("main-window"));
    if (!windowCarriesIcon(mainWindow)) {
        say(QStringLiteral("FAULT main window: no icon"));
        ++faultCount;
    }

    // The look of a run sending its archive: the progress list over the data sets, the phase
    // line under it, the two bars and "Prekini" over "Začni". These lie over the idle
    // controls by design, so the fit check is for the idle window only.
    mainWindow.clearProgress();
    mainWindow.setProgressVisible(true);
    for (const char* line : {"Prepis podatkov v delovno mapo", "", "POPA.DBF", "RACN.DBF.....", "",
                             "Stiskanje podatkov", "", "RACN.DBF", "", "Kontrola zapisa...", "",
                             "Prepis podatkov na FTP strežnik...", "Prijava na strežnik...",
                             "Prijava na strežnik uspešna...", "Začetek prepisovanja..."})
        mainWindow.addProgressLine(QString::fromUtf8(line));
    mainWindow.setPhaseLine(QStringLiteral("Pošiljanje: 35,0 od 70,0 MB, 2,1 MB/s, še "
                                           "približno 17 s"));
    for (int bar : {1, 2}) {
        mainWindow.progressBar(bar)->setValue(50);
        mainWindow.progressBar(bar)->show();
    }
    auto* stop = mainWindow.findChild<QPushButton*>(QStringLiteral("stopButton"));
    stop->show();
    stop->raise();
    capture(mainWindow, QStringLiteral("main-window-running"), false);
    stop->hide();
    for (int bar : {1, 2})
        mainWindow.progressBar(bar)->hide();
    mainWindow.setPhaseLine(QString());
    mainWindow.setProgressVisible(false);
    mainWindow.clearProgress();

    tovo::TransferSettings all;
    all.outputFolder = QStringLiteral("C:\\KARVEN\\PRENOS");
    all.mailArchive = true;
    all.notifyAfterUpload = true;
    all.ftpUpload = true;
    all.copyFromStartDate = true;
    all.startDate = QDate(2025, 1, 1);
    all.transferCode = QStringLiteral("SERVIS1");
    all.email = QStringLiteral("servis@example.com");
    for (const auto& [name, settings] :
         {std::pair{QStringLiteral("settings-everything-shown"), all},
          std::pair{QStringLiteral("settings-nothing-chosen"), tovo::TransferSettings{}}}) {
        tovo::SettingsDialog dialog(settings, &mainWindow);
        dialog.setWindowTitle(QStringLiteral("Nastavitve za uporabnika FIRMA19.P"));
        dialog.show();
        capture(dialog, name);
    }
    {
        // A data set without TOVO.INI: the line at the top says so, and the start date is the
        // one the settings command gives a new data set.
        tovo::TransferSettings fresh;
        fresh.startDate = tovo::defaultStartDate();
        tovo::SettingsDialog dialog(fresh, &mainWindow);
        dialog.setWindowTitle(QStringLiteral("Nastavitve za uporabnika FIRMA20.P"));
        dialog.showNewDataSetNote();
        dialog.show();
        capture(dialog, QStringLiteral("settings-new-data-set"));
    }
    {
        // "Urnik" of a data set delivered by mail, on a computer whose scheduler skips a
        // missed run.
        const tovo::CommandRunner none = [](const QString&, const QStringList&, const QByteArray&) {
            return tovo::CommandOutcome{true, 0, {}, {}};
        };
        const std::unique_ptr<tovo::Scheduler> scheduler =
            tovo::cronScheduler({QStringLiteral("/opt/tovo/tovo"), root}, none);
        tovo::ScheduleDialog dialog(
            scheduler.get(), root + QLatin1Char('/'), QStringLiteral("FIRMA19.P"),
            [](const QString& text) { say(QStringLiteral("message: ") + text); }, &mainWindow);
        dialog.setMailDelivery(true);
        dialog.show();
        capture(dialog, QStringLiteral("schedule-dialog"));
    }

    // The end-date prompt as the run opens it, then after "311225" is typed at once.
    const QDate today = QDate::currentDate();
    QTimer::singleShot(0, [] {
        auto* prompt = qobject_cast<tovo::EndDateDialog*>(QApplication::activeModalWidget());
        if (prompt == nullptr) {
            return;
        }
        capture(*prompt, QStringLiteral("end-date-prompt"));
        typeInto(QApplication::focusWidget(), QStringLiteral("311225"));
        capture(*prompt, QStringLiteral("end-date-prompt-typed"));
        prompt->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    const std::optional<QDate> endDate = tovo::EndDateDialog::ask(&mainWindow, today);
    const QString typed =
        endDate ? endDate->toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("none");
    say(QStringLiteral("end date typed: ") + typed);

    captureModal(QStringLiteral("message-box"), [&] {
        tovo::MessageBoxes().message(&mainWindow,
                                     QStringLiteral("Prepis podatkov je uspešno končan."));
    });
    // The failure box of a run, for a line that failed and for a refused login.
    const tovo::MakerContact maker{QStringLiteral("Vrn d.o.o."), QStringLiteral("pomoc@vrn.si"),
                                   QStringLiteral("https://www.vrn.si/")};
    const platform::Status lineFault = platform::Status::network(
        "Strežnika FTP ni bilo mogoče doseči. Povezave s strežnikom ni bilo mogoče vzpostaviti.");
    const platform::Status refused = platform::Status::loginRefused(
        "Prijava na strežnik FTP ni uspela. Strežnik je zavrnil uporabniško ime ali geslo.");
    for (const auto& [name, cause] : {std::pair{QStringLiteral("failure-box-line"), lineFault},
                                      std::pair{QStringLiteral("failure-box-login"), refused}}) {
        const QString text = QString::fromStdString(cause.message());
        captureModal(name, [&] {
            tovo::MessageBoxes().failure(
                &mainWindow, tovo::failureText(text, cause, tovo::adviceFor(cause, maker)));
        });
    }
    captureModal(QStringLiteral("update-question"), [&] {
        tovo::MessageBoxes().askYesNo(nullptr, QStringLiteral("Nadgradnja programa"),
                                      QStringLiteral(" Obstaja novejša verzija programa. \r\nAli "
                                                     "naj nadgradim program?"));
    });
#ifdef Q_OS_WIN
    // The folder chooser is Windows' own dialog there, not a form of the program.
    std::printf("folder-dialog: the system's own\n");
#else
    captureModal(QStringLiteral("folder-dialog"), [&] {
        QFileDialog::getExistingDirectory(&mainWindow, QStringLiteral("Izhodna mapa"), root);
    });
#endif

    {
        tovo::HistoryDialog history(programtest::sampleHistoryLines(), QStringLiteral("FIRMA19.P"),
                                    &mainWindow);
        history.show();
        capture(history, QStringLiteral("history-dialog"));
        history.findChild<QPushButton*>(QStringLiteral("detailsButton"))->click();
        capture(history, QStringLiteral("history-dialog-details"));
    }

    MailHelperWindow mailHelper;
    mailHelper.findChild<QPlainTextEdit*>(QStringLiteral("logView"))
        ->setPlainText(
            QStringLiteral("servis@example.com\nPodatki od FIRMA19.P\nE-mail ni bil poslan."));
    mailHelper.show();
    capture(mailHelper, QStringLiteral("vrnmail-window"));

    say(QStringLiteral("faults: %1").arg(faultCount));
    return faultCount == 0 && typed == QStringLiteral("31.12.2025") ? 0 : 1;
}
