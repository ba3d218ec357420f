#pragma once
// The archive step of a run with libzip: packs every "*.dbf" of the work folder into the
// password-encrypted archive in the output folder (Deflate level 6, the installation's
// cipher: traditional PKWARE or WinZip AES-256, bare entry names), reads it back and tests every
// entry, compares the counts, chooses the delivery and shows the final message. Progress goes to
// the RunOperator as the packer's and the tester's events did: a line per packed file, the per-file
// bar 1 and the total bar 2, pending events processed at every step. The run hides the bars and the
// progress list again on every way out.

#include "tovo/core/Delivery.h"
#include "tovo/core/InstallSettings.h"
#include "tovo/core/RunOperator.h"
#include "tovo/prepare/ArchiveStep.h"
#include "tovo/prepare/ArchiveVerifier.h"

#include <QByteArray>

#include <functional>

namespace tovo {

// Gives the archive password in the 8-bit code page, or why there is none. Asked once per
// run, right before packing.
using ArchivePasswordSource = std::function<platform::Result<QByteArray>()>;

class ZipArchiveStep final : public ArchiveStep
{
public:
    // The password comes from the installation settings (InstallSettings::archivePassword).
    // `settings` must outlive the step.
    ZipArchiveStep(RunOperator& op, Delivery& delivery, const InstallSettings& settings);
    ZipArchiveStep(RunOperator& op, Delivery& delivery, ArchivePasswordSource password);

    ZipArchiveStep(const ZipArchiveStep&) = delete;
    ZipArchiveStep& operator=(const ZipArchiveStep&) = delete;

    // Says how far it got: an error (bars stay shown) when the output folder cannot be made,
    // the password cannot be had, the archive cannot be written or opened again for its test,
    // or an error escapes the delivery. A damaged archive or a failed delivery is no error:
    // the operator has been told by a message, and the outcome says it.
    ArchiveResult packAndDeliver(const ArchiveJob& job) override;

    // How the archive is tested: the threads, and how each opens the archive (tests put
    // an opener here that fails). By default one thread per processor, libzip's opening.
    void setVerifyOptions(VerifyOptions options) { m_verifyOptions = std::move(options); }

    // The cipher of the archive's entries; the traditional one unless this chooses another
    // (the run gives the installation's ArchiveEncryption, once it has found it usable).
    void setCipher(ArchiveCipher cipher) { m_cipher = cipher; }

    // The packer's completion: test the archive at `archivePath` with `password`, compare
    // its entry count with job.filesToPack, deliver, and note it all in `result`. An error
    // (no word about damage) when the archive cannot be opened for the test.
    void testAndDeliver(const ArchiveJob& job, const QString& archivePath,
                        const QByteArray& password, ArchiveResult& result);

private:
    void deliver(const ArchiveJob& job, const QString& archivePath, ArchiveResult& result);

    RunOperator& m_op;
    Delivery& m_delivery;
    ArchivePasswordSource m_password;
    ArchiveCipher m_cipher = ArchiveCipher::Traditional;
    VerifyOptions m_verifyOptions;
};

} // namespace tovo
