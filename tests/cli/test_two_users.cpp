// Two clerks on one computer with the program in a folder neither may write (an installation
// under "Program Files", a terminal server): real accounts, the built `tovo --run` started as
// each of them. Each one's tovo.ini and work folder are his alone, and each archive holds
// exactly his own data set's tables.

#include "command_fixture.h"
#include "platform/FileLock.h"
#include "tovo/app/RunLocks.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <chrono>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using headlesstest::HeadlessRun;
using headlesstest::kDelivers;
using headlesstest::Result;

// Runs a command to its end; its exit code, -1 when it could not be run.
int runTool(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(300000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A system account of the test's own, removed again with its home folder.
class Account
{
public:
    Account(const QString& name, const QString& home) : m_name(name), m_home(home)
    {
        QString out;
        m_made = runTool("/usr/sbin/useradd", {"-M", "-d", home, "-s", "/bin/sh", name}, &out) == 0;
        EXPECT_TRUE(m_made) << out.toStdString();
        QDir().mkpath(home);
        if (const passwd* account = ::getpwnam(name.toLocal8Bit().constData())) {
            EXPECT_EQ(::chown(home.toLocal8Bit().constData(), account->pw_uid, account->pw_gid), 0);
            m_uid = account->pw_uid;
        }
        ::chmod(home.toLocal8Bit().constData(), 0755);
    }
    ~Account()
    {
        if (m_made)
            runTool("/usr/sbin/userdel", {m_name});
    }
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    const QString& name() const { return m_name; }
    const QString& home() const { return m_home; }
    uid_t uid() const { return m_uid; }
    QString dataFolder() const { return m_home + "/.local/state/tovo/"; }

    // `command` through the shell as this user, with the environment given; the exit code.
    int shell(const QString& command, QString* output = nullptr) const
    {
        return runTool("/usr/sbin/runuser", {"-u", m_name, "--", "/bin/sh", "-c", command}, output);
    }

private:
    QString m_name;
    QString m_home;
    uid_t m_uid = 0;
    bool m_made = false;
};

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace("'", "'\\''");
    return "'" + escaped + "'";
}

QByteArray sha(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// True when every record of the table `copy` but its last is one of the records of `source`,
// read with python3-dbfread.
bool recordsComeFrom(const QString& copy, const QString& source)
{
    QString output;
    const int code = runTool("/usr/bin/python3",
                             {"-c",
                              "import sys, dbfread\n"
                              "rows = lambda p: [tuple(r.values()) for r in "
                              "dbfread.DBF(p, encoding='cp852')]\n"
                              "copy, source = rows(sys.argv[1]), set(rows(sys.argv[2]))\n"
                              "sys.exit(0 if copy and all(r in source for r in copy[:-1]) "
                              "else 1)\n",
                              copy, source},
                             &output);
    EXPECT_EQ(code, 0) << output.toStdString();
    return code == 0;
}

// The table a data set's archive entry was copied from: the data set's own, or the common one
// under the root when the data set has none.
QString sourceOf(const QString& root, const QString& dataSet, const QString& entry)
{
    for (const QString& folder : {root + dataSet + "/", root}) {
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (name.compare(entry, Qt::CaseInsensitive) == 0)
                return folder + name;
    }
    return {};
}

class TwoUsers : public HeadlessRun
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "real accounts need root (useradd, runuser); the build machines "
                            "run the tests as root";
        HeadlessRun::SetUp();
        if (HasFatalFailure())
            return;
        // Both clerks reach the installation; the program folder is root's alone.
        ::chmod(tmp.path().toLocal8Bit().constData(), 0755);
        runTool("/bin/chmod", {"-R", "a+rwX", root, bin});
        runTool("/bin/chmod", {"-R", "go-w,a+rX", program});
        writeSettings("FIRMA24.P", kDelivers);
        writeSettings("FIRMA25.P", kDelivers);
        // The output folder is shared by both, as PRENOS under the root is in an office.
        QDir().mkpath(root + "PRENOS");
        runTool("/bin/chmod", {"-R", "a+rwX", root});
    }

    // `tovo --run` of `dataSet` as `user`, in his own environment.
    Result runAs(const Account& user, const QString& dataSet, const QString& more = {})
    {
        const QString command =
            QString("env -u XDG_STATE_HOME HOME=%1 VERANT=%2 PATH=%3:/usr/bin:/bin %4 --run "
                    "--data-set %5 %6")
                .arg(quoted(user.home()), quoted(root), quoted(bin), quoted(program + "tovo"),
                     dataSet, more);
        QFile::remove(bin + "mail.txt"); // the mail client's note of the other clerk
        Result r;
        QString output;
        r.exitCode = user.shell(command, &output);
        r.err = output;
        return r;
    }
};

