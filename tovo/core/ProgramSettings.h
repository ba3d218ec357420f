#pragma once
// The program settings file tovo.ini beside the program: the installation root and data set
// chosen last ([Setup] Skupno and Userdir). The window, the run and the commands without a
// window read and write it through this class alone.

#include "platform/Status.h"

#include <QString>

namespace tovo {

// A root and data set as tovo.ini remembers them.
struct RememberedChoice
{
    QString root;    // Skupno
    QString dataSet; // Userdir
};

// A root in the form the program lists, runs and remembers it: upper case (as names are held)
// with its trailing separator, however the operator typed it.
QString heldRoot(const QString& root);

class ProgramSettings
{
public:
    // `programFolder` ends with a separator.
    explicit ProgramSettings(const QString& programFolder);

    const QString& path() const { return m_path; }

    // The remembered choice, upper-cased as the program holds names, the root with its
    // separator (heldRoot); empty texts when the file or a key is missing. The file is read
    // once; one beyond platform::kMaxIniFileBytes is not read, and the failure
    // (platform::tooLargeMessage) names it.
    platform::Result<RememberedChoice> read() const;

    // Writes Skupno, then Userdir, leaving every other line of the file as it is. The Status
    // of the first write that fails ("Unable to write to <path>", or the file too large).
    platform::Status remember(const QString& root, const QString& dataSet) const;

private:
    QString m_path;
};

} // namespace tovo
