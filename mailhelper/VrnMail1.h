#pragma once
// The mail helper's only form. It stays hidden: it reads the request, hands the message to
// the mail client and ends. Only when an error stops the work does it open, showing the log.

#include "platform/Status.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TForm4;
}

class TForm4 final : public QWidget
{
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    // All the work of one run, given the program's arguments (argument 0 is the program,
    // argument 1 the request file). Afterwards `shouldShow()` says whether the window is
    // to open: only when an error stopped the work.
    void FormCreate(const QStringList& arguments);
    bool shouldShow() const { return m_show; }

    // The log as saved to the error file (Memo1 shows the same lines).
    const QStringList& log() const { return m_log; }

    // The folder of the error file, with a trailing separator; the program's folder
    // unless set.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    // How an error that stops the work is reported; a message box unless set.
    void setErrorReport(std::function<void(const QString&)> report)
    {
        m_errorReport = std::move(report);
    }

    TForm4(const TForm4&) = delete;
    TForm4& operator=(const TForm4&) = delete;

private:
    void addLog(const QString& line);
    platform::Status work(const QString& requestPath);

    std::unique_ptr<Ui::TForm4> m_ui;
    QStringList m_log;
    QString m_programFolder;
    std::function<void(const QString&)> m_errorReport;
    bool m_show = true;
};
