#include "tovo/shell/tovo1.h"

#include "tovo/shell/MainWindowOperator.h"
#include "tovo/shell/TransferChain.h"
#include "ui_tovo1.h"

#include <QSet>
#include <QTextCursor>

#include <initializer_list>
#include <memory>

namespace {

// Forms whose run is under way. The run processes window events while it works; a click
// that arrives then must not start a second run that empties the work folder under the
// first one.
QSet<const TForm1*>& runningForms()
{
    static QSet<const TForm1*> forms;
    return forms;
}

// Disables the window's commands, list and root selector for the duration of a run and
// gives each back its previous state on every way out.
class ControlsLock
{
public:
    ControlsLock(const TForm1& form, std::initializer_list<QWidget*> widgets)
        : m_widgets(widgets), m_form(&form)
    {
        for (QWidget* w : m_widgets) {
            m_wasEnabled.push_back(w->isEnabled());
            w->setEnabled(false);
        }
        runningForms().insert(m_form);
    }
    ~ControlsLock()
    {
        runningForms().remove(m_form);
        for (size_t k = 0; k < m_widgets.size(); ++k) {
            m_widgets[k]->setEnabled(m_wasEnabled[k]);
        }
    }
    ControlsLock(const ControlsLock&) = delete;
    ControlsLock& operator=(const ControlsLock&) = delete;

private:
    std::vector<QWidget*> m_widgets;
    std::vector<bool> m_wasEnabled;
    const TForm1* m_form;
};

} // namespace

bool TForm1::runInProgress() const
{
    return runningForms().contains(this);
}

// The transfer run that "Začni" starts.
void TForm1::Button1Click()
{
    if (runningForms().contains(this)) {
        return;
    }
    ControlsLock lock(*this, {m_ui->ComboBox1, m_ui->ListBox1, m_ui->Button2, m_ui->Button3,
                              m_ui->Button4, m_ui->Button5, m_ui->Button1});

    tovo::MainWindowOperator op(*this);
    tovo::MainWindowSelection selection(*this);
    tovo::runTransfer(startup, m_session, m_settings, selection, op,
                      reinterpret_cast<void*>(winId()));
    showLastTransfer();
}

void TForm1::clearProgress()
{
    m_ui->Memo1->clear();
}

void TForm1::setProgressVisible(bool visible)
{
    m_ui->Memo1->setVisible(visible);
    if (visible) {
        m_ui->Memo1->raise();
    }
}

void TForm1::addProgressLine(const QString& line)
{
    m_ui->Memo1->appendPlainText(line);
}

void TForm1::appendToLastProgressLine(const QString& text)
{
    QTextCursor cursor(m_ui->Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

QProgressBar* TForm1::progressBar(int bar) const
{
    return bar == 1 ? m_ui->ProgressBar1 : m_ui->ProgressBar2;
}
