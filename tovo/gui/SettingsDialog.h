#pragma once
// The dialog in which the operator edits the transfer settings of the chosen data set
// ("Nastavitve za uporabnika ..."). It fills itself from the record when it is created and
// writes nothing; the settings command reads it back after "V redu".

#include "tovo/core/TransferSettings.h"
#include "tovo/gui/ButtonOnlyDialog.h"
#include "tovo/gui/MessageBoxes.h"

#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class SettingsDialog;
}

class QToolButton;

namespace tovo {

class SettingsDialog final : public ButtonOnlyDialog
{
    Q_OBJECT

public:
    // The folder selection of the output folder's browse button: (parent, caption, start
    // folder) -> the chosen folder, empty when none was chosen.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;

    SettingsDialog(const TransferSettings& settings, QWidget* owner);
    ~SettingsDialog() override;
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // Copies the controls into the record (hidden controls too); the tax number is not on
    // the dialog and stays as it is.
    void readInto(TransferSettings& settings) const;

    // The installation's warning period (OverdueDays), shown while the record has no
    // OpozoriloDni of its own and not written unless the operator changes it.
    void setInstallOverdueDays(int days);

    // The output folder as the operator left it.
    QString outputFolder() const;

    // The folder the browse button starts at: the field's folder, "c:\" (the root on other
    // systems) for an empty field, the root for a folder that does not exist.
    QString browseStartFolder() const;
    void browseFolder();

    // Replaces the system's folder dialog (tests); an empty function restores it.
    static void setFolderChooser(FolderChooser chooser);

    // The hint of the ID field.
    static QString archiveIdHint();

    // The data set has no TOVO.INI yet: a line at the top of the dialog says so and where
    // the transfer code comes from; the dialog grows by that line.
    void showNewDataSetNote();

    // The questions of "V redu" (a choice that delivers nothing); real boxes unless set.
    void setMessageBoxes(MessageBoxes& boxes) { m_boxes = &boxes; }

private:
    void fill(const TransferSettings& settings);
    // The e-mail panel shows while the archive goes by e-mail or a notification is asked for.
    void showEmailPanel();
    void showFtpPanel();
    void showStartDate();
    void confirm();
    // True when the settings deliver the archive, or the operator chose to keep them all the
    // same (the archive would stay in the output folder).
    bool deliveryAccepted();

    std::unique_ptr<Ui::SettingsDialog> m_ui;
    QToolButton* m_browse = nullptr;
    MessageBoxes m_ownBoxes;
    MessageBoxes* m_boxes = &m_ownBoxes;
    bool m_ownOverdueDays = false; // the record has an OpozoriloDni of its own
    int m_shownOverdueDays = 0;    // the value the field showed before the operator
};

} // namespace tovo
