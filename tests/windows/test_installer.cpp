// The installer package under Wine: the signatures of the programs and of the MSI (the cross
// build is signed with a throw-away certificate, build-win/test-signing), also through a key
// kept on a PKCS#11 token (SoftHSM); and an MSI made with the local servers' install.ini
// installed into Program Files, run (also from a read-only program folder and through
// tovo.com), upgraded, refused when older, updated through signed information, and removed.
// Wine cuts exit codes to 8 bits: msiexec's 1603 arrives as 67.

#include "read_only_folder.h"
#include "support_installation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using servertest::readFile;
using servertest::TestCertificates;
using servertest::writeFile;
using wintest::fileLines;
using wintest::linuxProgram;
using wintest::ProgramRun;
using wintest::runHere;
using wintest::windowsBuild;
using wintest::WindowsInstallation;
using wintest::windowsPackage;
using wintest::winPath;

const QString kVersion = QStringLiteral(TOVO_MSI_VERSION);

QString signingFile(const char* name)
{
    return windowsBuild() + QStringLiteral("/test-signing/") + QString::fromLatin1(name);
}

// The version one patch level away from the build's.
QString patchedVersion(int step)
{
    QStringList parts = kVersion.split(u'.');
    parts[2] = QString::number(parts[2].toInt() + step);
    return parts.join(u'.');
}

QString packageMsi()
{
    return windowsBuild() + QStringLiteral("/tovo-%1.msi").arg(kVersion);
}

ProgramRun verifySignature(const QString& file)
{
    return runHere(QStringLiteral("osslsigncode"),
                   {"verify", "-CAfile", signingFile("ca.pem"), "-in", file});
}

TEST(WindowsSignatures, ProgramsAndPackageAreSignedAndAChangedCopyFailsTheCheck)
{
    ASSERT_TRUE(QFile::exists(packageMsi()))
        << "the package target made no " << packageMsi().toStdString();
    for (const QString& signedFile :
         {windowsPackage() + QStringLiteral("/tovo.exe"),
          windowsPackage() + QStringLiteral("/VrnMail.exe"),
          windowsPackage() + QStringLiteral("/tovo.com"), packageMsi()}) {
        const ProgramRun verified = verifySignature(signedFile);
        EXPECT_TRUE(verified.succeeded()) << "the signature of " << signedFile.toStdString()
                                          << " does not verify: " << verified.describe();
    }
    // A file changed after signing no longer verifies: the check is not blind.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QByteArray bytes = readFile(packageMsi());
    ASSERT_FALSE(bytes.isEmpty());
    bytes[bytes.size() / 2] = 'x';
    const QString tampered = temp.filePath("tampered.msi");
    ASSERT_TRUE(writeFile(tampered, bytes));
    EXPECT_FALSE(verifySignature(tampered).succeeded()) << "a changed MSI still verifies";
}

// The products that Windows lists as installed under the name tovo, with their versions.
QStringList installedVersions(const wintest::WinePrefix& wine)
{
    const ProgramRun listed =
        wine.run(QStringLiteral("reg"),
                 {"query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s"});
    QStringList versions;
    QString name, version;
    for (const QString& line : listed.out.split(u'\n')) {
        if (line.startsWith(QLatin1String("HKEY"))) {
            name.clear();
            version.clear();
        }
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (line.contains(QLatin1String("DisplayName")) && !words.isEmpty())
            name = words.last();
        if (line.contains(QLatin1String("DisplayVersion")) && !words.isEmpty())
            version = words.last();
        if (name == QLatin1String("tovo") && !version.isEmpty()) {
            versions << version;
            name.clear();
        }
    }
    versions.sort();
    return versions;
}

