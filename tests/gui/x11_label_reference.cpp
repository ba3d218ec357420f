// Shows one label the way the main window shows its version (Arial, 9 pixels, the window's
// own background) in a window of exactly the label's size, titled "tovo label reference",
// and prints that size. The start-up test under a real X server compares it, pixel for
// pixel, with the corner of the running program's window.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("tovo label reference"));
    QLabel label(&window);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    label.setFont(font);
    label.setAlignment(Qt::AlignRight | Qt::AlignTop);
    label.setText(QString::fromLocal8Bit(argv[1]));
    label.adjustSize();
    label.move(0, 0);
    window.setFixedSize(label.size());
    std::printf("%d %d\n", label.width(), label.height());
    std::fflush(stdout);
    window.show();
    return app.exec();
}
