#pragma once
// TfSetup: the dialog in which the operator edits the transfer settings of the chosen data
// set. It fills itself from the record when it is created and writes nothing; the settings
// command reads it back after "V redu".

#include "tovo/prepare/TransferSettings.h"

#include "tovo/shell/ButtonOnlyDialog.h"
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TfSetup;
}

class QToolButton;

class TfSetup final : public ButtonOnlyDialog
{
    Q_OBJECT

public:
    // The folder selection of the output folder's browse button: (parent, caption, start
    // folder) -> the chosen folder, empty when none was chosen.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;

    TfSetup(const tovo::TransferSettings& settings, QWidget* owner);
    ~TfSetup() override;
    TfSetup(const TfSetup&) = delete;
    TfSetup& operator=(const TfSetup&) = delete;

    // Copies the controls into the record (hidden controls too); DS is not on the dialog and
    // stays as it is.
    void readInto(tovo::TransferSettings& settings) const;

    // The output folder as the operator left it.
    QString outputFolder() const;

    // The folder the browse button starts at: the field's folder, "c:\" (the root on other
    // systems) for an empty field, the root for a folder that does not exist.
    QString browseStartFolder() const;
    void browseFolder();

    // Replaces the system's folder dialog (tests); an empty function restores it.
    static void setFolderChooser(FolderChooser chooser);

    // The hint of the ID field.
    static QString idHint();

    void CheckBox2Click();
    void CheckBox3Click();
    void cbFTPClick();
    void kopiraj1Click();

private:
    void FormCreate(const tovo::TransferSettings& settings);
    void Button1Click();

    std::unique_ptr<Ui::TfSetup> m_ui;
    QToolButton* m_browse = nullptr;
};
