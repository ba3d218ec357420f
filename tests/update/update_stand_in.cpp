// Stands for the program file in the upgrade tests: it does the new program's part of an
// upgrade when started with "/afterupgrade", then notes how it was started in started.txt
// beside itself.

#include "tovo/update/ProgramUpgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(tovo::kAfterUpgradeArgument))
        tovo::finishUpgrade(folder);
    // Written whole under a temporary name and then renamed, so that a test that sees the
    // file also sees all of it.
    const QString path = folder + QStringLiteral("started.txt");
    QByteArray text;
    if (QFile earlier(path); earlier.open(QIODevice::ReadOnly))
        text = earlier.readAll();
    text += arguments.join(QLatin1Char(' ')).toUtf8() + '\n';
    QSaveFile log(path);
    if (!log.open(QIODevice::WriteOnly) || log.write(text) != text.size() || !log.commit())
        return 1;
    return 0;
}
