/*
 * Gathers what start-up needs from the process and install.ini, and turns raw texts such as
 * VERANT, VRN_EXTMAIL and the file version into the values kept in the start-up context. The text
 * helpers convert to UTF-8 for the platform functions and back.
 */
#include "tovo/shell/StartupContext.h"

#include "platform/CodePage.h"
#include "platform/Environment.h"
#include "platform/Paths.h"
#include "tovo_version.h"

namespace tovo {

StartupInputs StartupInputs::fromProcess()
{
    StartupInputs inputs;
    inputs.programFolder = QString::fromStdString(platform::programFolder());
    inputs.readEnvironment = [](const char* name) {
        return QString::fromStdString(platform::readEnvironment(name));
    };
    inputs.fileVersion = QStringLiteral(TOVO_FILE_VERSION);
    return inputs;
}

QString mailHelperPath(const QString& programFolder)
{
#ifdef Q_OS_WIN
    return programFolder + QStringLiteral("VrnMail.exe");
#else
    return programFolder + QStringLiteral("VrnMail");
#endif
}

QString loadInstallation(StartupContext& startup)
{
    // The folder must already be filled in and end with a separator, as the file name is appended
    // directly.
    startup.install = InstallSettings::load(startup.programFolder + QStringLiteral("install.ini"));
    const auto ansi = startup.install.ansiCodePage();
    const auto oem = startup.install.oemCodePage();
    // Both code pages must be usable before either is switched; if both are wrong, only the ANSI
    // one is reported.
    if (!ansi || !oem) {
        return QString::fromStdString((!ansi ? ansi.status() : oem.status()).message());
    }
    if (const platform::Status set = platform::CodePage::setSystemCodePages(*ansi, *oem); !set)
        return QString::fromStdString(set.message());
    return {};
}

QString addBackslash(const QString& path)
{
    return QString::fromStdString(platform::addBackslash(path.toStdString()));
}

QString upperCase(const QString& text)
{
    return QString::fromStdString(platform::upperForMatch(text.toStdString()));
}

QStringList splitList(const QString& text, QChar separator)
{
    // Splitting an empty text would give one empty item, not none; "a;;b" still gives three.
    if (text.isEmpty()) {
        return {};
    }
    return text.split(separator, Qt::KeepEmptyParts);
}

QString versionLabelFor(const QString& fileVersion)
{
    const QStringList parts = splitList(fileVersion, QLatin1Char('.'));
    // Guards against short versions: "3.0" gives "V3.0." with an empty third part.
    const auto part = [&parts](int n) { return n < parts.size() ? parts.at(n) : QString(); };
    return QStringLiteral("V") + part(0) + QLatin1Char('.') + part(1) + QLatin1Char('.') + part(2);
}

bool mailHelperWanted(const QString& vrnExtmail)
{
    QString upper = vrnExtmail;
    for (QChar& c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(char16_t(c.unicode() - 0x20));
        }
    }
    return upper == QLatin1String("D");
}

QStringList rootsOf(const QString& verant)
{
    QStringList roots;
    for (const QString& item : splitList(verant, QLatin1Char(';'))) {
        // Tested before appending, so the list stops at exactly kMaxRoots; empty items count
        // towards the limit.
        if (roots.size() >= kMaxRoots) {
            break;
        }
        roots.append(upperCase(addBackslash(item)));
    }
    return roots;
}

} // namespace tovo
