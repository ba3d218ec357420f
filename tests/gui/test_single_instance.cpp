// One window per user, across real processes of the built program: a second start brings
// the running window to the front and ends with 0; a socket left by a killed window is taken
// over; a window of another user (another private runtime folder) stands in nobody's way.

#include "installation_fixture.h"
#include "tovo/gui/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using programtest::Installation;

// Generous bounds for conditions that come true within a moment on an idle machine.
constexpr int kStartLimitMs = 60000;

class SingleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = inst.programFolder() + "tovo";
        ASSERT_TRUE(QDir().mkpath(inst.programFolder()));
        ASSERT_TRUE(QDir().mkpath(inst.path("KARVEN")));
        ASSERT_TRUE(QFile::copy(TOVO_BINARY_DIR "/tovo/tovo", program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        inst.writeFile("prog/install.ini", "[Install]\r\n");
        log = inst.path("activations.log");
    }

    // The program as the clerk starts it, as the user whose private runtime folder is
    // `runtime`.
    std::unique_ptr<QProcess> start(const QTemporaryDir& runtime)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("VERANT", inst.path("KARVEN"));
        env.insert("TOVO_ACTIVATION_LOG", log);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, {});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // The name the program listens under for the user of `runtime`.
    static QString nameFor(const QTemporaryDir& runtime)
    {
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const QString name = tovo::SingleInstance::userServerName();
        qputenv("XDG_RUNTIME_DIR", before);
        return name;
    }

    // True once a window listens under `name` (a connection is taken; nothing is asked).
    static bool waitUntilListening(const QString& name, const QProcess& window)
    {
        return QTest::qWaitFor(
                   [&] {
                       if (window.state() != QProcess::Running)
                           return true; // it ended: the check below fails
                       QLocalSocket probe;
                       probe.connectToServer(name);
                       return probe.waitForConnected(1000);
                   },
                   kStartLimitMs) &&
               window.state() == QProcess::Running;
    }

    int activations() const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("activated\n")) : 0;
    }

    bool waitForActivations(int count) const
    {
        return QTest::qWaitFor([&] { return activations() >= count; }, kStartLimitMs) &&
               activations() == count;
    }

    static void end(QProcess& p)
    {
        p.kill();
        p.waitForFinished();
    }

    Installation inst;
    QString program;
    QString log;
};

TEST_F(SingleWindow, ASecondStartBringsTheFirstWindowToTheFront)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString name = nameFor(runtime);
    ASSERT_TRUE(name.startsWith(runtime.path())) << name.toStdString();

    const auto first = start(runtime);
    ASSERT_TRUE(waitUntilListening(name, *first));

    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const auto second = start(runtime);
        ASSERT_TRUE(second->waitForFinished(kStartLimitMs));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(waitForActivations(k));
        EXPECT_EQ(first->state(), QProcess::Running) << "the first window stays";
    }
    // The socket is in the user's private folder and nobody else may use it.
    EXPECT_EQ(QFile::permissions(runtime.path()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                   QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    end(*first);
}

TEST_F(SingleWindow, ASocketLeftByAKilledWindowIsTakenOver)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString name = nameFor(runtime);
    const auto crashed = start(runtime);
    ASSERT_TRUE(waitUntilListening(name, *crashed));
    end(*crashed); // killed: its socket file stays behind
    ASSERT_TRUE(QFile::exists(name));

    const auto next = start(runtime);
    ASSERT_TRUE(waitUntilListening(name, *next)) << "the new window does not give way to it";
    const auto second = start(runtime);
    ASSERT_TRUE(second->waitForFinished(kStartLimitMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForActivations(1));
    end(*next);
}

TEST_F(SingleWindow, AnotherUsersWindowDoesNotStandInTheWay)
{
    QTemporaryDir mine, theirs;
    ASSERT_TRUE(mine.isValid() && theirs.isValid());
    const auto other = start(theirs);
    ASSERT_TRUE(waitUntilListening(nameFor(theirs), *other));

    const auto own = start(mine);
    ASSERT_TRUE(waitUntilListening(nameFor(mine), *own)) << "this user's window opens";
    EXPECT_EQ(activations(), 0) << "the other user's window was not asked";
    end(*own);
    end(*other);
}

} // namespace
