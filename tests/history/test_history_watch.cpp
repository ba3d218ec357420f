// What the history tells an office that does not open it: the overdue check as a table of
// histories, the failed unattended run since the last delivery, and the unattended mark of
// records written before it existed.

#include "tovo/history/HistoryWatch.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using tovo::HistoryLine;
using tovo::TransferRecord;

// The fixed present of these tests, in local time. It is handed to checkOverdue in place of the
// clock, so the dates in the expected texts hold on whatever day the tests run.
const QDateTime kNow(QDate(2025, 3, 20), QTime(12, 0));

// Ends each run 60 seconds after its start. That is why a run started two days before kNow, on 18
// March at 12:00, appears in the expected texts as 12:01: they show the end, not the start.
TransferRecord run(const char* id, const QDateTime& started, const char* outcome, bool unattended,
                   const char* failure = "")
{
    TransferRecord r;
    r.runId = QString::fromLatin1(id);
    r.started = started;
    r.ended = started.addSecs(60);
    r.dataSet = QStringLiteral("FIRMA24.P");
    r.copyMode = QLatin1String(tovo::record::kCopyWhole);
    r.route = QLatin1String(tovo::record::kRouteFtp);
    r.notification = QLatin1String(tovo::record::kNotificationNotAsked);
    r.outcome = QLatin1String(outcome);
    r.unattended = unattended;
    // Only an unattended run gets an exit code; a run at the window keeps the default of the
    // field. The outcome has to be assigned before this, because succeeded() judges the record by
    // it.
    if (unattended)
        r.exitCode = r.succeeded() ? 0 : 1;
    r.failure = QString::fromUtf8(failure);
    return r;
}

// Position in the vector decides, not the start time: each success overwrites the one before it,
// so runs must be given in the order they were appended. Without a success the result is empty,
// which checkOverdue takes to mean that nothing was ever delivered.
std::optional<TransferRecord> lastDelivery(const std::vector<TransferRecord>& runs)
{
    std::optional<TransferRecord> last;
    for (const TransferRecord& r : runs)
        if (r.succeeded())
            last = r;
    return last;
}

