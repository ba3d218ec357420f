/*
 * Binds libzip's release calls to the owning handles and opens archives into such a handle.
 */
#include "tovo/prepare/ZipHandles.h"

#include "tovo/prepare/ZipError.h"

#include <zip.h>

namespace tovo {

void ZipDiscard::operator()(zip_t* archive) const
{
    zip_discard(archive);
}

void ZipFileClose::operator()(zip_file_t* file) const
{
    zip_fclose(file);
}

void ZipSourceFree::operator()(zip_source_t* source) const
{
    zip_source_free(source);
}

ZipArchive openZip(const QByteArray& path, int flags, ZipError& error)
{
    int zipError = ZIP_ER_OK;
    ZipArchive archive(zip_open(path.constData(), flags, &zipError));
    if (!archive) {
        // zip_open hands back just the zip code, so errno must be picked up before another call
        // changes it. After a success `error` is left untouched.
        zip_error_t why;
        zip_error_init_with_code(&why, zipError); // takes errno for codes with a system part
        error = zipErrorOf(&why);
        zip_error_fini(&why);
    }
    return archive;
}

} // namespace tovo
