#pragma once
// Temporary installations for the start-up and main-window tests: a program folder, roots
// with data-set folders, a tovo.ini, an environment of our own, and message boxes that
// answer without showing anything.

#include "tovo/shell/MessageBoxes.h"
#include "tovo/shell/StartupContext.h"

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

namespace shelltest {

// How a program started by a test ended; exit code -1 when it crashed or hung.
struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` to its end (at most two minutes) in `environment`.
inline Outcome runProgram(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment =
                              QProcessEnvironment::systemEnvironment())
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

class RecordedBoxes final : public tovo::MessageBoxes
{
public:
    void message(QWidget*, const QString& text) override { messages.append(text); }
    void error(QWidget*, const QString& text) override { errors.append(text); }
    bool askYesNo(QWidget*, const QString& caption, const QString& text) override
    {
        questions.append(caption + QLatin1Char('|') + text);
        return answerYes;
    }

    QStringList messages;
    QStringList errors;
    QStringList questions; // caption|text
    bool answerYes = false;
};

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

} // namespace shelltest
