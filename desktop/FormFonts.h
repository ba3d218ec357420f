#pragma once
// The forms were drawn for MS Sans Serif, Tahoma and Arial. Where a workstation lacks them,
// wider fonts take their place and cut the captions; metric-compatible stand-ins keep the
// forms as drawn.

#include <QString>
#include <QStringList>

namespace desktop {

// The folders searched for the stand-in font files, in order: "fonts" beside the program,
// then (outside Windows) the folder of Debian's Wine fonts.
QStringList standInFontFolders(const QString& programFolder);

// For each design family the workstation lacks, registers its stand-in for this process:
// the MS Sans Serif and Tahoma clones from the first folder of `folders` that holds them,
// and Liberation Sans for Arial. Returns the design families that now have a stand-in.
QStringList useStandInFonts(const QStringList& folders);

} // namespace desktop
