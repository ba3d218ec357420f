/*
 * Turns libzip failures into a status whose kind callers can act on and whose words an operator
 * can read. The codes are first copied into a plain ZipError, so nothing later depends on the life
 * of libzip's own error object. The cause then comes from errno where the system failed and from a
 * fixed table otherwise, while libzip's own text travels along as detail.
 */
#include "tovo/prepare/ZipError.h"

#include <zip.h>

namespace tovo {

namespace {

using Kind = platform::Status::Kind;

// `phrase` points to a string literal, so it stays valid after the lookup returns.
struct ArchiveCause
{
    Kind kind;
    const char* phrase;
};

// The cause of a libzip code without a system part, or with one that the system left empty.
ArchiveCause archiveCause(int code)
{
    switch (code) {
    case ZIP_ER_CHANGED:
        return {Kind::Busy, "arhiv je med zapisovanjem spremenil drug program"};
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
        return {Kind::Io, "zapisovanje na disk ni uspelo"};
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        return {Kind::Io, "branje z diska ni uspelo"};
    case ZIP_ER_OPEN:
        return {Kind::Io, "datoteke ni mogoče odpreti"};
    case ZIP_ER_TMPOPEN:
        return {Kind::Io, "začasne datoteke v mapi arhiva ni mogoče ustvariti"};
    case ZIP_ER_RENAME:
        return {Kind::Io, "začasne datoteke ni mogoče preimenovati v arhiv"};
    case ZIP_ER_REMOVE:
        return {Kind::Io, "datoteke ni mogoče izbrisati"};
    case ZIP_ER_NOENT:
        return {Kind::NotFound, "datoteka ne obstaja"};
    case ZIP_ER_EXISTS:
        return {Kind::Io, "datoteka s tem imenom že obstaja"};
    case ZIP_ER_MEMORY:
        return {Kind::Failed, "zmanjkalo je pomnilnika"};
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return {Kind::BadValue, "geslo arhiva ni pravo"};
    case ZIP_ER_CRC:
        return {Kind::Io, "arhiv je poškodovan (kontrolna vsota se ne ujema)"};
    case ZIP_ER_NOZIP:
        return {Kind::Io, "datoteka ni arhiv ZIP ali je poškodovana"};
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return {Kind::Io, "arhiv je poškodovan"};
    case ZIP_ER_MULTIDISK:
        return {Kind::BadValue, "arhiv je razdeljen na več delov"};
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return {Kind::BadValue, "arhiv je stisnjen ali šifriran na način, ki ga program ne pozna"};
    case ZIP_ER_RDONLY:
        return {Kind::Io, "arhiv je odprt samo za branje"};
    case ZIP_ER_CANCELLED:
        return {Kind::Failed, "zapisovanje je bilo prekinjeno"};
    // Codes not listed above end here, so a cause comes back for whatever number is passed in.
    default:
        return {Kind::Failed, "notranja napaka programa pri delu z arhivom"};
    }
}

// Tells whether `system` may be read as an errno beside this code; for other codes the number is
// ignored.
bool hasSystemPart(int code)
{
    switch (code) {
    case ZIP_ER_RENAME:
    case ZIP_ER_CLOSE:
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_OPEN:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_REMOVE:
    case ZIP_ER_TELL:
        return true;
    default:
        return false;
    }
}

std::string libzipWords(const ZipError& error)
{
    zip_error_t e;
    zip_error_init(&e);
    zip_error_set(&e, error.zip, error.system);
    // The text belongs to `e`, so it is copied into a string before zip_error_fini releases it.
    std::string words = zip_error_strerror(&e);
    zip_error_fini(&e);
    return words;
}

} // namespace

ZipError zipErrorOf(const zip_error_t* error)
{
    ZipError codes;
    codes.zip = zip_error_code_zip(error);
    // A zlib failure carries a second code too, but not an errno; `system` then stays 0.
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        codes.system = zip_error_code_system(error);
    return codes;
}

platform::SystemCause zipCause(const ZipError& error)
{
    std::string detail = libzipWords(error);
    // Both tests count: ZIP_ER_OPEN with errno 13 takes the system's cause, while ZIP_ER_OPEN with
    // 0 falls through to the table and becomes Kind::Io, "datoteke ni mogoče odpreti".
    if (hasSystemPart(error.zip) && error.system != 0) {
        platform::SystemCause cause = platform::systemCause(error.system);
        cause.detail = std::move(detail);
        return cause;
    }
    const ArchiveCause cause = archiveCause(error.zip);
    return platform::SystemCause{cause.kind, cause.phrase, std::move(detail)};
}

platform::Status zipFailure(const std::string& what, const ZipError& error)
{
    return platform::systemFailure(what, zipCause(error));
}

} // namespace tovo
