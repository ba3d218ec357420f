/*
 * Puts the failure kinds of the network layer into Slovenian sentences for the user and sorts them
 * into TLS and proxy failures. The functions keep no state and look only at the values they are
 * given, so they can be called at any time after a request has ended.
 */
#include "tovo/net/NetTypes.h"

namespace tovo {

QString describeNetError(const NetError& error)
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // new kind that has no text yet. A kind without a return of its own ends at the general
    // sentence below the switch.
    switch (error.kind) {
    case NetErrorKind::None:
        // Success has no text; the empty string lets a caller append the result without a check.
        return QString();
    case NetErrorKind::Resolve:
        return QStringLiteral("Imena strežnika ni mogoče razrešiti.");
    case NetErrorKind::Connect:
        return QStringLiteral("Povezave s strežnikom ni mogoče vzpostaviti.");
    case NetErrorKind::TimedOut:
        return QStringLiteral("Strežnik se ni odzval v predpisanem času.");
    case NetErrorKind::LoginDenied:
        return QStringLiteral("Strežnik je zavrnil prijavo (uporabniško ime ali geslo).");
    case NetErrorKind::CertificateUntrusted:
        return QStringLiteral("Potrdila strežnika ni mogoče preveriti.");
    case NetErrorKind::TlsHandshake:
        return QStringLiteral("Varne povezave (TLS) s strežnikom ni mogoče vzpostaviti.");
    case NetErrorKind::TlsUnavailable:
        return QStringLiteral("Strežnik ne omogoča varne povezave (TLS).");
    case NetErrorKind::TlsOutdated:
        return QStringLiteral("Strežnik podpira le zastarelo različico TLS, ki ni varna.");
    case NetErrorKind::ConnectionLost:
        return QStringLiteral("Povezava s strežnikom je bila prekinjena.");
    case NetErrorKind::UnexpectedReply:
        return QStringLiteral("Strežnik je odgovoril nepričakovano.");
    case NetErrorKind::AccessDenied:
        return QStringLiteral("Strežnik je zavrnil dostop.");
    case NetErrorKind::UploadRefused:
        return QStringLiteral("Strežnik je zavrnil shranjevanje datoteke.");
    case NetErrorKind::CommandRefused:
        // The reply code is the only detail passed on from the server: a refused command with
        // reply 550 ends in "(odgovor 550)". The server's own wording is left out, as it could
        // contain a file or account name.
        return QStringLiteral("Strežnik je zavrnil ukaz (odgovor %1).").arg(error.reply);
    case NetErrorKind::ReadFailed:
        return QStringLiteral("Datoteke ni mogoče prebrati.");
    case NetErrorKind::ReplyTooLarge:
        // One sentence covers two causes, a reply beyond the cap and one that could not be stored;
        // for an HTTP request, the overflow and writeFailed flags of HttpReply tell them apart.
        return QStringLiteral("Odgovor strežnika je prevelik ali ga ni mogoče shraniti.");
    case NetErrorKind::HttpError:
        return QStringLiteral("Strežnik je odgovoril z napako %1.").arg(error.reply);
    case NetErrorKind::Cancelled:
        // Reached both when a progress report returns false and when a StopRequest returns true.
        return QStringLiteral("Prenos je bil prekinjen.");
    case NetErrorKind::OutOfMemory:
        return QStringLiteral("Za omrežno zahtevo ni dovolj pomnilnika.");
    case NetErrorKind::Setup:
        return QStringLiteral("Omrežne zahteve ni mogoče pripraviti.");
    case NetErrorKind::ProxyUnreachable:
        return QStringLiteral("Povezave s posredniškim strežnikom (proxy) ni mogoče vzpostaviti. "
                              "Preverite nastavitev Proxy.");
    case NetErrorKind::ProxyRefused:
        return QStringLiteral("Posredniški strežnik (proxy) ni dovolil povezave do strežnika "
                              "(mnogi dovolijo le vrata 443, ne pa vrat strežnika FTP).");
    case NetErrorKind::ProxyLoginDenied:
        return QStringLiteral("Posredniški strežnik (proxy) zahteva prijavo ali pa jo je zavrnil "
                              "(ProxyUser, ProxyPassword).");
    case NetErrorKind::InsecureRedirect:
        return QStringLiteral("Strežnik je zahtevo preusmeril na naslov brez varne povezave "
                              "(http); takšni preusmeritvi program ne sledi.");
    case NetErrorKind::HostKeyRejected:
        return QStringLiteral("Ključ strežnika SFTP ni med ključi, ki jih določa nastavitev "
                              "SftpHostKey v datoteki install.ini.");
    case NetErrorKind::HostKeyUnsupported:
        return QStringLiteral(
            "Vrsta ključa strežnika SFTP ni podprta (strežnik ponuja le ključ RSA s SHA-1). "
            "Servis mora na strežniku dodati ključ ed25519 ali ECDSA.");
    case NetErrorKind::Other:
        break;
    }
    // The library's number tells support what happened; its English text would not help
    // the clerk.
    return QStringLiteral("Napaka omrežne povezave (koda %1).").arg(error.libraryCode);
}

// TlsUnavailable is not included: there the server offers no TLS, so no handshake or certificate
// has failed. InsecureRedirect gives false too, since it concerns the address of the redirection.
bool isTlsFailure(NetErrorKind kind)
{
    return kind == NetErrorKind::CertificateUntrusted || kind == NetErrorKind::TlsHandshake ||
           kind == NetErrorKind::TlsOutdated;
}

// Resolve and Connect give false, as they stand for the server itself; trouble in reaching the
// proxy has its own kind, ProxyUnreachable.
bool isProxyFailure(NetErrorKind kind)
{
    return kind == NetErrorKind::ProxyUnreachable || kind == NetErrorKind::ProxyRefused ||
           kind == NetErrorKind::ProxyLoginDenied;
}

} // namespace tovo