class WindowsInstaller : public WindowsInstallation
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowsInstallation::SetUp());
        msiFolder = temp.filePath("msi");
        // The installed program asks the local account service's server for updates, signed
        // with a key made here.
        updateKey = temp.filePath("update-private.pem");
        ASSERT_TRUE(runHere(QStringLiteral("openssl"),
                            {"genpkey", "-algorithm", "ed25519", "-out", updateKey})
                        .succeeded());
        const QString publicDer = temp.filePath("update-public.der");
        ASSERT_TRUE(runHere(QStringLiteral("openssl"), {"pkey", "-in", updateKey, "-pubout",
                                                        "-outform", "DER", "-out", publicDer})
                        .succeeded());
        const QString publicKey = QString::fromLatin1(readFile(publicDer).right(32).toBase64());
        setInstall(
            QStringLiteral("UpdateInfoUrl"),
            QStringLiteral("https://127.0.0.1:%1/prenos/qvt/tovo.inf").arg(services.web->port()));
        setInstall(QStringLiteral("UpdatePublicKey"), publicKey);
        installerIni = temp.filePath("installer-install.ini");
        ASSERT_TRUE(QFile::copy(program + QStringLiteral("/install.ini"), installerIni));
        // MSI packages of the programs with these settings: the version of the build, one
        // above it, one below it, and the one the update information names.
        for (const QString& version :
             {kVersion, patchedVersion(1), patchedVersion(-1), patchedVersion(2)}) {
            const ProgramRun made = runHere(QStringLiteral("/usr/bin/python3"),
                                            {QStringLiteral(TOVO_SOURCE_DIR "/installer/make-msi"),
                                             "--package", windowsPackage(), "--version", version,
                                             "--install-ini", installerIni, "--out", msi(version)});
            ASSERT_TRUE(made.succeeded())
                << "make-msi " << version.toStdString() << ": " << made.describe();
        }
        user = runHere(QStringLiteral("whoami"), {}).out.trimmed();
        installed = wine->driveC() + QStringLiteral("/Program Files/tovo");
        // The user's own data folder (FOLDERID_LocalAppData) as Wine lays it out.
        dataFolder = wine->driveC() + QStringLiteral("/users/") + user +
                     QStringLiteral("/AppData/Local/tovo");
    }

    QString msi(const QString& version) const
    {
        return msiFolder + QStringLiteral("/tovo-%1.msi").arg(version);
    }

    // msiexec's exit code (8 bits under Wine).
    int msiexec(const QStringList& arguments) const
    {
        const ProgramRun run = wine->run(QStringLiteral("msiexec"), arguments);
        EXPECT_TRUE(run.ended) << run.describe();
        return run.exitCode;
    }

    // The installed program's run delivers: one archive on the FTP server (an earlier run's,
    // of the same name, moved away first), its record in the history, the success message.
    void expectInstalledRunDelivers(const char* what, const QString& exe)
    {
        SCOPED_TRACE(what);
        const QString stored = temp.filePath("stored");
        QDir().mkpath(stored);
        for (const QString& earlier : storedArchives())
            QFile::rename(earlier, stored + u'/' + QString::number(++m_moved) + u'.' +
                                       QFileInfo(earlier).fileName());
        const ProgramRun run = runTransfer({}, exe);
        ASSERT_TRUE(run.succeeded()) << run.describe();
        EXPECT_EQ(storedArchives().size(), 1) << "not one archive on the FTP server";
        EXPECT_TRUE(history()
                        .value(history().size() - 1)
                        .contains(QLatin1String("\"outcome\":\"delivered\"")))
            << "the run is not recorded as delivered";
        EXPECT_TRUE(
            (run.out + run.err).contains(QStringLiteral("Prepis podatkov je uspešno končan.")))
            << "no success message: " << run.describe();
    }

    QString msiFolder, updateKey, installerIni, user, installed, dataFolder;

private:
    int m_moved = 0;
};

