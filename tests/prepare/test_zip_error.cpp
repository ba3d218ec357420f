// libzip's errors in the operator's words: the cause and kind, with libzip's own words kept
// apart as the detail.
#include "tovo/prepare/ArchivePacker.h"
#include "tovo/prepare/ZipError.h"
#include "tovo/prepare/ZipHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using Kind = platform::Status::Kind;

// Words of libzip's and the system's English texts that must never reach a message box.
void expectNoLibraryWords(const std::string& text)
{
    // Matching is case-sensitive, so "error" and "Error" are both listed. Any hit counts, even
    // inside a longer word or a path, so a caller whose message holds a file path cuts that part
    // off first and passes only the words after it.
    for (const char* word : {"Entry", "changed", "error", "Error", "file", "Can't", "No such",
                             "zip archive", "space", "Zlib", "password"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
}

// Each row goes through zipCause and is checked three ways: the phrase and kind by the table, the
// absence of library words, and the detail against what libzip itself says for the same pair of
// codes.
TEST(ZipError, TellsEachCodeInTheOperatorsWordsWithItsKind)
{
    const struct
    {
        // The code of libzip and the errno beside it, 0 where there is none. The second can decide
        // the answer: ZIP_ER_WRITE with ENOSPC is a full disk and Kind::NoSpace, while
        // ZIP_ER_WRITE with 0 is a plain failed write and Kind::Io.
        int zip;
        int system;
        const char* phrase;
        Kind kind;
    } cases[] = {
        {ZIP_ER_CHANGED, 0, "arhiv je med zapisovanjem spremenil drug program", Kind::Busy},
        {ZIP_ER_WRITE, ENOSPC, "na disku ni dovolj prostora", Kind::NoSpace},
        {ZIP_ER_CLOSE, ENOSPC, "na disku ni dovolj prostora", Kind::NoSpace},
        {ZIP_ER_WRITE, 0, "zapisovanje na disk ni uspelo", Kind::Io},
        {ZIP_ER_OPEN, EACCES, "dostop ni dovoljen", Kind::Io},
        {ZIP_ER_OPEN, ENOENT, "datoteka ali mapa ne obstaja", Kind::NotFound},
        {ZIP_ER_TMPOPEN, ENOTDIR, "del poti ni mapa, ampak datoteka", Kind::Io},
        {ZIP_ER_RENAME, EBUSY, "datoteko uporablja drug program", Kind::Busy},
        {ZIP_ER_READ, EIO, "disk je javil napako pri branju ali pisanju", Kind::Io},
        {ZIP_ER_READ, 0, "branje z diska ni uspelo", Kind::Io},
        {ZIP_ER_NOENT, 0, "datoteka ne obstaja", Kind::NotFound},
        {ZIP_ER_EXISTS, 0, "datoteka s tem imenom že obstaja", Kind::Io},
        {ZIP_ER_MEMORY, 0, "zmanjkalo je pomnilnika", Kind::Failed},
        {ZIP_ER_WRONGPASSWD, 0, "geslo arhiva ni pravo", Kind::BadValue},
        {ZIP_ER_CRC, 0, "arhiv je poškodovan (kontrolna vsota se ne ujema)", Kind::Io},
        {ZIP_ER_NOZIP, 0, "datoteka ni arhiv ZIP ali je poškodovana", Kind::Io},
        {ZIP_ER_INCONS, 0, "arhiv je poškodovan", Kind::Io},
        {ZIP_ER_ZLIB, 0, "arhiv je poškodovan", Kind::Io},
        {ZIP_ER_INTERNAL, 0, "notranja napaka programa pri delu z arhivom", Kind::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zip << "/" << c.system);
        const platform::SystemCause cause = tovo::zipCause({c.zip, c.system});
        EXPECT_EQ(cause.phrase, c.phrase);
        EXPECT_EQ(cause.kind, c.kind);
        expectNoLibraryWords(cause.phrase);
        // libzip's words, with the system's where it failed, stay for the record.
        zip_error_t e;
        zip_error_init(&e);
        zip_error_set(&e, c.zip, c.system);
        // The text belongs to the error object, so it is compared before zip_error_fini releases
        // it.
        EXPECT_EQ(cause.detail, zip_error_strerror(&e));
        zip_error_fini(&e);
        // The table pairs an errno only with codes for which libzip adds the system's text to its
        // own; for the other rows there is nothing of the system's to look for.
        if (c.system != 0) {
            EXPECT_NE(cause.detail.find(std::strerror(c.system)), std::string::npos)
                << cause.detail;
        }
    }
}

// libzip itself says "Entry has been changed": an entry of an archive is replaced and then
// read as it is stored.
TEST(ZipError, ChangedEntryThatLibzipReportsReachesTheOperatorInSlovenian)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray path = temp.filePath("FIRMA.zip").toUtf8();
    tovo::ZipError openError;
    {
        // The archive is written and closed in this block, because only an entry already stored on
        // disk can be replaced and then asked for in its stored form below.
        tovo::ZipArchive archive = tovo::openZip(path, ZIP_CREATE, openError);
        ASSERT_TRUE(archive);
        // The last argument 0 tells libzip not to free the buffer. It reads the bytes when the
        // archive is closed, and a string literal lives long enough for that.
        zip_source_t* data = zip_source_buffer(archive.get(), "RACN", 4, 0);
        ASSERT_GE(zip_file_add(archive.get(), "racn.dbf", data, 0), 0);
        ASSERT_EQ(zip_close(archive.get()), 0);
        archive.release(); // zip_close has freed it
    }
    tovo::ZipArchive archive = tovo::openZip(path, 0, openError);
    ASSERT_TRUE(archive);
    zip_source_t* other = zip_source_buffer(archive.get(), "STRO", 4, 0);
    ASSERT_EQ(zip_file_replace(archive.get(), 0, other, 0), 0);
    // ZIP_FL_COMPRESSED asks for the bytes as they lie in the archive. Entry 0 now has a
    // replacement waiting that was not compressed yet, so libzip refuses with ZIP_ER_CHANGED and
    // the handle is empty.
    const tovo::ZipFile entry(zip_fopen_index(archive.get(), 0, ZIP_FL_COMPRESSED));
    ASSERT_FALSE(entry);
    const tovo::ZipError error = tovo::zipErrorOf(zip_get_error(archive.get()));
    ASSERT_EQ(error.zip, ZIP_ER_CHANGED);

    const std::string what = "Arhivske datoteke " + path.toStdString() + " ni mogoče zapisati";
    const platform::Status status = tovo::zipFailure(what, error);
    EXPECT_EQ(status.message(), what + ": arhiv je med zapisovanjem spremenil drug program.");
    // Only the words after `what` are searched: the path in front is a random temporary name and
    // may hold any of the forbidden words by chance.
    expectNoLibraryWords(status.message().substr(what.size()));
    EXPECT_TRUE(status.isBusy());
    EXPECT_EQ(status.detail(), "Entry has been changed");
}

// An archive that cannot be opened because a file stands where its folder should be: the
// system's refusal in the operator's words.
TEST(ZipError, ArchiveBelowAFileTellsTheSystemsCause)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QFile file(temp.filePath("PRENOS"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    tovo::ZipError error;
    const tovo::ZipArchive archive =
        tovo::openZip(temp.filePath("PRENOS/FIRMA.zip").toUtf8(), ZIP_RDONLY, error);
    ASSERT_FALSE(archive);
    const platform::Status status = tovo::zipFailure("Arhivske datoteke ni mogoče odpreti", error);
    // The expected phrase is taken from zipCause and not spelled out, since systems differ in the
    // errno they give for a path below a file.
    EXPECT_EQ(status.message(),
              "Arhivske datoteke ni mogoče odpreti: " + tovo::zipCause(error).phrase + ".");
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.detail().empty());
    expectNoLibraryWords(status.message());
}

// An archive to be made where a file stands in place of its folder: the system's cause reaches
// the operator with the archive's name.
TEST(ZipError, ArchiveThatCannotBeWrittenNamesItAndTheSystemsCause)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString table = temp.filePath("racn.dbf");
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("RACN"), 4);
    file.close();
    const QString archive = temp.filePath("racn.dbf/FIRMA.zip");
    // The size 4 and the time agree with the table on disk, so the archive's own path, which runs
    // through the file racn.dbf as if it were a folder, is what fails.
    const platform::Status status = tovo::packArchive(
        archive, {tovo::PackFile{"racn.dbf", table, 4, QFileInfo(table).lastModified()}}, "geslo",
        {});
    ASSERT_FALSE(status.ok());
    const std::string what = "Arhivske datoteke " + archive.toStdString();
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with `what`.
    EXPECT_EQ(status.message().rfind(what, 0), 0u) << status.message();
    expectNoLibraryWords(status.message().substr(what.size()));
    EXPECT_FALSE(status.detail().empty());
#ifndef _WIN32
    // The exact cause is checked only where a file used as a folder is known to give ENOTDIR. On
    // Windows the checks above must do: the archive's name, no library words and some detail.
    EXPECT_EQ(status.message(), what + " ni mogoče ustvariti: del poti ni mapa, ampak datoteka.");
    EXPECT_EQ(status.kind(), platform::Status::Kind::Io);
    EXPECT_NE(status.detail().find(std::strerror(ENOTDIR)), std::string::npos) << status.detail();
#endif
}

} // namespace
