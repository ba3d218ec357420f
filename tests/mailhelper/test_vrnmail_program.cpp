// The VrnMail program as the transfer program starts it: exit code 0 on every normal end,
// the error file beside the program, the request file gone.

#include "RecordingMailClient.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unreadable file and an empty one both come back as an empty array, so comparing the result
// with expected text fails cleanly when the file is missing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test runs its own copy of the program in a temporary folder. The error file appears beside
// the program, so a shared copy would let one test see the file another one left.
class VrnMailProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a client that could not be
        // set up is reported here and not as a wrong result later.
        ASSERT_TRUE(m_client.error().isEmpty()) << m_client.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        const QString built = QStringLiteral(TOVO_BINARY_DIR "/mailhelper/VrnMail");
        ASSERT_TRUE(QFileInfo(built).isFile()) << "the VrnMail program is not built";
        // QFile::copy creates no folders, so this one has to exist before the program is copied
        // into it.
        QDir().mkpath(m_dir.filePath(QStringLiteral("program")));
        m_program = m_dir.filePath(QStringLiteral("program/VrnMail"));
        ASSERT_TRUE(QFile::copy(built, m_program));
        QDir().mkpath(m_dir.filePath(QStringLiteral("runtime")));
        // Owner-only rights (0700) are what the XDG rules demand of a runtime folder; Qt complains
        // about one that is open to others.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Exit code of the program, or -1 when it did not end normally.
    int run(const QStringList& arguments)
    {
        QProcess process;
        // setProcessEnvironment replaces the whole environment, so the copy starts from the
        // inherited one and changes just two entries. The offscreen platform lets the program run
        // without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           m_dir.filePath(QStringLiteral("runtime")));
        process.setProcessEnvironment(environment);
        process.start(m_program, arguments);
        // waitForFinished also returns false when the program never started. After 120000 ms the
        // program is killed, and the -1 can't be mistaken for the 0 the tests expect.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            return -1;
        }
        return process.exitCode();
    }

    QString errorFile() const { return m_dir.filePath(QStringLiteral("program/VrnMail.err")); }

    mailtest::RecordingMailClient m_client;
    QTemporaryDir m_dir;
    QString m_program;
};

TEST_F(VrnMailProgramTest, EndsWithZeroWhetherOrNotTheMessageWasSent)
{
    // Both the request folder and the attachment name hold a space, so the path given as an
    // argument and the path read from the request are tried with one.
    const QString request = m_dir.filePath(QStringLiteral("request dir/A1B2.tmp"));
    const QString attachment = m_dir.filePath(QStringLiteral("Data 1.zip"));
    QDir().mkpath(QFileInfo(request).path());
    // Opening for writing creates an empty attachment; the temporary QFile closes it at the end of
    // the statement.
    QFile(attachment).open(QIODevice::WriteOnly);
    const QByteArray content = "[setup]\r\nprejemnik=racun@firma.si\r\npredmet=Zadeva\r\n"
                               "sporocilo=\r\nsteviloprilog=1\r\npriloga1=" +
                               attachment.toUtf8() + "\r\n";

    struct Case
    {
        const char* name;
        QStringList arguments;
        bool writeRequest;
        int clientExitCode;
        bool errorFileExpected;
    };
    const Case cases[] = {
        {"no argument", {}, false, 0, false},
        {"no such file", {m_dir.filePath(QStringLiteral("none.tmp"))}, false, 0, false},
        {"a folder", {m_dir.path()}, false, 0, false},
        {"sent", {request}, true, 0, false},
        {"refused", {request}, true, 1, true},
    };
    // The cases share one folder and one client, so each round removes the error file first and
    // counts received messages from where the last round ended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(errorFile());
        if (c.writeRequest) {
            QFile file(request);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        m_client.setExitCode(c.clientExitCode);
        const qsizetype before = m_client.received().size();

        EXPECT_EQ(run(c.arguments), 0);
        // A refused message still reaches the client and counts as received; the client's exit
        // code 1 shows only in the error file.
        EXPECT_EQ(m_client.received().size(), before + (c.writeRequest ? 1 : 0));
        EXPECT_FALSE(QFile::exists(request));
        EXPECT_EQ(QFile::exists(errorFile()), c.errorFileExpected);
        if (c.errorFileExpected) {
            // The empty sporocilo entry gives the blank line between the subject and the
            // attachment path.
            EXPECT_EQ(readAll(errorFile()), "racun@firma.si\r\nZadeva\r\n\r\n" +
                                                attachment.toUtf8() +
                                                "\r\nE-mail ni bil poslan.\r\n");
        }
    }
    // The "a folder" case passed this path as if it were a request; a request file is deleted, a
    // folder must stay.
    EXPECT_TRUE(QFileInfo(m_dir.path()).isDir());
}

TEST_F(VrnMailProgramTest, EightBitSubjectReachesTheClientAsWritten)
{
    // "Podatki od MAČŠ.P" as the transfer program writes it, in code page 1250. Its bytes
    // "\xC8\x8A" also happen to be well-formed UTF-8 (U+020A), which must not matter.
    const QString request = m_dir.filePath(QStringLiteral("A1B3.tmp"));
    QFile file(request);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A hex escape takes in every hex digit that follows it, so "\x8A" ends properly only because
    // a dot comes next.
    file.write("[setup]\r\nprejemnik=racun@firma.si\r\npredmet=Podatki od MA\xC8\x8A.P\r\n"
               "sporocilo=\r\nsteviloprilog=0\r\n");
    // Closing writes out the buffered bytes before the program starts; without it the program
    // could read an empty request.
    file.close();

    EXPECT_EQ(run({request}), 0);
    const auto received = m_client.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].subject, QStringLiteral("Podatki od MAČŠ.P"));
    EXPECT_FALSE(QFile::exists(errorFile()));
}

} // namespace
