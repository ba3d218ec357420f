/*
 * Reads the CA bundle file that libcurl names as its default; with no name or an unreadable file
 * the result is empty.
 */
#include "tovo/net/SystemAuthorities.h"

#include <QFile>
#include <curl/curl.h>

namespace tovo::curl {

QByteArray systemAuthorities()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->cainfo == nullptr)
        return {};
    QFile file(QString::fromLocal8Bit(info->cainfo));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tovo::curl