TEST(OverdueCheck, EveryKindOfHistory)
{
    const char* delivered = tovo::record::kOutcomeDelivered;
    const char* failed = tovo::record::kOutcomeNotDelivered;
    // With days at 0 the warning is off, and even a delivery 400 days old is not overdue.
    // Otherwise a missing delivery is overdue whatever the limit, and an old one only once it
    // passes the limit: with a limit of 7, the run that ended on 10 March at 12:01 is nearly ten
    // days old at kNow and so overdue.
    const struct
    {
        const char* name;
        std::vector<TransferRecord> runs;
        int days;
        bool overdue;
        const char* text; // a part of the text
    } cases[] = {
        {"no runs", {}, 7, true, "Opozorilo: uspešnega prenosa še ni bilo."},
        {"recent delivery",
         {run("a", kNow.addDays(-2), delivered, true)},
         7,
         false,
         "Zadnji uspešen prenos: 18.03.2025 12:01"},
        {"old delivery",
         {run("a", kNow.addDays(-10), delivered, true)},
         7,
         true,
         "Opozorilo: zadnji uspešen prenos (10.03.2025 12:01) je starejši od 7 dni."},
        {"old delivery, one day",
         {run("a", kNow.addDays(-2), delivered, false)},
         1,
         true,
         "starejši od 1 dneva."},
        {"only failures",
         {run("a", kNow.addDays(-1), failed, true), run("b", kNow.addDays(-2), failed, false)},
         7,
         true,
         "Opozorilo: uspešnega prenosa še ni bilo."},
        {"old delivery, failures since",
         {run("a", kNow.addDays(-30), delivered, false), run("b", kNow.addDays(-1), failed, true)},
         7,
         true,
         "je starejši od 7 dni."},
        {"notification failed counts as delivered",
         {run("a", kNow.addDays(-1), tovo::record::kOutcomeNotificationFailed, true)},
         7,
         false,
         "Zadnji uspešen prenos:"},
        {"warning off, no runs", {}, 0, false, "izklopljeno"},
        {"warning off, old delivery",
         {run("a", kNow.addDays(-400), delivered, true)},
         0,
         false,
         "izklopljeno"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check sees only the last success, so failures before or after it cannot change the
        // answer. In "old delivery, failures since" the run of 30 days ago alone makes it overdue.
        const tovo::OverdueCheck check = tovo::checkOverdue(lastDelivery(c.runs), c.days, kNow);
        EXPECT_EQ(check.overdue, c.overdue);
        EXPECT_TRUE(check.text.contains(QString::fromUtf8(c.text))) << check.text.toStdString();
    }
}

TEST(OverdueCheck, TheLimitIsTheDeliveryTimePlusTheDays)
{
    // Starting 60 seconds earlier cancels the minute that run() adds, so the end falls on 13 March
    // at 12:00 exactly and the end plus seven days is kNow itself.
    const TransferRecord r = run("a", kNow.addDays(-7).addSecs(-60), "delivered", true);
    // Ended exactly seven days ago: not yet older.
    EXPECT_FALSE(tovo::checkOverdue(r, 7, kNow).overdue);
    // One second past the limit is enough, so the comparison is strict and made on the full time,
    // not on whole days.
    EXPECT_TRUE(tovo::checkOverdue(r, 7, kNow.addSecs(1)).overdue);
}

TEST(FailedUnattendedRun, TheNewestSinceTheLastDelivery)
{
    const char* delivered = tovo::record::kOutcomeDelivered;
    const char* failed = tovo::record::kOutcomeNotDelivered;
    // A success of either kind clears the failures before it, while a failure at the window
    // neither counts nor hides an earlier unattended one. With b failing unattended and c then
    // failing at the window, b is still shown; had c been unattended too, c would be shown.
    const struct
    {
        const char* name;
        std::vector<TransferRecord> runs; // in the order appended
        const char* shown;                // run id; nullptr for none
    } cases[] = {
        {"no runs", {}, nullptr},
        {"only a delivery", {run("a", kNow.addDays(-1), delivered, true)}, nullptr},
        {"an unattended failure",
         {run("a", kNow.addDays(-3), delivered, true), run("b", kNow.addDays(-1), failed, true)},
         "b"},
        {"the newest of two",
         {run("b", kNow.addDays(-2), failed, true),
          run("c", kNow.addDays(-1), tovo::record::kOutcomeError, true)},
         "c"},
        {"a later delivery clears it",
         {run("b", kNow.addDays(-2), failed, true), run("c", kNow.addDays(-1), delivered, true)},
         nullptr},
        {"a later delivery at the window clears it",
         {run("b", kNow.addDays(-2), failed, true), run("c", kNow.addDays(-1), delivered, false)},
         nullptr},
        {"a failure at the window is no unattended one",
         {run("b", kNow.addDays(-1), failed, false)},
         nullptr},
        {"a failure at the window after it leaves it shown",
         {run("b", kNow.addDays(-2), failed, true), run("c", kNow.addDays(-1), failed, false)},
         "b"},
        {"a damaged archive",
         {run("b", kNow.addDays(-1), tovo::record::kOutcomeDamaged, true)},
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HistoryLine> lines;
        // The function works on history lines, so each record is wrapped in one. The order is
        // kept, because "newest" and "since the last delivery" both depend on it.
        for (const TransferRecord& r : c.runs)
            lines.push_back(HistoryLine::of(r));
        const std::optional<TransferRecord> shown = tovo::failedUnattendedRun(lines);
        ASSERT_EQ(shown.has_value(), c.shown != nullptr);
        // The assertion above also passes when both sides are empty, so the result may be read
        // only after this test.
        if (shown) {
            EXPECT_EQ(shown->runId, QString::fromLatin1(c.shown));
        }
    }
}

TEST(FailedUnattendedRun, TheTextSaysWhatWhenAndWhy)
{
    // The run ends at 02:31, so the 02:30 in the expected text shows that this message names the
    // start, unlike the one about the last delivery. The failure has two lines to show that its
    // line break survives below the headline.
    const TransferRecord r =
        run("b", QDateTime(QDate(2025, 3, 19), QTime(2, 30)), tovo::record::kOutcomeNotDelivered,
            true, "Prijava na FTP strežnik ni uspela.\nPrepis podatkov ni bil uspešen!");
    EXPECT_EQ(tovo::failedUnattendedText(r),
              QStringLiteral("Samodejni prenos 19.03.2025 02:30 ni uspel (ni preneseno).\n"
                             "Prijava na FTP strežnik ni uspela.\n"
                             "Prepis podatkov ni bil uspešen!"));
}

TEST(UnattendedMark, IsWrittenAndOlderRecordsHaveItByTheirExitCode)
{
    // A written mark wins over the exit code: false together with exit code 1 stays false. Only
    // when the mark is absent does the exit code decide, a number meaning unattended and null
    // meaning a run at the window.
    const struct
    {
        const char* name;
        const char* json;
        bool unattended;
    } cases[] = {
        {"written true",
         R"({"runId":"x","started":"2025-03-19T02:30:00+01:00","exitCode":1,)"
         R"("unattended":true})",
         true},
        {"written false with an exit code",
         R"({"runId":"x","started":"2025-03-19T02:30:00+01:00","exitCode":1,"unattended":false})",
         false},
        {"older record of --run",
         R"({"runId":"x","started":"2025-03-19T02:30:00+01:00","exitCode":1})", true},
        {"older record of the window",
         R"({"runId":"x","started":"2025-03-19T02:30:00+01:00","exitCode":null})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r =
            TransferRecord::fromJson(QJsonDocument::fromJson(QByteArray(c.json)).object());
        // Reading can fail, and the result is dereferenced next, so this must stop the test.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->unattended, c.unattended);
    }
    // This record carries exit code 0 from run(), and keeps it when the mark is changed below.
    TransferRecord written = run("a", kNow, tovo::record::kOutcomeDelivered, true);
    EXPECT_EQ(written.toJson().value("unattended"), QJsonValue(true));
    written.unattended = false;
    // False has to be written out and not left away. A record with exit code 0 and no mark would
    // be read back as unattended by the rule for older records.
    EXPECT_EQ(written.toJson().value("unattended"), QJsonValue(false));
}

} // namespace
