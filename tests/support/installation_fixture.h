#pragma once
// Temporary installations for the tests of start-up, the window and the commands: a program
// folder, roots with data-set folders, a tovo.ini and an environment of our own; and the
// built program run to its end.

#include "tovo/app/Startup.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace programtest {

// How a program started by a test ended; exit code -1 when it crashed or hung.
struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` to its end (at most two minutes) in `environment`.
inline Outcome
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

class Installation
{
public:
    Installation()
    {
        EXPECT_TRUE(m_dir.isValid());
        EXPECT_TRUE(QDir().mkpath(programFolder()));
    }

    // Absolute path under the temporary folder, with "/" separators.
    QString path(const QString& relative) const
    {
        return m_dir.path() + QLatin1Char('/') + relative;
    }

    QString programFolder() const { return path(QStringLiteral("prog/")); }

    // Creates the folders `relative` + "/" + each name.
    void makeFolders(const QString& relative, const QStringList& names) const
    {
        for (const QString& name : names) {
            EXPECT_TRUE(QDir().mkpath(path(relative + QLatin1Char('/') + name)));
        }
    }

    void writeFile(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool exists(const QString& relative) const { return QFile::exists(path(relative)); }

    void setEnvironment(const char* name, const QString& value) { m_environment[name] = value; }

    tovo::StartupInputs inputs() const
    {
        tovo::StartupInputs inputs;
        inputs.programFolder = programFolder();
        const QMap<QByteArray, QString> environment = m_environment;
        inputs.readEnvironment = [environment](const char* name) {
            return environment.value(QByteArray(name));
        };
        inputs.fileVersion = QStringLiteral("3.0.23.0");
        return inputs;
    }

private:
    QTemporaryDir m_dir;
    QMap<QByteArray, QString> m_environment;
};

} // namespace programtest
