// "Zgodovina" as the clerk reads it: what a run did and why it was not delivered first, the
// technical details only after "Podrobnosti", every size in one form.

#include "form_widgets.h"
#include "history_samples.h"
#include "tovo/gui/HistoryDialog.h"

#include <QAbstractItemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using programtest::control;

// The sample runs, the newest with an archive of 72 812 345 bytes confirmed by the server.
std::vector<tovo::HistoryLine> runsWithConfirmation()
{
    // Only the newest run, index 0, is altered. The other samples keep their own size and outcome,
    // which the list test reads back in rows 1 and 2.
    std::vector<tovo::TransferRecord> runs = programtest::sampleHistory();
    // 72 812 345 bytes must read as "72,8 MB": divided by 1 000 000 and rounded to one decimal.
    // Dividing by 1 048 576 would give 69,4 instead.
    runs[0].archiveSize = 72'812'345;
    runs[0].tries = 2;
    // The confirmation repeats the archive name and size of the record itself, so the details can
    // say that this archive lies on the server.
    runs[0].confirmation =
        tovo::RecordedConfirmation{QStringLiteral("listing"), runs[0].archiveName, 72'812'345,
                                   QStringLiteral("SHA-256"), false};
    std::vector<tovo::HistoryLine> lines;
    for (const tovo::TransferRecord& run : runs)
        lines.push_back(tovo::HistoryLine::of(run));
    return lines;
}

TEST(HistoryDialog, TechnicalDetailsStayHiddenUntilAsked)
{
    tovo::HistoryDialog dialog(runsWithConfirmation(), QStringLiteral("FIRMA19.P"), nullptr);
    dialog.show();
    // The wait matters because isVisible() is true only for a widget whose window is shown as
    // well; without it the checks of hidden and shown parts would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* summary = control<QPlainTextEdit>(dialog, "summaryView");
    auto* details = control<QPlainTextEdit>(dialog, "detailsView");
    auto* button = control<QPushButton>(dialog, "detailsButton");
    auto* close = control<QPushButton>(dialog, "closeButton");

    EXPECT_EQ(button->text(), "Podrobnosti");
    EXPECT_TRUE(summary->isVisible());
    EXPECT_FALSE(details->isVisible());
    EXPECT_LE(close->geometry().bottom(), dialog.height()) << "the closed dialog ends below Zapri";
    // Child geometry is in the dialog's coordinates, so a top at or past the dialog's height means
    // that the details lie wholly beyond its lower edge. Opening them has to make the dialog
    // taller, which is checked after the click.
    EXPECT_LE(dialog.height(), details->geometry().top()) << "no room is kept for hidden details";
    const QString first = summary->toPlainText();
    // The whole text is compared, so a further line in the clerk's part fails here even if it is
    // not technical.
    EXPECT_EQ(first, QString::fromUtf8("Prenos: 20.03.2025 14:05\n"
                                       "Podatki: FIRMA19.P, obdobje 01.01.2025–20.03.2025\n"
                                       "Arhiv: FIRMA19P.ZIP, 72,8 MB\n"
                                       "Izid: preneseno"));
    for (const char* technical : {"SHA-256", "Pot:", "Potrditev", "bajtov", "poskusov"})
        EXPECT_FALSE(first.contains(QLatin1String(technical))) << technical;

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(details->isVisible());
    EXPECT_GE(dialog.height(), details->geometry().bottom());
    const QString more = details->toPlainText();
    // Each expected text carries a line break on both sides: it must be a complete line of the
    // details, not a fragment of a longer one.
    for (const char* line :
         {"\nSHA-256: 9f2b5c0e8d1a4f3b6c7d8e9f0a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c\n",
          "\nPot: FTP, poskusov: 2\n",
          "\nPotrditev: arhiv FIRMA19P.ZIP (72,8 MB) je v mapi servisa na strežniku, "
          "kontrolna vsota SHA-256 se ujema\n"})
        EXPECT_TRUE(more.contains(QString::fromUtf8(line))) << line << " in " << more.toStdString();

    // The reason of a run that was not delivered is in the clerk's part, the details stay shut
    // once closed again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(details->isVisible());
    auto* list = control<QTableView>(dialog, "runList");
    // Making row 1 current is enough to change the summary. That run failed, so its text has to
    // close with the outcome, the reason and the advice.
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_TRUE(summary->toPlainText().endsWith(
        QString::fromUtf8("Izid: arhiv z napako\nRazlog: Število datotek v kodiranih podatkih se "
                          "ne ujema.\nPonovite prenos!")))
        << summary->toPlainText().toStdString();
    // Choosing another run must not open the details again.
    EXPECT_FALSE(details->isVisible());
}

TEST(HistoryDialog, TheListReadsWhenWhatAndWhetherDelivered)
{
    tovo::HistoryDialog dialog(runsWithConfirmation(), QStringLiteral("FIRMA19.P"), nullptr);
    const QAbstractItemModel* model = control<QTableView>(dialog, "runList")->model();
    // The loop over the cells below counts to a fixed four, so a different number of columns ends
    // the test here.
    ASSERT_EQ(model->columnCount(), 4);
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Datum", "Obdobje", "Velikost", "Izid"}));
    const struct
    {
        int row;
        const char* cells[4];
    } rows[] = {
        {0, {"20.03.2025 14:05", "01.01.2025–20.03.2025", "72,8 MB", "preneseno"}},
        {1, {"15.03.2025 14:05", "01.01.2025–15.03.2025", "48,2 MB", "arhiv z napako"}},
        {2, {"10.03.2025 14:05", "01.01.2025–10.03.2025", "48,2 MB", "preneseno, brez obvestila"}},
    };
    for (const auto& r : rows)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(model->index(r.row, c).data().toString(), QString::fromUtf8(r.cells[c]))
                << "row " << r.row << " column " << c;
}

TEST(HistoryDialog, WithoutRunsNothingToDetail)
{
    // An empty history still opens: the summary explains that nothing is recorded and the button
    // has nothing to open.
    tovo::HistoryDialog dialog({}, QStringLiteral("FIRMA19.P"), nullptr);
    EXPECT_EQ(control<QPlainTextEdit>(dialog, "summaryView")->toPlainText(),
              QString::fromUtf8("Za te podatke ni zapisanih prenosov."));
    EXPECT_FALSE(control<QPushButton>(dialog, "detailsButton")->isEnabled());
}

} // namespace
