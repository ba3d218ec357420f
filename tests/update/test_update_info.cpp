// The update information file: version comparison, plain file names, the installation's
// public key in its accepted forms, and the signature that guards every byte of the file.

#include "support_update.h"
#include "tovo/update/UpdateInfo.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using updatetest::UpdateKeys;

tovo::UpdateKey makerKey()
{
    const auto key = tovo::loadUpdateKey(UpdateKeys::get().maker.publicPem, QString());
    EXPECT_TRUE(key.ok()) << key.status().message();
    return key ? *key : nullptr;
}

TEST(UpdateVersions, AreComparedPartByPartAsNumbersOrElseAsText)
{
    const struct
    {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"3.0.24", "3.0.23", 1},
        {"3.0.23", "3.0.23", 0},
        {"3.0.9", "3.0.23", -1}, // 9 < 23 as numbers, though "9" > "2" as text
        {"3.1", "3.0.23", 1},
        {"4", "3.0.23", 1},
        {"3.0.23.1", "3.0.23", 1},
        {"3.0.23.0", "3.0.23", 0},
        {"3.0.023", "3.0.23", 0},
        {"3.0.123456789012345678901234567890", "3.0.23", 1},
        // A part that is not a number: the whole texts are compared as text.
        {"3.0.2a", "3.0.23", 1},  // "3.0.2a" > "3.0.23" as text, 2 < 23 as numbers
        {"3.0.10b", "3.0.9", -1}, // "3.0.1" < "3.0.9" as text, 10 > 9 as numbers
        {"3.0.x", "3.0.x", 0},
        {"", "3.0.23", -1},
        {"3..24", "3.0.23", -1}, // an empty part is no number: "3.." < "3.0" as text
        // Parts before the first that is not a number decide on their own.
        {"4.0.beta", "3.0.23", 1},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(tovo::compareVersions(a, b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(tovo::compareVersions(b, a), -c.order) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(tovo::programUpdateVersion(), QStringLiteral("3.0.23"));
}

TEST(UpdateKeySetting, AcceptsAPemFileOrOneLineOfBase64AndOnlyEd25519)
{
    const auto& keys = UpdateKeys::get();
    ASSERT_FALSE(keys.maker.privatePem.isEmpty()) << "openssl could not make the keys";
    const QString folder = QFileInfo(keys.maker.publicPem).absolutePath() + QLatin1Char('/');
    const QByteArray text = "TOVO-UPDATE 1\nversion 3.0.24\n";
    const QByteArray signedText = updatetest::signedInfo(keys.maker.privatePem, text);

    const struct
    {
        const char* title;
        QString setting;
        bool accepted;
    } cases[] = {
        {"absolute PEM path", keys.maker.publicPem, true},
        {"PEM beside the program", QFileInfo(keys.maker.publicPem).fileName(), true},
        {"raw key, base64", keys.maker.publicBase64Raw, true},
        {"DER key, base64", keys.maker.publicBase64Der, true},
        {"blanks around it",
         QStringLiteral("  ") + keys.maker.publicBase64Raw + QStringLiteral(" "), true},
        {"empty", QString(), false},
        {"missing file", QStringLiteral("none.pem"), false},
        {"private key file", keys.maker.privatePem, false},
        {"RSA key", keys.rsaPublicPem, false},
        {"base64 of 31 bytes", QString::fromLatin1(QByteArray(31, 'k').toBase64()), false},
    };
    for (const auto& c : cases) {
        const auto key = tovo::loadUpdateKey(c.setting, folder);
        EXPECT_EQ(key.ok(), c.accepted) << c.title << ": " << key.status().message();
        if (key.ok()) {
            EXPECT_TRUE(tovo::readSignedUpdateInfo(signedText, *key).ok()) << c.title;
        }
    }
}

TEST(UpdateInfoFile, ReadsWhatTheMakerSignedAndNothingElse)
{
    const auto& keys = UpdateKeys::get();
    const tovo::UpdateKey key = makerKey();
    const QByteArray hash(32, '\x5a');
    const QByteArray hex = hash.toHex();
    const QByteArray good = "TOVO-UPDATE 1\nversion 3.0.24\nfile 1234 " + hex +
                            " tovo.exe\nfile 0 " + hex + " tovo help.chm\n";

    const auto read =
        tovo::readSignedUpdateInfo(updatetest::signedInfo(keys.maker.privatePem, good), key);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read->version, QStringLiteral("3.0.24"));
    ASSERT_EQ(read->files.size(), 2);
    EXPECT_EQ(read->files[0].name, QStringLiteral("tovo.exe"));
    EXPECT_EQ(read->files[0].size, 1234);
    EXPECT_EQ(read->files[0].sha256, hash);
    EXPECT_EQ(read->files[1].name, QStringLiteral("tovo help.chm"));
    // The program's own writer gives the same text the maker signed.
    EXPECT_EQ(tovo::updateInfoText(*read), good);

    QByteArray tamperedVersion = updatetest::signedInfo(keys.maker.privatePem, good);
    tamperedVersion.replace("3.0.24", "3.0.25");
    QByteArray tamperedSize = updatetest::signedInfo(keys.maker.privatePem, good);
    tamperedSize.replace("file 1234", "file 1235");
    QByteArray tamperedHash = updatetest::signedInfo(keys.maker.privatePem, good);
    tamperedHash[tamperedHash.indexOf(hex) + 5] = 'b';
    QByteArray flippedSignature = updatetest::signedInfo(keys.maker.privatePem, good);
    const qsizetype sigAt = flippedSignature.indexOf("signature ") + 12;
    flippedSignature[sigAt] = flippedSignature[sigAt] == 'A' ? 'B' : 'A';
    const QByteArray signedByOther = updatetest::signedInfo(keys.other.privatePem, good);
    const QByteArray afterSignature =
        updatetest::signedInfo(keys.maker.privatePem, good) + "file 1 " + hex + " evil\n";

    const auto signedBad = [&](const QByteArray& text) {
        return updatetest::signedInfo(keys.maker.privatePem, text);
    };
    const struct
    {
        const char* title;
        QByteArray bytes;
    } refused[] = {
        {"tampered version", tamperedVersion},
        {"tampered size", tamperedSize},
        {"tampered checksum", tamperedHash},
        {"bad signature", flippedSignature},
        {"signed by another key", signedByOther},
        {"unsigned", good},
        {"a line after the signature", afterSignature},
        {"empty", QByteArray()},
        {"garbage", QByteArray("<html><body>Not found</body></html>")},
        {"signature of 63 bytes", good + "signature " + QByteArray(63, 'x').toBase64() + "\n"},
        // Signed by the maker, but not a file this program may act on.
        {"path in a name",
         signedBad("TOVO-UPDATE 1\nversion 3.0.24\nfile 1 " + hex + " ../tovo.exe\n")},
        {"drive in a name",
         signedBad("TOVO-UPDATE 1\nversion 3.0.24\nfile 1 " + hex + " C:tovo.exe\n")},
        {"staging folder's name",
         signedBad("TOVO-UPDATE 1\nversion 3.0.24\nfile 1 " + hex + " tovo-nadgradnja\n")},
        {"a name twice", signedBad("TOVO-UPDATE 1\nversion 3.0.24\nfile 1 " + hex +
                                   " a.dll\nfile 1 " + hex + " A.DLL\n")},
        {"short checksum", signedBad("TOVO-UPDATE 1\nversion 3.0.24\nfile 1 abcd tovo.exe\n")},
        {"negative size",
         signedBad("TOVO-UPDATE 1\nversion 3.0.24\nfile -1 " + hex + " tovo.exe\n")},
        {"no version", signedBad("TOVO-UPDATE 1\nfile 1 " + hex + " tovo.exe\n")},
        {"empty version", signedBad("TOVO-UPDATE 1\nversion \n")},
        {"other format", signedBad("TOVO-UPDATE 2\nversion 3.0.24\n")},
        {"unknown line", signedBad("TOVO-UPDATE 1\nversion 3.0.24\nrun cmd.exe\n")},
        {"CR LF lines", signedBad("TOVO-UPDATE 1\r\nversion 3.0.24\r\n")},
        {"not UTF-8",
         signedBad("TOVO-UPDATE 1\nversion 3.0.24\nfile 1 " + hex + " \xff\xfe.dll\n")},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(tovo::readSignedUpdateInfo(c.bytes, key).ok()) << c.title;
}

} // namespace
