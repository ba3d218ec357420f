// Stands for the program file in the upgrade tests: it does the new program's part of an
// upgrade when started with "/afterupgrade", then notes how it was started in started.txt
// beside itself.

#include "tovo/update/ProgramUpgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(tovo::kAfterUpgradeArgument))
        tovo::finishUpgrade(folder);
    QFile log(folder + QStringLiteral("started.txt"));
    if (!log.open(QIODevice::Append))
        return 1;
    log.write(arguments.join(QLatin1Char(' ')).toUtf8() + '\n');
    return 0;
}
