// "Pomoč" of the main window clicked as the clerk clicks it, for the Windows check under Wine
// (scripts/test-windows), where nobody is there to click: the same MainWindow as tovo.exe's,
// started from this program's folder (its install.ini, its manual) with the process's VERANT,
// and then its "Pomoč" button. The system's viewer of the help file is whatever the system
// has for it (the check puts a recorder in its place).
//
// Usage: gui_help
// Prints every message box text on standard output. Exit code: 0 the window asked the system
// to open its help and told the clerk nothing; 1 it showed a message instead; 3 the window
// did not start.

#include "desktop/ProcessSetup.h"
#include "tovo/app/Startup.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/gui/MessageBoxes.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

namespace {

// Answers No and prints what the clerk would have read.
class PrintedBoxes final : public tovo::MessageBoxes
{
public:
    void message(QWidget*, const QString& text) override { print("message", text); }
    void error(QWidget*, const QString& text) override { print("error", text); }
    bool askYesNo(QWidget*, const QString& caption, const QString& text) override
    {
        print("question", caption + QStringLiteral(": ") + text);
        return false;
    }
    int shown = 0;

private:
    void print(const char* kind, QString text)
    {
        ++shown;
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ');
        std::printf("%s: %s\n", kind, text.toUtf8().constData());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    desktop::prepareProcess();
    QApplication app(argc, argv);
    PrintedBoxes boxes;
    tovo::MainWindow window(tovo::StartupInputs::fromProcess(), &boxes);
    if (!window.start()) {
        std::puts("outcome: the window did not start");
        return 3;
    }
    window.show();
    QPushButton* help = window.findChild<QPushButton*>(QStringLiteral("helpButton"));
    if (!help) {
        std::puts("outcome: the window has no helpButton");
        return 3;
    }
    const int before = boxes.shown;
    help->click();
    const bool told = boxes.shown != before;
    std::printf("outcome: %s\n", told ? "a message" : "help asked for");
    return told ? 1 : 0;
}
