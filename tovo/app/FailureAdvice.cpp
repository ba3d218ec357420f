#include "tovo/app/FailureAdvice.h"

#include "tovo/core/InstallSettings.h"

#include <QStringList>

namespace tovo {

namespace {

using Kind = platform::Status::Kind;

struct KindAdvice
{
    const char* cause;
    const char* action;
};

KindAdvice kindAdvice(Kind kind)
{
    switch (kind) {
    case Kind::Network:
        return {"Vzrok: strežnika ni bilo mogoče doseči ali se je povezava z njim prekinila.",
                "Preverite povezavo z internetom in čez nekaj minut znova pritisnite »Začni«."};
    case Kind::Busy:
        return {"Vzrok: podatke ali delovno mapo ta trenutek uporablja drug prenos ali program.",
                "Počakajte, da se drugi prenos konča, in čez nekaj minut znova pritisnite "
                "»Začni«."};
    case Kind::LoginRefused:
        return {"Vzrok: strežnik je zavrnil uporabniško ime ali geslo za prenos.",
                "Pokličite svoj računovodski servis in preverite z njim kodo za prenos v "
                "nastavitvah."};
    case Kind::NoSpace:
        return {"Vzrok: na disku ni dovolj prostora.",
                "Sprostite prostor na disku z izhodno mapo (na primer izbrišite stare arhive) in "
                "znova pritisnite »Začni«."};
    case Kind::Io:
        return {"Vzrok: datoteke ni bilo mogoče prebrati ali zapisati.",
                "Preverite, ali je disk dosegljiv in ali lahko pišete v izhodno mapo, nato znova "
                "pritisnite »Začni«."};
    case Kind::NotFound:
        return {"Vzrok: datoteka ali mapa, ki jo prenos potrebuje, ne obstaja.",
                "Preverite izbrane podatke in izhodno mapo v nastavitvah, nato znova pritisnite "
                "»Začni«."};
    case Kind::BadValue:
        return {"Vzrok: nastavitve ali vsebine datoteke ni mogoče uporabiti.",
                "Preverite nastavitve za prenos in znova pritisnite »Začni«."};
    case Kind::Ok:
    case Kind::Failed:
    case Kind::Cancelled:
        break;
    }
    return {"Vzrok: prenos se je ustavil zaradi napake.",
            "Znova pritisnite »Začni«; če se napaka ponovi, pokličite pomoč."};
}

QString contactLine(const MakerContact& maker)
{
    QStringList parts;
    if (!maker.name.isEmpty())
        parts.append(maker.name);
    if (!maker.email.isEmpty())
        parts.append(QStringLiteral("e-pošta %1").arg(maker.email));
    if (!maker.website.isEmpty())
        parts.append(QStringLiteral("splet %1").arg(maker.website));
    if (parts.isEmpty())
        return QStringLiteral("Za pomoč pokličite svoj računovodski servis.");
    // No full stop after the list: a name or an address of its own may end in one.
    return QStringLiteral("Pomoč: %1").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

MakerContact makerContactOf(const InstallSettings& install)
{
    return {install.makerName(), install.makerEmail(), install.makerWebsite()};
}

FailureAdvice adviceFor(const platform::Status& cause, const MakerContact& maker)
{
    if (cause.isCancelled())
        return {};
    const KindAdvice advice = kindAdvice(cause.kind());
    return {QString::fromUtf8(advice.cause), QString::fromUtf8(advice.action), contactLine(maker)};
}

QString failureText(const QString& text, const platform::Status& cause, const FailureAdvice& advice)
{
    QStringList lines{text};
    const QString own = QString::fromStdString(cause.message());
    if (!own.isEmpty() && own != text)
        lines.append(own);
    if (!advice.cause.isEmpty()) {
        lines.append(QString());
        lines.append(advice.cause);
        lines.append(advice.action);
        if (!advice.contact.isEmpty())
            lines.append(advice.contact);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tovo
