// Every form of both programs read as the operator sees it: no caption cut, no control over
// another. Each form is checked with the stand-in fonts that the programs register (the
// fonts that scripts/setup installs) and with a plain, wider fallback font.

#include "support_form_fit.h"

#include "desktop/FormFonts.h"
#include "history_samples.h"
#include "installation_fixture.h"
#include "mailhelper/MailHelperWindow.h"
#include "recorded_boxes.h"
#include "tovo/core/TransferSettings.h"
#include "tovo/gui/EndDateDialog.h"
#include "tovo/gui/HistoryDialog.h"
#include "tovo/gui/MainWindow.h"
#include "tovo/gui/ScheduleDialog.h"
#include "tovo/gui/SettingsDialog.h"

#include <QCheckBox>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QStringList& kDesignFamilies = formfit::designFamilies();
const QString& kFallback = formfit::fallbackFamily();

enum class Fonts
{
    StandIns,
    Fallback
};

std::string fontsName(const testing::TestParamInfo<Fonts>& info)
{
    return info.param == Fonts::StandIns ? "StandInFonts" : "FallbackFont";
}

class FormFitTest : public testing::TestWithParam<Fonts>
{
protected:
    void SetUp() override
    {
        formfit::forgetFontChoices();
        if (GetParam() == Fonts::StandIns) {
            const QStringList replaced = desktop::useStandInFonts(
                desktop::standInFontFolders(QStringLiteral(TOVO_BINARY_DIR)));
            // The workstation of the tests has none of the design fonts: every design family
            // needs its stand-in, which scripts/setup installs.
            ASSERT_EQ(replaced, kDesignFamilies);
            expectFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                            QStringLiteral("Liberation Sans")});
        } else {
            formfit::useFallbackFont();
            expectFamilies({kFallback, kFallback, kFallback});
        }
    }

    void TearDown() override { formfit::forgetFontChoices(); }

    static void expectFamilies(const QStringList& expected)
    {
        for (qsizetype k = 0; k < kDesignFamilies.size(); ++k) {
            EXPECT_EQ(QFontInfo(QFont(kDesignFamilies[k], 8)).family(), expected[k])
                << kDesignFamilies[k].toStdString();
        }
    }

    static void expectWhole(const QWidget& form, const std::string& state)
    {
        const QStringList found = formfit::faults(form);
        EXPECT_TRUE(found.isEmpty())
            << state << ":\n  " << found.join(QStringLiteral("\n  ")).toStdString();
    }
};

// With the maker's credit line and links of an installation; a credit line longer than the
// window was drawn for widens the window rather than being cut.
TEST_P(FormFitTest, MainWindowReadsWhole)
{
    for (const QString& maker :
         {QStringLiteral("Program za prenos podatkov: Izdelovalec d.o.o."),
          QStringLiteral("Program za prenos podatkov: Izdelovalec računovodskih programov d.o.o., "
                         "Ljubljana")}) {
        programtest::Installation installation;
        installation.makeFolders(QStringLiteral("root"), {QStringLiteral("FIRMA.P")});
        // The longer of the last-transfer lines: a transfer arrived.
        installation.writeFile(QStringLiteral("root/FIRMA.P/ZGODOVINA.JSONL"),
                               programtest::sampleHistory().front().toJsonLine());
        installation.setEnvironment("VERANT", installation.path(QStringLiteral("root")));
        installation.writeFile(QStringLiteral("prog/install.ini"),
                               "\xEF\xBB\xBF[Install]\r\nMakerName=" + maker.toUtf8() +
                                   "\r\nMakerWebsite=https://www.example.invalid/\r\n"
                                   "MakerEmail=info@example.invalid\r\n");
        programtest::RecordedBoxes boxes;
        tovo::MainWindow form(installation.inputs(), &boxes);
        ASSERT_TRUE(form.start());
        EXPECT_EQ(boxes.errors, QStringList());
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("makerNameLabel"))->text(), maker);
        EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("lastTransferLabel"))
                        ->text()
                        .startsWith(QStringLiteral("Zadnji uspešen prenos: ")));
        expectWhole(form, "main window, maker " + maker.toStdString());
        EXPECT_GE(form.width(), 311);
    }
}

