#pragma once
// Names of the archive: the file name in the output folder (from the data set's name), its
// path, and the name under which an upload stores it.

#include "platform/Status.h"

#include <QString>

namespace tovo {

// The archive name of a data set as listed (upper case):
// - a name containing "._" gets ".ZIP" appended as it stands;
// - otherwise the name without leading and trailing blanks: longer than 9 characters, its
//   first 8 characters + ".ZIP"; at most 9 characters with a point as second-to-last
//   character, the name without that point + ".ZIP"; anything else as it stands.
QString archiveName(const QString& dataSet);

// The output folder with a trailing separator ensured, followed by the archive name.
QString archivePath(const QString& outputFolder, const QString& name);

// Tax number + ID + ".zip". Fails when the result could leave the service folder or
// disturb the transfer (a path separator, "..", a control character) or is only ".zip".
platform::Result<QString> remoteArchiveName(const QString& taxNumber, const QString& id);

} // namespace tovo
