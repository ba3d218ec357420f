// The window's update of a program installed in a folder that cannot be written, driven as
// the program's start drives it but with the upgrade question answered Yes: for the Windows
// check under Wine (scripts/test-windows), where nobody is there to click. It runs the same
// UpdateCheck and UpgradeDialog as tovo.exe, so the package is downloaded into the data
// folder, checked and handed to the installer exactly as there.
//
// Usage: gui_msi_upgrade PROGRAM_FOLDER DATA_FOLDER [--own-version VERSION]
//                        [--installer PROGRAM] [--installer-option OPTION]...
//                        [--read-only yes]
// PROGRAM_FOLDER holds install.ini (UpdateInfoUrl, UpdatePublicKey, CaBundle); VERSION is
// the installed program's (default: this build's); the installer is msiexec unless named.
// "--read-only yes" takes the program folder as one that cannot be written without trying:
// under Wine the installer runs as the same user as the program, so a folder really closed
// to the program would be closed to the installer as well.
// Prints every message box text and the outcome on standard output. Exit code: 0 the package
// was handed to the installer (the program would end now); 1 the upgrade was abandoned (the
// message says why); 3 no update was offered; 4 the program folder can be written (its
// update is file by file, not this one's); 2 a command line it cannot use.

#include "desktop/ProcessSetup.h"
#include "tovo/app/Startup.h"
#include "tovo/gui/MessageBoxes.h"
#include "tovo/gui/UpdateCheck.h"
#include "tovo/gui/UpgradeDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QStringList>

#include <cstdio>

namespace {

// Answers Yes and prints what the operator would have read.
class PrintedBoxes final : public tovo::MessageBoxes
{
public:
    void message(QWidget*, const QString& text) override { print("message", text); }
    void error(QWidget*, const QString& text) override { print("error", text); }
    bool askYesNo(QWidget*, const QString& caption, const QString& text) override
    {
        print("question", caption + QStringLiteral(": ") + text);
        return true;
    }

private:
    static void print(const char* kind, QString text)
    {
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ');
        std::printf("%s: %s\n", kind, text.toUtf8().constData());
        std::fflush(stdout);
    }
};

int usage()
{
    std::fputs("usage: gui_msi_upgrade PROGRAM_FOLDER DATA_FOLDER [--own-version VERSION] "
               "[--installer PROGRAM] [--installer-option OPTION]... [--read-only yes]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    desktop::prepareProcess();
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2)
        return usage();
    QString ownVersion, installer;
    QStringList options;
    bool readOnly = false;
    for (qsizetype k = 2; k < arguments.size(); k += 2) {
        if (k + 1 >= arguments.size())
            return usage();
        const QString& name = arguments.at(k);
        const QString& value = arguments.at(k + 1);
        if (name == QLatin1String("--own-version"))
            ownVersion = value;
        else if (name == QLatin1String("--installer"))
            installer = value;
        else if (name == QLatin1String("--installer-option"))
            options.append(value);
        else if (name == QLatin1String("--read-only") && value == QLatin1String("yes"))
            readOnly = true;
        else
            return usage();
    }

    PrintedBoxes boxes;
    tovo::UpdateCheck check(tovo::addBackslash(arguments.at(0)));
    check.setPackageFolder(tovo::addBackslash(arguments.at(1)));
    if (!ownVersion.isEmpty())
        check.setOwnVersion(ownVersion);
    if (!installer.isEmpty() || !options.isEmpty())
        check.setInstaller(installer, options);
    if (readOnly)
        check.setInstalledReadOnly(true);
    bool quitAsked = false;
    check.setQuit([&quitAsked] { quitAsked = true; });
    if (!check.installedReadOnly()) {
        std::puts("outcome: the program folder can be written");
        return 4;
    }
    check.runStartupStep(boxes);
    tovo::UpgradeDialog* dialog = check.upgradeDialog();
    if (!dialog) {
        std::puts("outcome: no update offered");
        return 3;
    }
    QEventLoop loop;
    QObject::connect(dialog, &tovo::UpgradeDialog::ended, &loop, &QEventLoop::quit);
    if (dialog->state() == tovo::UpgradeDialog::State::Downloading ||
        dialog->state() == tovo::UpgradeDialog::State::WaitingToInstall)
        loop.exec();
    const bool handedOver = dialog->state() == tovo::UpgradeDialog::State::Restarted && quitAsked;
    std::printf("outcome: %s\n", handedOver ? "package handed to the installer" : "abandoned");
    return handedOver ? 0 : 1;
}
