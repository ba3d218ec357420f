// The size and checksum of a file, read in pieces: the standard check values, and a file of
// several pieces against Python's hashlib and zlib.

#include "tovo/core/FileDigest.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tovo::ChecksumKind;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What Python's hashlib or zlib makes of the file, in lower-case hex.
QByteArray pythonDigest(const QString& path, ChecksumKind kind)
{
    const char* expression = kind == ChecksumKind::Crc32  ? "'%08x' % zlib.crc32(data)"
                             : kind == ChecksumKind::Md5  ? "hashlib.md5(data).hexdigest()"
                             : kind == ChecksumKind::Sha1 ? "hashlib.sha1(data).hexdigest()"
                                                          : "hashlib.sha256(data).hexdigest()";
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      QStringLiteral("import hashlib, sys, zlib\n"
                                                     "data = open(sys.argv[1], 'rb').read()\n"
                                                     "print(%1)")
                                          .arg(QLatin1String(expression)),
                                      path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QByteArray();
    return python.readAllStandardOutput().trimmed();
}

TEST(FileDigest, TheStandardCheckValuesOfEachKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("check.txt");
    ASSERT_TRUE(writeFile(path, "123456789"));
    const struct
    {
        ChecksumKind kind;
        QByteArray hex;
        const char* name;
    } cases[] = {
        {ChecksumKind::Sha256, "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225",
         "SHA-256"},
        {ChecksumKind::Sha1, "f7c3bc1d808e04732adf679965ccc34ca7ae3441", "SHA-1"},
        {ChecksumKind::Md5, "25f9e794323b453885f5181f1b624d0b", "MD5"},
        {ChecksumKind::Crc32, "cbf43926", "CRC32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto digest = tovo::digestOfFile(path, c.kind);
        ASSERT_TRUE(digest.ok()) << digest.status().message();
        EXPECT_EQ(digest->size, 9);
        EXPECT_EQ(digest->hex(), c.hex);
        EXPECT_STREQ(tovo::checksumKindName(c.kind), c.name);
    }
}

TEST(FileDigest, AFileOfSeveralPiecesIsDigestedWholeWhileTheWindowKeepsWorking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("archive.zip");
    QByteArray bytes(5 * 1024 * 1024 / 2 + 13, Qt::Uninitialized);
    QRandomGenerator generator(11);
    for (char& b : bytes)
        b = static_cast<char>(generator.bounded(256));
    ASSERT_TRUE(writeFile(path, bytes));
    for (const ChecksumKind kind :
         {ChecksumKind::Sha256, ChecksumKind::Sha1, ChecksumKind::Md5, ChecksumKind::Crc32}) {
        SCOPED_TRACE(tovo::checksumKindName(kind));
        int pumped = 0;
        const auto digest = tovo::digestOfFile(path, kind, [&pumped] { ++pumped; });
        ASSERT_TRUE(digest.ok()) << digest.status().message();
        EXPECT_EQ(digest->size, bytes.size());
        const QByteArray expected = pythonDigest(path, kind);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(digest->hex(), expected);
        EXPECT_GE(pumped, 3); // once for each piece at least
    }
}

TEST(FileDigest, AnEmptyFileHasTheDigestOfNoBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("empty");
    ASSERT_TRUE(writeFile(path, QByteArray()));
    const auto digest = tovo::digestOfFile(path, ChecksumKind::Crc32);
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(digest->size, 0);
    EXPECT_EQ(digest->hex(), "00000000");
}

TEST(FileDigest, AFileThatCannotBeReadFailsAndNamesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("missing.zip");
    const auto digest = tovo::digestOfFile(path, ChecksumKind::Sha256);
    ASSERT_FALSE(digest.ok());
    EXPECT_NE(digest.status().message().find("missing.zip"), std::string::npos);
    // A folder opens but cannot be read as a file.
    EXPECT_FALSE(tovo::digestOfFile(dir.path(), ChecksumKind::Md5).ok());
}

} // namespace
