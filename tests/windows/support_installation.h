#pragma once
// A Windows workstation under Wine for whole runs: the package's programs copied into a
// folder of the test's own with an install.ini of sample constants, a generated KARVEN
// installation of two data sets, and the servers a run delivers to (tests/support).

#include "support_servers.h"
#include "support_wine.h"

#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace wintest {

// The archive password of the sample installation: 17 characters, as the scrambled form holds.
inline const QByteArray kArchivePassword = "arhiv-geslo-12345";

// Copies the package (the programs as shipped) into `folder`; false when it cannot.
bool copyPackage(const QString& folder);

// The lines of a file, without line ends; none when there is no file.
QStringList fileLines(const QString& path);

// The messages the SMTP server kept in `folder` (DeliveryServices::mailFolder), by name.
QStringList mails(const QString& folder);

class WindowsInstallation : public WindowsTest
{
protected:
    void SetUp() override;

    // Sets a key of install.ini's [Install] section (added when new, removed when `value` is
    // null) and writes the file again.
    void setInstall(const QString& key, const QString& value);
    // Publishes `plain` ("host;user;password;port;folder") as the upload account of the
    // account service, scrambled as the installation reads it.
    void setAccount(const QByteArray& plain) const;
    // A Windows program (by its Unix path, or one of Wine's own) with `arguments`, the
    // generated installation as VERANT.
    ProgramRun runWithData(const QString& exe, const QStringList& arguments) const;
    // tovo.exe (or another program of the copied package) with `arguments`, the generated
    // installation as VERANT.
    ProgramRun runProgram(const QString& name, const QStringList& arguments) const
    {
        return runWithData(program + u'/' + name, arguments);
    }
    // `exe` (tovo.exe of the copied package unless given) --run of the data set with the end
    // date 31.12.2025 and `more` options.
    ProgramRun runTransfer(const QStringList& more = {}, const QString& exe = {}) const;
    // The archives in the service folder on the FTP server.
    QStringList storedArchives() const;
    // The data set's transfer history, one record a line.
    QStringList history() const;

    QTemporaryDir temp;
    QStringList ftpOptions; // further options of the FTP server, set before SetUp
    QString program;        // the copied package
    QString karven;         // the generated installation (VERANT)
    QString dataSet;        // its first data set, delivered by FTP with a message afterwards
    servertest::DeliveryServices services;
    // Added to the environment of every program run with the data (TEMP, WINEDEBUG).
    QProcessEnvironment runEnvironment;

private:
    void writeInstall() const;
    std::vector<std::pair<QString, QString>> m_install;
};

} // namespace wintest
