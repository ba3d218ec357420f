#pragma once
// A test with a throw-away folder of its own and the run's work folder TEMP/ in it, both made
// before each test and removed after it, whatever its outcome.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class WorkFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        work = temp.filePath("TEMP") + "/";
        ASSERT_TRUE(QDir().mkpath(work));
    }

    // The folder `name` of the throw-away folder, made; its path (no trailing separator).
    QString makeFolder(const QString& name)
    {
        const QString path = temp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return path;
    }

    // The files of `folder`, hidden and system files too.
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir temp;
    QString work; // with a trailing separator
};

} // namespace testsupport
