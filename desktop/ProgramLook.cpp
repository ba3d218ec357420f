#include "desktop/ProgramLook.h"

#include "desktop/FormFonts.h"
#include "desktop/SlovenianTexts.h"

#include <QApplication>
#include <QPixmap>

// The icons are compiled into this library; a static library's resources are registered
// by name, outside any namespace.
static void registerIcons()
{
    Q_INIT_RESOURCE(desktop);
}

namespace desktop {

QIcon programIcon(const QString& name)
{
    registerIcons();
    const QPixmap drawing(QStringLiteral(":/icons/%1.png").arg(name));
    if (drawing.isNull()) {
        return {};
    }
    // The window managers of X take the icon in every size at once, in one property that
    // a 256-pixel drawing would overfill; these are the sizes title bars and task bars use.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(drawing.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return icon;
}

void prepareWindows(QApplication& app, const QString& programFolder, const QString& iconName)
{
    useStandInFonts(standInFontFolders(programFolder));
    useSlovenianQtTexts(app, programFolder);
    QApplication::setWindowIcon(programIcon(iconName));
}

} // namespace desktop
