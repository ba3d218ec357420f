#pragma once
// The main window of the transfer program: the installation roots, the data sets of the
// chosen root, and the commands of a transfer.

#include "tovo/core/TransferSession.h"
#include "tovo/prepare/TransferSettings.h"
#include "tovo/shell/MessageBoxes.h"
#include "tovo/shell/StartupContext.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QProgressBar;

namespace Ui {
class TForm1;
}

namespace tovo {
class UpdateCheck;
}

class TForm1 final : public QWidget
{
    Q_OBJECT

public:
    // `boxes` answers the message boxes; nullptr shows real ones. Start-up itself runs in
    // FormCreate, so that the caller sees whether the program may go on.
    explicit TForm1(tovo::StartupInputs inputs, tovo::MessageBoxes* boxes = nullptr,
                    QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Start-up: false when the program must end (VERANT not set), after the operator has
    // seen the message.
    bool FormCreate();

    // True while a transfer run is under way.
    bool runInProgress() const;

    // Replaces the update check of start-up (tests).
    void setUpdateCheck(std::unique_ptr<tovo::UpdateCheck> check);

    QString outputFolder() const;
    void setOutputFolder(const QString& folder);

    // A modal message with an OK button ("\r" is a line break).
    void showMessage(const QString& text);
    // The settings command; false when the confirmed settings could not be written (the
    // error has been shown).
    bool runSettingsCommand();
    // The general error report.
    void showError(const QString& text);

    // The progress list of a run, which covers the data-set list while it is shown.
    void clearProgress();
    void setProgressVisible(bool visible);
    void addProgressLine(const QString& line);
    void appendToLastProgressLine(const QString& text);
    // The bar beside the buttons: 1 the left one, 2 the right one.
    QProgressBar* progressBar(int bar) const;

    // The root as the selector shows it, typed or chosen.
    QString rootText() const;
    // The data set selected in the list; nothing when none is.
    std::optional<QString> selectedDataSet() const;

    // Path of the program settings file beside the program.
    QString programSettingsPath() const;

    // What the window keeps from one run to the next: the chosen root (Skupno) and data
    // set (Userdir), the accounts, the notification address, the last run.
    const tovo::TransferSession& session() const { return m_session; }
    // The chosen data set's transfer settings (TOVO.INI) as the last run or settings
    // command loaded them; their Dest is the output folder the window started with.
    const tovo::TransferSettings& transferSettings() const { return m_settings; }

    tovo::StartupContext startup;
    QString listedRoot; // the root whose data sets ListBox1 shows, with a trailing separator
    QStringList dataSetList;

public slots:
    void ComboBox1Change();
    void ListBox1Click();
    void Button1Click(); // the transfer run
    void Button2Click(); // the settings of the chosen data set
    void Button3Click();
    void Button4Click();
    void Button5Click(); // the transfer history of the chosen data set

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDataSetList();
    void onListRowChanged();
    void placeVersionLabel();
    void showMakerTexts();
    // "Zadnji uspešen prenos: ..." of the selected data set; empty without a selection.
    void showLastTransfer();
    // The history file of the selected data set; empty without a selection.
    QString selectedHistoryPath() const;

    std::unique_ptr<Ui::TForm1> m_ui;
    tovo::TransferSession m_session{startup.install}; // after startup, which holds the install
    tovo::TransferSettings m_settings;
    tovo::StartupInputs m_inputs;
    tovo::MessageBoxes m_defaultBoxes;
    tovo::MessageBoxes* m_boxes;
    std::unique_ptr<tovo::UpdateCheck> m_updateCheck;
    bool m_filling = false;              // the program itself changes the list's selection
    bool m_rootFieldLosingFocus = false; // the root selector's text field is being left
};
