#pragma once
// A stand-in for the crontab command, so that a test never touches the machine's own table:
// a script in a folder of the test's own that keeps the table in the file "table" there.
// "crontab -l" prints the table, or says there is none and fails; "crontab -" takes the new
// table from standard input, written beside the old one and then renamed over it, unless the
// file "refuse" exists in the folder (then it fails and changes nothing); any other option
// fails.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

// Writes the stand-in into `folder`; its path.
inline QString writeCrontabStandIn(const QString& folder)
{
    const QString path = folder + "/crontab";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("#!/bin/sh\n"
            "d=\"$(dirname \"$0\")\"\n"
            "case \"$1\" in\n"
            "  -l) [ -f \"$d/table\" ] || { echo \"no crontab for tester\" >&2; exit 1; }\n"
            "      cat \"$d/table\" ;;\n"
            "  -) [ -f \"$d/refuse\" ] && { cat > /dev/null; exit 1; }\n"
            "     cat > \"$d/table.new\" && mv \"$d/table.new\" \"$d/table\" ;;\n"
            "  *) exit 2 ;;\n"
            "esac\n");
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The table the stand-in in `folder` holds; empty when it holds none.
inline QByteArray crontabStandInTable(const QString& folder)
{
    QFile f(folder + "/table");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testsupport