TEST_F(TwoUsers, EachClerkHasHisOwnSettingsAndWorkFolderAndArchive)
{
    const QString suffix = QString::number(::getpid() % 100000);
    Account first("tovoa" + suffix, tmp.path() + "/home/a");
    Account second("tovob" + suffix, tmp.path() + "/home/b");
    ASSERT_FALSE(HasFailure());

    struct Clerk
    {
        const Account& account;
        const Account& other;
        QString dataSet;
        QString archive;
    };
    const Clerk clerks[] = {{first, second, "FIRMA24.P", "FIRMA24P.ZIP"},
                            {second, first, "FIRMA25.P", "FIRMA25P.ZIP"}};
    for (const Clerk& c : clerks) {
        SCOPED_TRACE(c.account.name().toStdString());
        const Result r = runAs(c.account, c.dataSet);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

        // Nothing beside the program, everything in the clerk's own folder.
        EXPECT_FALSE(QFile::exists(program + "tovo.ini"));
        EXPECT_FALSE(QFile::exists(program + "TEMP"));
        struct stat st;
        ASSERT_EQ(::lstat(c.account.dataFolder().toLocal8Bit().constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, c.account.uid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        QFile ini(c.account.dataFolder() + "tovo.ini");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("Userdir=" + c.dataSet.toLatin1()));
        EXPECT_TRUE(QDir(c.account.dataFolder() + "TEMP").isEmpty());

        // The other clerk can neither look in nor leave anything there.
        const QString folder = quoted(c.account.dataFolder());
        EXPECT_NE(c.other.shell("ls " + folder), 0);
        EXPECT_NE(c.other.shell("cat " + quoted(c.account.dataFolder() + "tovo.ini")), 0);
        EXPECT_NE(c.other.shell("touch " + quoted(c.account.dataFolder() + "TEMP/racn.dbf")), 0);
        EXPECT_NE(c.other.shell("ln -s /tmp " + quoted(c.account.dataFolder() + "TEMP2")), 0);

        // Entry by entry, the archive holds the clerk's own data set's tables.
        const QString unpacked = unpackArchive(root + "PRENOS/" + c.archive);
        const QStringList entries = QDir(unpacked).entryList(QDir::Files);
        EXPECT_TRUE(entries.contains("racn.dbf", Qt::CaseInsensitive))
            << entries.join(' ').toStdString();
        for (const QString& entry : entries) {
            const QString source = sourceOf(root, c.dataSet, entry);
            ASSERT_FALSE(source.isEmpty()) << entry.toStdString();
            if (entry.compare("ptxt.dbf", Qt::CaseInsensitive) == 0) {
                // The bank texts are a selection of the data set's own, and one record more.
                EXPECT_TRUE(recordsComeFrom(unpacked + entry, source)) << entry.toStdString();
                continue;
            }
            EXPECT_EQ(sha(unpacked + entry), sha(source)) << entry.toStdString();
        }
        const QString otherSource =
            sourceOf(root, c.dataSet == "FIRMA24.P" ? "FIRMA25.P" : "FIRMA24.P", "RACN.DBF");
        EXPECT_NE(sha(unpacked + "racn.dbf"), sha(otherSource)) << "the data sets differ";
    }

    // The clerks share a data set: the second one's run takes the lock file that the first
    // one's run made, which he may only read, and it excludes a run held elsewhere as well.
    const QString lockFile = root + "FIRMA24.P/tovo.lock";
    struct stat st;
    ASSERT_EQ(::stat(lockFile.toLocal8Bit().constData(), &st), 0);
    ASSERT_EQ(st.st_uid, first.uid());
    ASSERT_EQ(::chmod(lockFile.toLocal8Bit().constData(), 0644), 0);
    const Result shared = runAs(second, "FIRMA24.P");
    EXPECT_EQ(shared.exitCode, 0) << shared.err.toStdString();
    {
        auto held = platform::FileLock::take(lockFile.toStdString(), std::chrono::milliseconds(0));
        ASSERT_TRUE(held.ok()) << held.status().message();
        const Result busy = runAs(second, "FIRMA24.P", "--lock-wait 0");
        EXPECT_EQ(busy.exitCode, 7) << busy.err.toStdString();
        EXPECT_TRUE(busy.err.contains(QString::fromUtf8(tovo::kDataSetBusyMessage)))
            << busy.err.toStdString();
    }
}

} // namespace
