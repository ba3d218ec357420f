/*
 * Prepares a sample workstation for a transfer test and lets the test change its settings, start
 * runs and read what they left. SetUp keeps a fixed order: Wine prefix, package copy, generated
 * data, servers, then install.ini, whose values include the servers' address and certificate. The
 * settings are held in m_install, and setInstall rewrites the whole file from that list, so both
 * agree before the next run. Results are read back from the service folder and the data set's
 * history.
 */
#include "support_installation.h"

#include "tovo/core/UnscrambleText.h"

#include <QDir>
#include <QFile>

namespace wintest {

namespace {

// The sample installation's scramble constants (a real installation gets its maker's).
const tovo::ScrambleKey kKey{0x3A71, 0x6C07, 0x2F1B};

// kKey must equal the ScrambleSeed, ScrambleMultiplier and ScrambleAddend that SetUp writes to
// install.ini, or what is scrambled here no longer fits the installation.
QString scrambled(const QByteArray& plain)
{
    return tovo::scrambleBytes(plain, kKey);
}

} // namespace

bool copyPackage(const QString& folder)
{
    // `cp -r` gives the copy the name `folder` only while no such folder exists; into an existing
    // one the package would land a level deeper, in folder/package.
    const ProgramRun copy =
        runHere(QStringLiteral("cp"), {QStringLiteral("-r"), windowsPackage(), folder});
    EXPECT_TRUE(copy.succeeded()) << copy.describe();
    return copy.succeeded();
}

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).remove(u'\r').split(u'\n');
    // A final line end leaves an empty last item: two ended lines split into three items, and the
    // third goes. Blank lines further up stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList mails(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

void WindowsInstallation::SetUp()
{
    // A fatal failure in the base class only returns from its own SetUp; without this check the
    // set-up would go on with no usable prefix.
    ASSERT_NO_FATAL_FAILURE(WindowsTest::SetUp());
    ASSERT_TRUE(temp.isValid());
    program = temp.filePath("program");
    ASSERT_TRUE(copyPackage(program));

    karven = temp.filePath("karven");
    const ProgramRun sample = runHere(linuxProgram("karven-sample"),
                                      {karven, QStringLiteral("--data-sets"), QStringLiteral("2"),
                                       QStringLiteral("--records"), QStringLiteral("3000"),
                                       QStringLiteral("--seed"), QStringLiteral("11")});
    ASSERT_TRUE(sample.succeeded()) << sample.describe();
    const QStringList sets = QDir(karven).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(sets.isEmpty());
    dataSet = sets.first();

    QString error;
    services =
        servertest::startDeliveryServices(temp.filePath("services"), scrambled, &error, ftpOptions);
    ASSERT_TRUE(services.ok()) << error.toStdString();

    m_install = {
        {"AccountUrl", services.accountUrl()},
        {"AccountFallbackUrl", QString()},
        {"SmtpAccountFile", "smtp.txt"},
        {"SenderAddress", "demo@example.invalid"},
        {"UpdateInfoUrl", "https://updates.example.invalid/prenos/qvt/tovo.inf"},
        {"UpdatePublicKey", "update-public.pem"},
        {"ScrambleSeed", "0x3A71"},
        {"ScrambleMultiplier", "0x6C07"},
        {"ScrambleAddend", "0x2F1B"},
        {"AnsiCodePage", "1250"},
        {"OemCodePage", "852"},
        {"MakerName", "Program za prenos podatkov: Demo d.o.o. (example.invalid)"},
        {"MakerWebsite", "https://www.example.invalid/"},
        {"MakerEmail", "info@example.invalid"},
        {"ArchivePassword", scrambled(kArchivePassword)},
        // By address: the services' certificate names 127.0.0.1 as an IP address, and only
        // the installation's bundle vouches for it.
        {"CaBundle", winPath(servertest::TestCertificates::get().caCert)},
        {"FtpTls", "require"},
    };
    writeInstall();

    // Filtered from 01.01.2025, the end date asked, and uploaded by FTP into the service
    // folder SERVIS1 with a message afterwards.
    QFile setup(karven + u'/' + dataSet + QStringLiteral("/TOVO.INI"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text is sure to be in the file once `setup` closes at the end of this function, before
    // the test body starts a program.
    setup.write("[Setup]\r\nKopiraj1=0\r\nDatumod=01.01.2025\r\nAskDate=1\r\nFTP=1\r\nServis=" +
                scrambled("SERVIS1").toLatin1() + "\r\nID=1\r\nMail=0\r\nMessage=1\r\n");
}

void WindowsInstallation::setInstall(const QString& key, const QString& value)
{
    auto it = m_install.begin();
    while (it != m_install.end() && it->first != key)
        ++it;
    // Tests for null, not for empty: an empty but non-null value is kept and written as the key
    // and `=`. Removing an absent key changes nothing in the list.
    if (value.isNull()) {
        if (it != m_install.end())
            m_install.erase(it);
    } else if (it == m_install.end()) {
        m_install.emplace_back(key, value);
    } else {
        it->second = value;
    }
    writeInstall();
}

void WindowsInstallation::setAccount(const QByteArray& plain) const
{
    EXPECT_TRUE(servertest::writeFile(services.webRoot + QStringLiteral("/prenos/qvt.ftp"),
                                      scrambled(plain).toLatin1()));
}

void WindowsInstallation::writeInstall() const
{
    QByteArray text = "[Install]\r\n";
    for (const auto& [key, value] : m_install)
        text += (key + u'=' + value).toUtf8() + "\r\n";
    EXPECT_TRUE(servertest::writeFile(program + QStringLiteral("/install.ini"), text));
}

ProgramRun WindowsInstallation::runWithData(const QString& exe, const QStringList& arguments) const
{
    QProcessEnvironment environment = runEnvironment;
    // Inserted last, so it wins over a VERANT in runEnvironment.
    environment.insert(QStringLiteral("VERANT"), winPath(karven));
    return wine->run(exe, arguments, environment);
}

ProgramRun WindowsInstallation::runTransfer(const QStringList& more, const QString& exe) const
{
    return runWithData(exe.isEmpty() ? program + QStringLiteral("/tovo.exe") : exe,
                       QStringList{QStringLiteral("--run"), QStringLiteral("--data-set"), dataSet,
                                   QStringLiteral("--end-date"), QStringLiteral("31.12.2025")} +
                           more);
}

QStringList WindowsInstallation::storedArchives() const
{
    QStringList out;
    // Uploads still under their temporary .part name do not match and are not counted.
    for (const QString& name : QDir(services.serviceFolder).entryList({"*.zip"}, QDir::Files))
        out << services.serviceFolder + u'/' + name;
    return out;
}

QStringList WindowsInstallation::history() const
{
    // Before the first record there is no file and the list is empty, so tests can compare sizes
    // before and after a run.
    return fileLines(karven + u'/' + dataSet + QStringLiteral("/ZGODOVINA.JSONL"));
}

} // namespace wintest
