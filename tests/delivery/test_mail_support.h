#pragma once
// What the mail tests of the transfer program share: the recording operator of tests/support,
// and files with given bytes.

#include "recording_run_operator.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace mailtest {

using testsupport::RecordingRunOperator;

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets an environment variable for the life of the object; the old state comes back.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (m_wasSet) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// Points the user's temporary folder (TMPDIR) at `path`, which is created, for the life of
// the object.
class TemporaryFolderOverride
{
public:
    explicit TemporaryFolderOverride(const QString& path)
        : m_override("TMPDIR", (QDir().mkpath(path), QFile::encodeName(path)))
    {
    }

private:
    EnvironmentOverride m_override;
};

inline QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace mailtest
