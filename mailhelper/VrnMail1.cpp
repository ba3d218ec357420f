#include "mailhelper/VrnMail1.h"

#include "desktop/PlainMessageBox.h"
#include "mailhelper/MailRequest.h"
#include "mailhelper/sendemail.h"
#include "ui_VrnMail1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TForm4::TForm4(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TForm4>())
{
    m_ui->setupUi(this);
}

TForm4::~TForm4() = default;

void TForm4::addLog(const QString& line)
{
    m_log.append(line);
}

void TForm4::FormCreate(const QStringList& arguments)
{
    // Without a request file there is nothing to do and nothing to tell.
    if (arguments.size() < 2 || !QFileInfo(arguments.at(1)).isFile()) {
        m_show = false;
        return;
    }
    const QString requestPath = arguments.at(1);
    if (platform::Status status = work(requestPath); !status) {
        // The request file stays and the window opens with the log, so that the user sees
        // what was to be sent.
        const QString text = QString::fromStdString(status.message());
        if (m_errorReport) {
            m_errorReport(text);
        } else {
            desktop::showPlainMessage(this, QCoreApplication::applicationName(), text);
        }
        return;
    }
    QFile::remove(requestPath);
    m_show = false;
}

platform::Status TForm4::work(const QString& requestPath)
{
    const vrnmail::MailRequest request = vrnmail::readMailRequest(requestPath);

    // The design-time text of Memo1 gives way to the log.
    m_log.clear();
    m_ui->Memo1->clear();
    addLog(request.recipient);
    addLog(request.subject);
    addLog(request.text);
    for (const QString& path : request.attachments) {
        addLog(path);
    }

    QString folder = m_programFolder;
    if (folder.isEmpty()) {
        folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/');
    }
    platform::NativeWindow parent = nullptr;
#ifdef Q_OS_WIN
    parent = reinterpret_cast<platform::NativeWindow>(winId());
#endif
    const platform::Result<int> sent =
        vrnmail::SendMapiMessage(request.subject, request.text, request.recipient,
                                 request.attachments, m_log, folder + "VrnMail.err", parent);
    // SendMapiMessage closes the log with its not-sent line; Memo1 shows the whole log.
    m_ui->Memo1->setPlainText(m_log.join(u'\n'));
    return sent.ok() ? platform::Status() : sent.status();
}
