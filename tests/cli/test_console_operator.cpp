// The headless run's console: the progress list on standard output, messages on standard
// error, each message on a line of its own even where both streams end up in one place.

#include "tovo/cli/ConsoleOperator.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Lets a ConsoleOperator write into temporary files instead of the standard streams, then compares
// the bytes left in them. One test passes the same file for both streams, the other a file for
// each. The operator lives in an inner block, so it is gone before its output is read, while the
// files are closed later by their unique_ptr.
struct FileClose
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

QByteArray contentOf(std::FILE* file)
{
    // C requires a flush or a repositioning between writing and reading the same stream.
    std::fflush(file);
    // The position stands at the end after writing; reading from there would find nothing.
    std::rewind(file);
    QByteArray bytes;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, static_cast<qsizetype>(read));
    return bytes;
}

TEST(ConsoleOperator, AMessageEndsTheOpenProgressLineWhenBothStreamsShareOneFile)
{
    const std::unique_ptr<std::FILE, FileClose> both(std::tmpfile());
    ASSERT_TRUE(both);
    {
        // A progress line stays open so that text can be appended to it, as "...." is to RACN.DBF.
        // A message closes it first, and the last line, "Konec", gets its line end when the
        // operator is destroyed at the end of the block.
        tovo::ConsoleOperator op(both.get(), both.get(), std::nullopt);
        op.addProgressLine(QStringLiteral("Konec prepisovanja..."));
        op.showMessage(QStringLiteral("Obvestilo o prepisu podatkov je bilo poslano."));
        op.addProgressLine(QStringLiteral("RACN.DBF"));
        op.appendToLastProgressLine(QStringLiteral("...."));
        op.reportError(QStringLiteral("Napaka."));
        op.addProgressLine(QStringLiteral("Konec"));
    }
    EXPECT_EQ(contentOf(both.get()), QByteArray("Konec prepisovanja...\n"
                                                "Obvestilo o prepisu podatkov je bilo poslano.\n"
                                                "RACN.DBF....\n"
                                                "Napaka.\n"
                                                "Konec\n"));
}

TEST(ConsoleOperator, StandardOutputAloneHoldsTheProgressListLineByLine)
{
    const std::unique_ptr<std::FILE, FileClose> out(std::tmpfile());
    const std::unique_ptr<std::FILE, FileClose> err(std::tmpfile());
    ASSERT_TRUE(out && err);
    {
        tovo::ConsoleOperator op(out.get(), err.get(), std::nullopt);
        op.addProgressLine(QStringLiteral("Stiskanje podatkov"));
        op.showMessage(QStringLiteral("Sporočilo."));
        // An empty progress line still counts as a line and gives the blank one in the expected
        // output.
        op.addProgressLine(QString());
        op.addProgressLine(QStringLiteral("Konec"));
    }
    // The message between the progress lines leaves no trace here, not even an extra line end.
    EXPECT_EQ(contentOf(out.get()), QByteArray("Stiskanje podatkov\n\nKonec\n"));
    // The two escaped bytes are č in UTF-8.
    EXPECT_EQ(contentOf(err.get()), QByteArray("Sporo\xc4\x8dilo.\n"));
}

} // namespace