// Each combination of the options that show and hide controls: mail or notification (the
// e-mail panel), FTP (the transfer-code panel), and the copy mode (date field, question).
TEST_P(FormFitTest, SettingsDialogReadsWholeInEveryState)
{
    for (int state = 0; state < 12; ++state) {
        tovo::TransferSettings settings;
        settings.mailArchive = (state & 1) != 0;
        settings.notifyAfterUpload = false;
        settings.ftpUpload = (state & 2) != 0;
        const int copy = state >> 2; // 0: neither mode, 1: all, 2: newer than a date
        settings.copyWhole = copy == 1;
        settings.copyFromStartDate = copy == 2;
        settings.outputFolder = QStringLiteral("C:\\KARVEN\\PRENOS");
        settings.transferCode = QStringLiteral("SERVIS1");
        settings.email = QStringLiteral("servis@example.com");
        tovo::SettingsDialog dialog(settings, nullptr);
        dialog.setWindowTitle(QStringLiteral("Nastavitve za uporabnika FIRMA.P"));
        expectWhole(dialog, "settings state " + std::to_string(state));
    }
}

TEST_P(FormFitTest, EndDatePromptReadsWhole)
{
    tovo::EndDateDialog prompt(nullptr);
    expectWhole(prompt, "end-date prompt");
    // The whole question shows: the wrapped text ends within the label.
    auto* question = prompt.findChild<QLabel*>(QStringLiteral("questionLabel"));
    ASSERT_NE(question, nullptr);
    EXPECT_GE(question->height(), question->heightForWidth(question->width()));
}

TEST_P(FormFitTest, HistoryDialogReadsWhole)
{
    tovo::HistoryDialog dialog(programtest::sampleHistoryLines(), QStringLiteral("FIRMA19.P"),
                               nullptr);
    expectWhole(dialog, "history dialog");
    tovo::HistoryDialog empty({}, QStringLiteral("FIRMA19.P"), nullptr);
    expectWhole(empty, "history dialog without runs");
}

TEST_P(FormFitTest, ScheduleDialogReadsWhole)
{
    tovo::ScheduleDialog none(
        nullptr, QStringLiteral("/k/"), QStringLiteral("FIRMA19.P"), [](const QString&) {},
        nullptr);
    expectWhole(none, "schedule dialog without a scheduler");
}

TEST_P(FormFitTest, MailHelperWindowReadsWhole)
{
    MailHelperWindow form;
    expectWhole(form, "VrnMail window");
}

INSTANTIATE_TEST_SUITE_P(Fonts, FormFitTest, testing::Values(Fonts::StandIns, Fonts::Fallback),
                         fontsName);

// The check itself: a caption made longer than its control, and a control moved onto its
// neighbour, are both reported by name.
TEST(FormFitCheck, ReportsALongerCaptionAndAnOverlap)
{
    tovo::SettingsDialog dialog(tovo::TransferSettings{}, nullptr);
    ASSERT_TRUE(formfit::faults(dialog).isEmpty())
        << formfit::faults(dialog).join('\n').toStdString();

    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    ok->setText(QStringLiteral("V redu, shrani nastavitve"));
    QStringList found = formfit::faults(dialog);
    ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
    EXPECT_TRUE(found[0].startsWith(QStringLiteral("okButton: \"V redu, shrani nastavitve\"")));
    ok->setText(QStringLiteral("V redu"));

    auto* costCentres = dialog.findChild<QCheckBox*>(QStringLiteral("costCentresCheck"));
    ASSERT_NE(costCentres, nullptr);
    costCentres->setText(costCentres->text() + QStringLiteral(" in oddelki"));
    found = formfit::faults(dialog);
    ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
    EXPECT_TRUE(
        found[0].startsWith(QStringLiteral("costCentresCheck: \"stroškovna mesta in oddelki\"")));

    costCentres->setText(QStringLiteral("stroškovna mesta"));
    costCentres->move(costCentres->x() + 40, costCentres->y());
    found = formfit::faults(dialog);
    EXPECT_EQ(found, QStringList{QStringLiteral("costCentresCheck and bankAccountsCheck overlap")});

    costCentres->move(dialog.width() - 20, costCentres->y());
    found = formfit::faults(dialog);
    EXPECT_TRUE(found.contains(QStringLiteral("costCentresCheck is cut by the edge of its parent")))
        << found.join('\n').toStdString();
}

} // namespace
