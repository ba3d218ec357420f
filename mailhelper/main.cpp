// VrnMail: hands the message of one mail request file to the workstation's mail client.
// Usage: VrnMail <request file>. The exit code is always 0; a message that was not sent
// is told by VrnMail.err beside the program.

#include "desktop/PlainMessageBox.h"
#include "desktop/ProcessSetup.h"
#include "desktop/ProgramLook.h"
#include "mailhelper/MailHelperRun.h"
#include "mailhelper/MailHelperWindow.h"
#include "mailhelper/MailRequest.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    desktop::prepareProcess();
    QApplication app(argc, argv);
    desktop::prepareWindows(app, QApplication::applicationDirPath(), QStringLiteral("vrnmail"));
    vrnmail::useInstallationCodePages(
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("install.ini")));

    // The window exists, hidden, while the run works: it owns the run's message box and the
    // mail client's dialogs.
    MailHelperWindow window;
    vrnmail::MailHelperRun run([&window](const QString& text) {
        desktop::showPlainMessage(&window, QCoreApplication::applicationName(), text);
    });
    run.setParentWindow([&window] { return window.nativeParent(); });
    run.run(QApplication::arguments());
    if (run.hasLog()) {
        window.showLog(run.log());
    }
    if (run.windowMustOpen()) {
        window.show();
        QApplication::exec();
    }
    return 0;
}
