#pragma once
// The forms were drawn for MS Sans Serif, Tahoma and Arial. Where a workstation lacks them,
// wider fonts take their place and cut the captions; metric-compatible stand-ins keep the
// forms as drawn.

#include <QFont>
#include <QString>
#include <QStringList>

namespace desktop {

// The folders searched for the stand-in font files, in order: "fonts" beside the program,
// then (outside Windows) the folder of Debian's Wine fonts.
QStringList standInFontFolders(const QString& programFolder);

// For each design family the workstation lacks, registers its stand-in for this process:
// the MS Sans Serif and Tahoma clones from the first folder of `folders` that holds them,
// and Liberation Sans for Arial. An MS Sans Serif that is missing or a bitmap font only is
// drawn with Microsoft Sans Serif, else with Tahoma. Returns the design families that now
// have a stand-in.
QStringList useStandInFonts(const QStringList& folders);

// The font to draw a form designed in `designed` with: the same, but with the stand-in
// useStandInFonts chose where the system cannot draw the designed family.
QFont drawableFont(const QFont& designed);

} // namespace desktop
