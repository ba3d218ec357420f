#include "desktop/SlovenianTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <utility>

namespace desktop {

namespace {

struct Text
{
    const char* context;
    const char* source;
    const char* slovenian;
};

// Qt 6 asks for the standard button texts under a context that Qt's Slovenian catalogue
// does not have yet; these are the texts that a Slovenian Windows shows.
constexpr Text kMissingTexts[] = {
    {"QPlatformTheme", "OK", "V redu"},
    {"QPlatformTheme", "&Yes", "&Da"},
    {"QPlatformTheme", "&No", "&Ne"},
    {"QPlatformTheme", "Yes to &All", "Da za &vse"},
    {"QPlatformTheme", "N&o to All", "N&e za vse"},
    {"QPlatformTheme", "Cancel", "Prekliči"},
    {"QPlatformTheme", "Close", "Zapri"},
    {"QPlatformTheme", "Open", "Odpri"},
    {"QPlatformTheme", "Save", "Shrani"},
    {"QPlatformTheme", "Save All", "Shrani vse"},
    {"QPlatformTheme", "Discard", "Zavrzi"},
    {"QPlatformTheme", "Apply", "Uporabi"},
    {"QPlatformTheme", "Reset", "Ponastavi"},
    {"QPlatformTheme", "Restore Defaults", "Obnovi privzete"},
    {"QPlatformTheme", "Help", "Pomoč"},
    {"QPlatformTheme", "Abort", "Prekini"},
    {"QPlatformTheme", "Retry", "Poskusi znova"},
    {"QPlatformTheme", "Ignore", "Prezri"},
    {"QAbstractFileIconProvider", "Folder", "Mapa"},
    {"QAbstractFileIconProvider", "File", "Datoteka"},
    {"QAbstractFileIconProvider", "Drive", "Pogon"},
    {"QFileSystemModel", "File Folder", "Mapa"},
};

// The contexts whose texts Qt's catalogue holds under another name: the read-only progress
// list has the same context menu as an edit field.
constexpr std::pair<const char*, const char*> kSameTextsAs[] = {
    {"QWidgetTextControl", "QLineEdit"},
};

class MissingTexts final : public QTranslator
{
public:
    MissingTexts(const QTranslator* catalogue, QObject* parent)
        : QTranslator(parent), m_catalogue(catalogue)
    {
    }

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override
    {
        if (context == nullptr || source == nullptr) {
            return {};
        }
        const QLatin1String contextName(context);
        const QLatin1String sourceText(source);
        for (const Text& text : kMissingTexts) {
            if (contextName == QLatin1String(text.context) &&
                sourceText == QLatin1String(text.source)) {
                return QString::fromUtf8(text.slovenian);
            }
        }
        if (m_catalogue != nullptr) {
            for (const auto& [asked, known] : kSameTextsAs) {
                if (contextName == QLatin1String(asked)) {
                    return m_catalogue->translate(known, source, disambiguation, n);
                }
            }
        }
        return {};
    }

private:
    const QTranslator* m_catalogue;
};

} // namespace

bool useSlovenianQtTexts(QCoreApplication& app, const QString& programFolder)
{
    auto* catalogue = new QTranslator(&app);
    const QString name = QStringLiteral("qt_sl");
    const bool found =
        catalogue->load(name, QDir(programFolder).filePath(QStringLiteral("translations"))) ||
        catalogue->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found) {
        QCoreApplication::installTranslator(catalogue);
    } else {
        delete catalogue;
        catalogue = nullptr;
    }
    // Installed last, so asked first; it answers only for the texts it knows.
    QCoreApplication::installTranslator(new MissingTexts(catalogue, &app));
    return found;
}

} // namespace desktop
