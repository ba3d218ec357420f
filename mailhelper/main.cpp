// VrnMail: hands the message of one mail request file to the workstation's mail client.
// Usage: VrnMail <request file>. The exit code is always 0; a message that was not sent
// is told by VrnMail.err beside the program.

#include "desktop/ProgramLook.h"
#include "mailhelper/MailRequest.h"
#include "mailhelper/VrnMail1.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    desktop::prepareWindows(app, QApplication::applicationDirPath(), QStringLiteral("vrnmail"));
    vrnmail::useInstallationCodePages(
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("install.ini")));
    TForm4 Form4;
    Form4.FormCreate(QApplication::arguments());
    if (Form4.shouldShow()) {
        Form4.show();
        QApplication::exec();
    }
    return 0;
}