TEST_F(WindowsInstaller, PackageSignedThroughAPkcs11TokenVerifies)
{
    const QString token = temp.filePath("token");
    ASSERT_TRUE(QDir().mkpath(token + QStringLiteral("/tokens")));
    ASSERT_TRUE(writeFile(token + QStringLiteral("/softhsm2.conf"),
                          "directories.tokendir = " + token.toUtf8() +
                              "/tokens\nobjectstore.backend = file\n"));
    const QByteArray pin = QByteArray::number(QRandomGenerator::system()->generate());
    ASSERT_TRUE(writeFile(token + QStringLiteral("/pin.txt"), pin));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SOFTHSM2_CONF"), token + QStringLiteral("/softhsm2.conf"));
    const ProgramRun initialised =
        runHere(QStringLiteral("softhsm2-util"),
                {"--init-token", "--free", "--label", "tovo-sign", "--pin",
                 QString::fromLatin1(pin), "--so-pin", "so-" + QString::fromLatin1(pin)},
                {}, environment);
    ASSERT_TRUE(initialised.succeeded()) << initialised.describe();
    const ProgramRun imported =
        runHere(QStringLiteral("softhsm2-util"),
                {"--import", signingFile("signer.key"), "--token", "tovo-sign", "--label", "signer",
                 "--id", "01", "--pin", QString::fromLatin1(pin)},
                {}, environment);
    ASSERT_TRUE(imported.succeeded()) << imported.describe();
    const QString signedMsi = temp.filePath("token-signed.msi");
    ASSERT_TRUE(QFile::copy(msi(kVersion), signedMsi));
    const ProgramRun signing =
        runHere(QStringLiteral(TOVO_SOURCE_DIR "/installer/sign"),
                {"--pkcs11-module", "/usr/lib/softhsm/libsofthsm2.so", "--pkcs11-key",
                 "pkcs11:token=tovo-sign;object=signer", "--certificate", signingFile("signer.pem"),
                 "--pin-file", token + QStringLiteral("/pin.txt"), signedMsi},
                {}, environment);
    ASSERT_TRUE(signing.succeeded()) << signing.describe();
    const ProgramRun verified = verifySignature(signedMsi);
    EXPECT_TRUE(verified.succeeded())
        << "the token's signature does not verify: " << verified.describe();
}

