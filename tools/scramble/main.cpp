// scramble: turns plain texts into the scrambled texts that the program unscrambles
// (account files, transfer codes, the enciphered archive password), with the same three
// constants: from an installation's install.ini or from options.
//
// The plain text is read from standard input, never from the command line, so that it
// does not show in process listings. By default every input line (without its line end)
// gives one output line; with --whole all of the input is one text.

#include "tovo/core/InstallSettings.h"
#include "tovo/core/UnscrambleText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <optional>

namespace {

std::optional<quint16> parseConstant(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    const uint value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                           ? t.mid(2).toUInt(&ok, 16)
                           : t.toUInt(&ok, 10);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return static_cast<quint16>(value);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "scramble: %s\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Scrambles the plain texts read from standard input."));
    parser.addHelpOption();
    const QCommandLineOption ini(QStringLiteral("ini"),
                                 QStringLiteral("Take the constants from this install.ini."),
                                 QStringLiteral("path"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Scramble seed."),
                                  QStringLiteral("n"));
    const QCommandLineOption multiplier(
        QStringLiteral("multiplier"), QStringLiteral("Scramble multiplier."), QStringLiteral("n"));
    const QCommandLineOption addend(QStringLiteral("addend"), QStringLiteral("Scramble addend."),
                                    QStringLiteral("n"));
    const QCommandLineOption whole(QStringLiteral("whole"),
                                   QStringLiteral("Scramble all of the input as one text."));
    parser.addOptions({ini, seed, multiplier, addend, whole});
    parser.process(app);

    tovo::ScrambleKey key;
    if (parser.isSet(ini)) {
        if (parser.isSet(seed) || parser.isSet(multiplier) || parser.isSet(addend))
            return fail(QStringLiteral("give either --ini or the three constants, not both"));
        const auto settings = tovo::InstallSettings::load(parser.value(ini));
        const auto fromIni = settings.scrambleKey();
        if (!fromIni)
            return fail(QString::fromStdString(fromIni.status().message()));
        key = *fromIni;
    } else {
        if (!parser.isSet(seed) || !parser.isSet(multiplier) || !parser.isSet(addend))
            return fail(QStringLiteral("give --ini or all of --seed, --multiplier, --addend"));
        const auto s = parseConstant(parser.value(seed));
        const auto m = parseConstant(parser.value(multiplier));
        const auto a = parseConstant(parser.value(addend));
        if (!s || !m || !a)
            return fail(QStringLiteral("a constant is not a number from 0 to 65535"));
        key = tovo::ScrambleKey{*s, *m, *a};
    }

    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot use standard input and output"));
    if (parser.isSet(whole)) {
        out.write(tovo::scrambleBytes(in.readAll(), key).toLatin1() + '\n');
        return 0;
    }
    // Read to the end first: atEnd() of a pipe is not reliable before that.
    QList<QByteArray> lines = in.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        out.write(tovo::scrambleBytes(line, key).toLatin1() + '\n');
    }
    return 0;
}
