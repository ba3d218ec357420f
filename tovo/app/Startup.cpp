/*
 * Gathers the folders, the settings, the remembered choice and the installation roots into one
 * Startup value, from inputs that a caller can replace. startUp settles the folders first, then
 * loads the installation settings, because these may supply VERANT, and reads the remembered
 * choice only from a usable data folder. Problems are kept as texts in the result and do not stop
 * the sequence. createRunFolders then works on the finished result, and the text helpers at the
 * end hold the shared rules for separators, case and empty items.
 */
#include "tovo/app/Startup.h"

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
    inputs.readOffice = &OfficeSettings::machine;
    const std::string userRoot = platform::userDataRoot();
    // An empty root must leave userDataFolder empty: with "tovo" appended it would become a
    // relative path. The root is joined without a separator, so it has to end with one already.
    if (!userRoot.empty())
        inputs.userDataFolder = QString::fromStdString(userRoot) + QStringLiteral("tovo") +
                                QLatin1Char(platform::kPathSeparator);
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

namespace {

// install.ini beside the program, and its code pages for every text the program reads or
// writes in them. The text of what is wrong, or an empty text.
QString loadInstallation(StartupContext& context, const StartupInputs& inputs)
{
    context.install = InstallSettings::load(context.programFolder + QStringLiteral("install.ini"));
    // The overlay goes on before the code pages are read here and before startUp asks for
    // officeVerant, so both come from the combined settings. An unset readOffice has to be
    // skipped, since calling an empty std::function throws.
    if (inputs.readOffice)
        context.install.overlayOffice(inputs.readOffice());
    const auto ansi = context.install.ansiCodePage();
    const auto oem = context.install.oemCodePage();
    // Returning here leaves both code pages unswitched even if just one is unusable. When both
    // are, only the ANSI message is reported.
    if (!ansi || !oem) {
        return QString::fromStdString((!ansi ? ansi.status() : oem.status()).message());
    }
    if (const platform::Status set = platform::CodePage::setSystemCodePages(*ansi, *oem); !set)
        return QString::fromStdString(set.message());
    return {};
}

// Another user must not read the clerk's work copies nor plant links where the program
// writes: the user's own data folder is his alone, or it is not used.
QString userDataFolderProblem(const StartupContext& context)
{
    // Plain text comparison is enough, because both folders have been through addBackslash. The
    // program folder is thereby never handed to makePrivateFolder.
    if (context.dataFolder == context.programFolder)
        return {};
    if (context.dataFolder.isEmpty())
        return QStringLiteral("Mape za podatke uporabnika ni mogoče določiti. Prenos ni možen.");
    const platform::Status made = platform::makePrivateFolder(context.dataFolder.toStdString());
    return made ? QString() : QString::fromStdString(made.message());
}

} // namespace

Startup startUp(const StartupInputs& inputs)
{
    Startup startup;
    StartupContext& context = startup.context;
    context.programFolder = addBackslash(inputs.programFolder);
    context.dataFolder = dataFolderFor(inputs);
    // "TEMP" is appended directly, so this relies on dataFolder already ending with a separator.
    context.workFolder =
        context.dataFolder + QStringLiteral("TEMP") + QLatin1Char(platform::kPathSeparator);
    context.helperPath = mailHelperPath(context.programFolder);
    context.useMailHelper = mailHelperWanted(inputs.readEnvironment("VRN_EXTMAIL"));
    context.versionLabel = versionLabelFor(inputs.fileVersion);
    startup.installProblem = loadInstallation(context, inputs);
    startup.dataFolderProblem = userDataFolderProblem(context);
    if (startup.dataFolderProblem.isEmpty()) {
        if (const platform::Result<RememberedChoice> remembered =
                ProgramSettings(context.dataFolder).read())
            startup.remembered = *remembered;
        else
            startup.settingsProblem = QString::fromStdString(remembered.status().message());
    }

    startup.verantAsSet = inputs.readEnvironment("VERANT");
    // The office may name the roots for a computer whose environment names none.
    if (startup.verantAsSet.isEmpty())
        startup.verantAsSet = context.install.officeVerant();
    // The upper-cased copy serves the roots, while verantAsSet keeps its spelling for the output
    // folder. On Windows "c:\ver;d:\b" gives the first root "C:\VER\" and the output folder
    // "c:\ver\PRENOS".
    const QString verant = upperCase(startup.verantAsSet);
    startup.firstRoot = addBackslash(splitList(verant, QLatin1Char(';')).value(0));
    context.roots = rootsOf(verant);
    startup.defaultOutputFolder =
        addBackslash(splitList(startup.verantAsSet, QLatin1Char(';')).value(0)) +
        QStringLiteral("PRENOS");
    return startup;
}

QString dataFolderFor(const StartupInputs& inputs)
{
    const QString programFolder = addBackslash(inputs.programFolder);
    if (platform::canCreateFilesIn(programFolder.toStdString()))
        return programFolder;
    return addBackslash(inputs.userDataFolder);
}

void createRunFolders(const Startup& startup)
{
    // The work folder lies inside the data folder, so a problem there rules it out, but the output
    // folder is still attempted.
    if (startup.dataFolderProblem.isEmpty())
        (void)platform::createFolders(startup.context.workFolder.toStdString());
    // Without VERANT there is no first root to hold the output folder.
    if (!startup.verantMissing())
        (void)platform::createFolders(startup.defaultOutputFolder.toStdString());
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
    // QString::split would turn an empty text into one empty item, so this case is handled apart.
    // Otherwise "A;;B;" gives four items: "A", "", "B" and "".
    if (text.isEmpty()) {
        return {};
    }
    return text.split(separator, Qt::KeepEmptyParts);
}

QString versionLabelFor(const QString& fileVersion)
{
    const QStringList parts = splitList(fileVersion, QLatin1Char('.'));
    // The bounds check is needed because at() must not be given an index past the end. "3.0"
    // therefore gives "V3.0." with its last part empty.
    const auto part = [&parts](int n) { return n < parts.size() ? parts.at(n) : QString(); };
    return QStringLiteral("V") + part(0) + QLatin1Char('.') + part(1) + QLatin1Char('.') + part(2);
}

bool mailHelperWanted(const QString& vrnExtmail)
{
    QString upper = vrnExtmail;
    for (QChar& c : upper) {
        // Only ASCII letters are shifted, independent of locale: "d" (0x64) becomes "D" (0x44).
        // Nothing is trimmed, so "d " does not match.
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
        // The limit counts empty items too, so each of them uses up one of the places.
        if (roots.size() >= kMaxRoots) {
            break;
        }
        roots.append(heldRoot(item));
    }
    return roots;
}

} // namespace tovo
