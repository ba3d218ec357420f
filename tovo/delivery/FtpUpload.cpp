#include "tovo/delivery/FtpUpload.h"

#include <QFileInfo>

namespace tovo {

FtpUpload::FtpUpload(RunOperator& op, const InstallSettings& install, TFTPdata& account,
                     QString& notificationAddress)
    : m_op(op), m_install(install), m_account(account), m_notificationAddress(notificationAddress)
{
}

platform::Result<bool> FtpUpload::UploadArchive(const QString&, const QString&, const QString&)
{
    return false; // being written
}

qint64 LocalFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace tovo