TEST_F(WindowsInstaller, InstalledRunUpgradedUpdatedAndRemoved)
{
    // msiexec /i ... /qn installs into Program Files, makes no shared data folder and grants
    // no rights.
    ASSERT_EQ(msiexec({"/i", winPath(msi(kVersion)), "/qn"}), 0);
    for (const char* file : {"tovo.exe", "tovo.com", "VrnMail.exe", "install.ini", "tovo.chm",
                             "translations/qt_sl.qm", "fonts/tahoma.ttf"})
        EXPECT_TRUE(QFile::exists(installed + u'/' + QString::fromLatin1(file)))
            << "the MSI did not install " << file << " into Program Files\\tovo";
    EXPECT_TRUE(readFile(installed + QStringLiteral("/tovo.exe")) ==
                readFile(windowsPackage() + QStringLiteral("/tovo.exe")))
        << "the installed tovo.exe is not the package's";
    EXPECT_TRUE(readFile(installed + QStringLiteral("/install.ini")) == readFile(installerIni))
        << "the installed install.ini is not the one named at build time";
    EXPECT_FALSE(QFile::exists(wine->driveC() + QStringLiteral("/ProgramData/tovo")))
        << "the MSI made a data folder that all users share";
    const ProgramRun actions =
        runHere(QStringLiteral("msiinfo"), {"export", msi(kVersion), "CustomAction"});
    EXPECT_FALSE((actions.out + actions.err).contains(QLatin1String("icacls"), Qt::CaseInsensitive))
        << "the MSI grants rights on a folder (icacls)";
    QDirIterator shortcuts(wine->driveC(), QDir::Files, QDirIterator::Subdirectories);
    bool shortcut = false;
    while (!shortcut && shortcuts.hasNext())
        shortcut = shortcuts.next().endsWith(QLatin1String("/Priprava podatkov za prenos.lnk"),
                                             Qt::CaseInsensitive);
    EXPECT_TRUE(shortcut) << "the MSI made no Start-menu shortcut";
    EXPECT_EQ(installedVersions(*wine), QStringList{kVersion});

    // The installed tovo.exe delivers, its work folder beside it as the folder can be written.
    const QString installedExe = installed + QStringLiteral("/tovo.exe");
    expectInstalledRunDelivers("the installed tovo.exe", installedExe);
    EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/TEMP")).isDir())
        << "a writable program folder does not hold the work folder";

    {
        // The program folder read-only (the file system's immutable flag: the tests run as
        // root, whom no access right stops): tovo.ini and the work folder are in the user's
        // own %LOCALAPPDATA%\tovo, --help names it, and the run still delivers.
        QDir(installed + QStringLiteral("/TEMP")).removeRecursively();
        QFile::remove(installed + QStringLiteral("/tovo.ini"));
        const ReadOnlyFolder readOnly(installed.toStdString());
        const ProgramRun help = wine->run(installedExe, {QStringLiteral("--help")});
        ASSERT_TRUE(help.succeeded()) << help.describe();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("Nastavitve \\(tovo.ini\\) in delovna mapa: "
                                              "C:\\\\users\\\\.*\\\\AppData\\\\Local\\\\tovo\\\\"))
                .match(help.out)
                .hasMatch())
            << "--help does not name the data folder: " << help.out.toStdString();
        expectInstalledRunDelivers("tovo.exe in a read-only folder", installedExe);
        EXPECT_TRUE(QFileInfo(dataFolder + QStringLiteral("/TEMP")).isDir())
            << "the work folder is not in %LOCALAPPDATA%\\tovo";
        EXPECT_TRUE(QFile::exists(dataFolder + QStringLiteral("/tovo.ini")))
            << "the run's choice is not in %LOCALAPPDATA%\\tovo\\tovo.ini";
        EXPECT_TRUE(QDir(dataFolder + QStringLiteral("/TEMP"))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty())
            << "the run left its work copies";
        EXPECT_FALSE(QFile::exists(installed + QStringLiteral("/TEMP")))
            << "the run made its work folder in the read-only program folder";

        // tovo.com --run from cmd /c: the progress lines and the exit code arrive, a
        // failure's too, and cmd.exe finds tovo.com as "tovo" (.COM before .EXE).
        const ProgramRun console = runWithData(
            QStringLiteral("cmd"), {"/c", winPath(installed + QStringLiteral("/tovo.com")), "--run",
                                    "--data-set", dataSet, "--end-date", "31.12.2025"});
        ASSERT_TRUE(console.succeeded()) << console.describe();
        EXPECT_TRUE((console.out + console.err)
                        .contains(QStringLiteral("Prepis podatkov je uspešno končan.")))
            << "tovo.com passed on no success message: " << console.describe();
        EXPECT_GE(console.out.split(u'\n', Qt::SkipEmptyParts).size(), 5)
            << "tovo.com passed on too few progress lines: " << console.describe();
        const ProgramRun failedConsole =
            runWithData(QStringLiteral("cmd"),
                        {"/c", "cd /d " + winPath(installed) +
                                   " && tovo --run --data-set NIMA.P --end-date 31.12.2025"});
        EXPECT_TRUE(failedConsole.ended) << failedConsole.describe();
        EXPECT_NE(failedConsole.exitCode, 0)
            << "tovo --run of a missing data set exited with 0 through tovo.com";
        const ProgramRun failedDirect = runWithData(
            installedExe, {"--run", "--data-set", "NIMA.P", "--end-date", "31.12.2025"});
        EXPECT_EQ(failedConsole.exitCode, failedDirect.exitCode);
        EXPECT_FALSE(failedDirect.err.isEmpty())
            << "tovo.exe said nothing about the missing data set";
    }

    // A newer MSI upgrades the installation (one product, the new version); an older one is
    // refused. The offices' data survives all of it.
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/tovo.ini.keep"), "[Setup]\n"));
    ASSERT_EQ(msiexec({"/i", winPath(msi(patchedVersion(1))), "/qn"}), 0);
    EXPECT_EQ(installedVersions(*wine), QStringList{patchedVersion(1)});
    EXPECT_TRUE(QFile::exists(installedExe)) << "the upgrade left no tovo.exe";
    EXPECT_EQ(msiexec({"/i", winPath(msi(patchedVersion(-1))), "/qn"}) % 256, 1603 % 256);
    EXPECT_EQ(installedVersions(*wine), QStringList{patchedVersion(1)})
        << "after the refused downgrade";

    // The update through an MSI that signed information names (publish-update --msi).
    const QString published = patchedVersion(2);
    const QString qvt = services.webRoot + QStringLiteral("/prenos/qvt");
    ASSERT_TRUE(QDir().mkpath(qvt));
    const ProgramRun publish =
        runHere(linuxProgram("publish-update"), {"--key", updateKey, "--version", published,
                                                 "--out", qvt, "--msi", msi(published)});
    ASSERT_TRUE(publish.succeeded()) << publish.describe();
    ASSERT_TRUE(QFile::exists(qvt + QStringLiteral("/tovo-msi.inf")))
        << "publish-update wrote no tovo-msi.inf";
    {
        // Headless, in the read-only folder: an administrator's job, said, and nothing
        // fetched but the signed information.
        const qsizetype requestsBefore = fileLines(services.webRequestLog).size();
        ProgramRun update;
        {
            const ReadOnlyFolder readOnly(installed.toStdString());
            update = runWithData(installedExe, {"--update", "--yes"});
        }
        EXPECT_TRUE(update.ended) << update.describe();
        EXPECT_EQ(update.exitCode, 6) << update.describe();
        EXPECT_TRUE(update.out.contains(
            QStringLiteral("nadgradnjo na različico %1 (tovo-%1.msi) mora namestiti skrbnik")
                .arg(published)))
            << "tovo.exe --update does not say that an administrator must install it: "
            << update.describe();
        QSet<QString> fetched;
        for (const QString& line : fileLines(services.webRequestLog).mid(requestsBefore))
            fetched.insert(line.section(u' ', 1, 1));
        EXPECT_EQ(fetched, QSet<QString>{QStringLiteral("/prenos/qvt/tovo-msi.inf")});
    }
    {
        // The window's update: the question answered Yes, the package downloaded, checked and
        // handed to msiexec, which installs it. The driver takes the folder as read-only
        // without making it so: under Wine msiexec runs as the same user, and a folder closed
        // to the program would be closed to it too. Waited for by the installed version.
        const QString packageFolder =
            wine->driveC() + QStringLiteral("/users/") + user + QStringLiteral("/Temp/tovo-msi");
        ASSERT_TRUE(QDir().mkpath(packageFolder));
        // The prefix's processes so far ran without a display; Wine's desktop keeps the first.
        wine->stopAll();
        const wintest::XDisplay display;
        ASSERT_FALSE(display.name().isEmpty()) << display.error().toStdString();
        QProcessEnvironment onDisplay;
        onDisplay.insert(QStringLiteral("DISPLAY"), display.name());
        const ProgramRun window =
            wine->run(windowsBuild() + QStringLiteral("/tests/gui/gui_msi_upgrade.exe"),
                      {"C:\\Program Files\\tovo", winPath(packageFolder), "--own-version",
                       patchedVersion(1), "--read-only", "yes", "--installer-option", "/qn"},
                      onDisplay);
        EXPECT_TRUE(window.succeeded())
            << "the window's update did not hand the package over and end: " << window.describe();
        const QDeadlineTimer bound(wintest::kProgramLimitSeconds * 1000);
        while (installedVersions(*wine) != QStringList{published} && !bound.hasExpired())
            QThread::msleep(500);
        wine->stopAll();
        EXPECT_TRUE(readFile(packageFolder +
                             QStringLiteral("/tovo-nadgradnja/tovo-%1.msi").arg(published)) ==
                    readFile(msi(published)))
            << "the downloaded package is not the published one";
        EXPECT_EQ(installedVersions(*wine), QStringList{published}) << "after the window's update";
    }

    // msiexec /x removes the program and leaves the user's data.
    ASSERT_EQ(msiexec({"/x", winPath(msi(published)), "/qn"}), 0);
    EXPECT_FALSE(QFile::exists(installedExe)) << "the uninstall left tovo.exe";
    EXPECT_TRUE(installedVersions(*wine).isEmpty()) << "still listed after the uninstall";
    for (const char* kept : {"tovo.ini", "tovo.ini.keep", "TEMP"})
        EXPECT_TRUE(QFile::exists(dataFolder + u'/' + QString::fromLatin1(kept)))
            << "the uninstall removed %LOCALAPPDATA%\\tovo\\" << kept;
    EXPECT_FALSE(history().isEmpty()) << "the history is gone";
}

// The office's settings given as msiexec's properties reach the program, Group Policy's value
// wins over them, a name there that is no office setting is ignored, and `tovo --help` says
// where each setting came from; the uninstall takes the properties' values away.
TEST_F(WindowsInstaller, OfficePropertiesAndPolicyReachTheProgram)
{
    ASSERT_EQ(msiexec({"/i", winPath(msi(kVersion)), "/qn", "FAILUREMAILTO=pisarna@example.invalid",
                       "OVERDUEDAYS=9", "UPDATEOFFER=0", "VERANT=C:\\KARVEN"}),
              0);
    const QString policy = QStringLiteral("HKLM\\Software\\Policies\\tovo");
    for (const auto& [name, value] : {std::pair{"OverdueDays", "4"}, {"ScrambleSeed", "0x1234"}})
        ASSERT_TRUE(wine->run(QStringLiteral("reg"), {"add", policy, "/v", name, "/t", "REG_SZ",
                                                      "/d", value, "/f"})
                        .succeeded());

    // The administrator's office.ini (the prefix's files are root's, as is the test).
    const QString officeFolder = wine->driveC() + QStringLiteral("/ProgramData/tovo");
    ASSERT_TRUE(QDir().mkpath(officeFolder));
    QFile officeIni(officeFolder + QStringLiteral("/office.ini"));
    ASSERT_TRUE(officeIni.open(QIODevice::WriteOnly));
    officeIni.write("[Office]\r\nHealthCheckUrl=https://127.0.0.1:9/hc\r\nOverdueDays=5\r\n");
    officeIni.close();
    ASSERT_TRUE(officeIni.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                         QFile::ReadOther));

    const ProgramRun help =
        wine->run(installed + QStringLiteral("/tovo.exe"), {QStringLiteral("--help")});
    ASSERT_TRUE(help.succeeded()) << help.describe();
    const QStringList lines = help.out.split(QRegularExpression(QStringLiteral("\r?\n")));
    for (const QString& expected : {
             QStringLiteral("  FailureMailTo: lastnost namestitve (HKLM\\Software\\tovo\\Office)"),
             QStringLiteral("  OverdueDays: pravilnik skupine (HKLM\\Software\\Policies\\tovo)"),
             QStringLiteral("  HealthCheckUrl: office.ini (C:\\ProgramData\\tovo\\office.ini)"),
             QStringLiteral("  UpdateOffer: lastnost namestitve (HKLM\\Software\\tovo\\Office)"),
             QStringLiteral("  VERANT: lastnost namestitve (HKLM\\Software\\tovo\\Office)"),
             QStringLiteral("  HKLM\\Software\\Policies\\tovo: ScrambleSeed ni nastavitev "
                            "pisarne in ni upoštevan."),
         })
        EXPECT_TRUE(lines.contains(expected))
            << "--help lacks \"" << expected.toStdString() << "\": " << help.out.toStdString();

    // Open to everyone's writes, office.ini is refused as a whole.
    ASSERT_TRUE(officeIni.setPermissions(officeIni.permissions() | QFile::WriteOther));
    const ProgramRun open =
        wine->run(installed + QStringLiteral("/tovo.exe"), {QStringLiteral("--help")});
    ASSERT_TRUE(open.succeeded()) << open.describe();
    EXPECT_TRUE(open.out.contains(QStringLiteral("  HealthCheckUrl: ni nastavljeno")))
        << open.out.toStdString();
    EXPECT_TRUE(open.out.contains(QStringLiteral(
        "Nastavitev pisarne v C:\\ProgramData\\tovo\\office.ini program ne upošteva")))
        << open.out.toStdString();

    ASSERT_EQ(msiexec({"/x", winPath(msi(kVersion)), "/qn"}), 0);
    const ProgramRun left = wine->run(
        QStringLiteral("reg"), {"query", "HKLM\\Software\\tovo\\Office", "/v", "FailureMailTo"});
    EXPECT_FALSE(left.succeeded() && left.out.contains(QLatin1String("pisarna@example.invalid")))
        << "the uninstall left the office's settings: " << left.describe();
}

} // namespace
