// The update information file: version comparison, plain file names, the installation's
// public keys in their accepted forms, the key that the file names, its times, and the
// signature that guards every byte of the file.

#include "support_update.h"
#include "tovo/update/UpdateInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using updatetest::UpdateKeys;

// A refused key is a non-fatal failure, so the test goes on with a null key. No folder is passed
// for relative names, which suffices because the callers hand over absolute paths.
tovo::UpdateKey loadKey(const QString& setting)
{
    const auto key = tovo::loadUpdateKey(setting, QString());
    EXPECT_TRUE(key.ok()) << key.status().message();
    return key ? *key : nullptr;
}

tovo::UpdateKey makerKey()
{
    return loadKey(UpdateKeys::get().maker.publicPem);
}

QDateTime utc(const char* text)
{
    // The Z at the end of the text makes Qt read it as UTC; without it the time would be taken as
    // local and shifted by toUTC().
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// The moment at which the tests below read their files, and the times of a fresh file.
const QDateTime kNow = utc("2026-12-16T12:00:00Z");
// Both times are fixed around kNow, 15 days and 4 hours before it and 14 days and 20 hours after
// it, so the results do not depend on the day the tests run.
const QDateTime kPublished = utc("2026-12-01T08:00:00Z");
const QDateTime kExpires = utc("2026-12-31T08:00:00Z");

TEST(UpdateVersions, AreComparedPartByPartAsNumbersOrElseAsText)
{
    const struct
    {
        const char* a;
        const char* b;
        // The result for a against b, exactly -1, 0 or 1, because the loop tests for equality and
        // not just for the sign.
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
        // The swapped call must give the exact opposite, which catches a rule that looks at one
        // side alone, for example at a part that is no number in the first version only.
        EXPECT_EQ(tovo::compareVersions(b, a), -c.order) << c.b << " vs " << c.a;
    }
    // Ties the tests to the program's own version; this line has to move with it.
    EXPECT_EQ(tovo::programUpdateVersion(), QStringLiteral("3.0.23"));
}

// Each accepted setting is one more way to write the maker's public key, so one fingerprint and
// one signed text serve for all of them. The refused ones include a private key file, a key of
// another kind and base64 that decodes cleanly but is one byte short of 32.
TEST(UpdateKeySetting, AcceptsAPemFileOrOneLineOfBase64AndOnlyEd25519)
{
    const auto& keys = UpdateKeys::get();
    // makePair() leaves the strings empty when openssl fails; stopping here names that as the
    // reason instead of a row of refused keys.
    ASSERT_FALSE(keys.maker.privatePem.isEmpty()) << "openssl could not make the keys";
    // Stands for the program folder: the row with the bare file name needs it to find the PEM
    // file.
    const QString folder = QFileInfo(keys.maker.publicPem).absolutePath() + QLatin1Char('/');
    // This head carries times from the real clock, hence the reading below with the current time
    // instead of kNow.
    const QByteArray text = updatetest::infoHead(keys.maker) + "version 3.0.24\n";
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
            EXPECT_EQ(tovo::updateKeyFingerprint(*key).toHex(), keys.maker.fingerprintHex)
                << c.title;
            // A matching fingerprint shows that the right bytes were loaded; a verified signature
            // shows that the key can be used as well.
            EXPECT_TRUE(
                tovo::readSignedUpdateInfo(signedText, {*key}, QDateTime::currentDateTimeUtc())
                    .ok())
                << c.title;
        }
    }
}

// A setting is taken whole or not at all: one missing file or RSA key refuses it even beside a
// good key. Empty entries between semicolons are skipped, but when nothing else is left the
// setting is refused.
TEST(UpdateKeySetting, HoldsSeveralKeysSeparatedBySemicolonsOrInOnePemFile)
{
    const auto& keys = UpdateKeys::get();
    QTemporaryDir dir;
    const QString bothPem = dir.path() + QStringLiteral("/both.pem");
    ASSERT_TRUE(updatetest::writeAll(bothPem, updatetest::readAll(keys.maker.publicPem) +
                                                  updatetest::readAll(keys.other.publicPem)));
    const QString withRsaPem = dir.path() + QStringLiteral("/with-rsa.pem");
    ASSERT_TRUE(updatetest::writeAll(withRsaPem, updatetest::readAll(keys.maker.publicPem) +
                                                     updatetest::readAll(keys.rsaPublicPem)));
    const struct
    {
        const char* title;
        QString setting;
        QList<QByteArray> fingerprints; // empty: refused
    } cases[] = {
        {"one key", keys.maker.publicPem, {keys.maker.fingerprintHex}},
        {"two keys, PEM file and base64",
         keys.maker.publicPem + QStringLiteral(" ; ") + keys.other.publicBase64Raw,
         {keys.maker.fingerprintHex, keys.other.fingerprintHex}},
        {"empty entries are skipped",
         QStringLiteral(";") + keys.other.publicBase64Der + QStringLiteral(";;"),
         {keys.other.fingerprintHex}},
        {"one PEM file with both keys",
         bothPem,
         {keys.maker.fingerprintHex, keys.other.fingerprintHex}},
        {"one PEM file with an RSA key beside", withRsaPem, {}},
        {"one entry is no key", keys.maker.publicPem + QStringLiteral(";none.pem"), {}},
        {"one entry is an RSA key",
         keys.rsaPublicPem + QStringLiteral(";") + keys.maker.publicPem,
         {}},
        {"separators only", QStringLiteral(" ; ;"), {}},
    };
    for (const auto& c : cases) {
        const auto loaded = tovo::loadUpdateKeys(c.setting, QString());
        ASSERT_EQ(loaded.ok(), !c.fingerprints.isEmpty()) << c.title;
        if (!loaded.ok()) {
            EXPECT_FALSE(loaded.status().message().empty()) << c.title;
            continue;
        }
        QList<QByteArray> got;
        for (const auto& key : *loaded)
            got.append(tovo::updateKeyFingerprint(key).toHex());
        // The lists are compared in order, so the keys must come out as the setting or the PEM
        // file gives them, for example the maker's first and then the other.
        EXPECT_EQ(got, c.fingerprints) << c.title;
    }
}

// The rows cover the key line, the list of keys, the signature and the times. The time limits are
// tested close to kNow: an expiry equal to kNow is already too late, and a publication may lie 23
// hours ahead but not 24 hours and one second.
TEST(UpdateInfoFile, OnlyAListedKeyAndFreshTimesAreAccepted)
{
    const auto& keys = UpdateKeys::get();
    const tovo::UpdateKey maker = makerKey();
    const tovo::UpdateKey other = loadKey(keys.other.publicPem);
    const QByteArray body = "version 3.0.24\nfile 1 " + QByteArray(32, '\x11').toHex() + " a.dll\n";
    const auto head = [](const updatetest::KeyPair& pair, const QDateTime& published,
                         const QDateTime& expires) {
        return updatetest::infoHead(pair, published, expires);
    };
    // The line is replaced before the signing, so the signature fits the altered text and the
    // refusal has to come from the key line itself.
    const auto withKeyLine = [&](const QByteArray& keyLine) {
        QByteArray text = head(keys.maker, kPublished, kExpires) + body;
        text.replace("key " + keys.maker.fingerprintHex, keyLine);
        return updatetest::signedInfo(keys.maker.privatePem, text);
    };
    // Takes the times as text, because formatting a QDateTime could not produce the malformed
    // ones, such as a day that does not exist.
    const auto withTimes = [&](const QByteArray& published, const QByteArray& expires) {
        return updatetest::signedInfo(keys.maker.privatePem,
                                      "TOVO-UPDATE 2\nkey " + keys.maker.fingerprintHex +
                                          "\npublished " + published + "\nexpires " + expires +
                                          "\n" + body);
    };
    QByteArray flipped = updatetest::signedInfo(keys.maker.privatePem,
                                                head(keys.maker, kPublished, kExpires) + body);
    // The ten characters of "signature " plus two lead to the third base64 character. Changing A
    // to B, or another character to A, keeps the length and the alphabet right, so 64 bytes are
    // still decoded and the signature check itself has to refuse them. The last character before
    // the padding would not do, as some of its bits are unused.
    const qsizetype sigAt = flipped.indexOf("signature ") + 12;
    flipped[sigAt] = flipped[sigAt] == 'A' ? 'B' : 'A';
    // Two things are wrong with this file: it expired a second before kNow and its signature is
    // damaged. The message then tells which of the two was checked first.
    QByteArray expiredAndFlipped = updatetest::signedInfo(
        keys.maker.privatePem, head(keys.maker, kPublished, kNow.addSecs(-1)) + body);
    const qsizetype expiredSigAt = expiredAndFlipped.indexOf("signature ") + 12;
    expiredAndFlipped[expiredSigAt] = expiredAndFlipped[expiredSigAt] == 'A' ? 'B' : 'A';

    const tovo::UpdateKeyList makerOnly{maker};
    // With both keys listed, a file must be verified with the key it names: trying each key in
    // turn would accept the rows that name one listed key and are signed by the other.
    const tovo::UpdateKeyList both{maker, other};
    const struct
    {
        const char* title;
        QByteArray bytes;
        tovo::UpdateKeyList keys;
        // A piece of the expected message, so that a refusal for another reason fails the row. It
        // keeps "ne pozna", for a well-formed fingerprint that is not in the list, apart from
        // "ključa", for an unusable key line or an empty list. Rewording a message in the program
        // means changing it here.
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"fresh",
         updatetest::signedInfo(keys.maker.privatePem,
                                head(keys.maker, kPublished, kExpires) + body),
         makerOnly, nullptr},
        {"signed by the second of two listed keys",
         updatetest::signedInfo(keys.other.privatePem,
                                head(keys.other, kPublished, kExpires) + body),
         both, nullptr},
        {"signed by a key not in the list",
         updatetest::signedInfo(keys.other.privatePem,
                                head(keys.other, kPublished, kExpires) + body),
         makerOnly, "ne pozna"},
        {"names a listed key, signed by another",
         updatetest::signedInfo(keys.other.privatePem,
                                head(keys.maker, kPublished, kExpires) + body),
         both, "podpis"},
        {"names the other listed key, signed by the maker",
         updatetest::signedInfo(keys.maker.privatePem,
                                head(keys.other, kPublished, kExpires) + body),
         both, "podpis"},
        {"fingerprint in upper case", withKeyLine("key " + keys.maker.fingerprintHex.toUpper()),
         makerOnly, "ključa"},
        {"fingerprint one digit short", withKeyLine("key " + keys.maker.fingerprintHex.chopped(1)),
         makerOnly, "ključa"},
        {"fingerprint of a key prefix",
         withKeyLine("key " + keys.maker.fingerprintHex.left(62) + "00"), makerOnly, "ne pozna"},
        {"no key line", withKeyLine("version 3.0.23"), makerOnly, "ključa"},
        {"expired a second ago",
         updatetest::signedInfo(keys.maker.privatePem,
                                head(keys.maker, kPublished, kNow.addSecs(-1)) + body),
         makerOnly, "potekel"},
        {"expires this very second",
         updatetest::signedInfo(keys.maker.privatePem, head(keys.maker, kPublished, kNow) + body),
         makerOnly, "potekel"},
        {"published more than a day ahead",
         updatetest::signedInfo(keys.maker.privatePem,
                                head(keys.maker, kNow.addSecs(24 * 3600 + 1), kNow.addDays(30)) +
                                    body),
         makerOnly, "prihodnosti"},
        {"published less than a day ahead (clocks differ)",
         updatetest::signedInfo(keys.maker.privatePem,
                                head(keys.maker, kNow.addSecs(23 * 3600), kNow.addDays(30)) + body),
         makerOnly, nullptr},
        {"expires before it is published",
         updatetest::signedInfo(keys.maker.privatePem,
                                head(keys.maker, kExpires, kPublished) + body),
         makerOnly, "preden"},
        {"no such day", withTimes("2026-02-30T08:00:00Z", "2026-12-31T08:00:00Z"), makerOnly,
         "čas"},
        {"time with a zone", withTimes("2026-12-01T08:00:00+01:00", "2026-12-31T08:00:00Z"),
         makerOnly, "čas"},
        {"time without seconds", withTimes("2026-12-01T08:00Z", "2026-12-31T08:00:00Z"), makerOnly,
         "čas"},
        {"expiry without Z", withTimes("2026-12-01T08:00:00Z", "2026-12-31T08:00:00 "), makerOnly,
         "čas"},
        {"bad signature", flipped, makerOnly, "podpis"},
        // The times are believed only once the signature checks out.
        {"expired and a bad signature", expiredAndFlipped, makerOnly, "podpis"},
        {"no keys at all",
         updatetest::signedInfo(keys.maker.privatePem,
                                head(keys.maker, kPublished, kExpires) + body),
         {},
         "ključa"},
    };
    for (const auto& c : cases) {
        const auto read = tovo::readSignedUpdateInfo(c.bytes, c.keys, kNow);
        EXPECT_EQ(read.ok(), c.refusal == nullptr) << c.title << ": " << read.status().message();
        if (c.refusal) {
            EXPECT_NE(read.status().message().find(c.refusal), std::string::npos)
                << c.title << ": " << read.status().message();
        }
    }
}

// A good file is read back field by field and written again. The refused files are of two kinds:
// those without a fitting signature at their end, and those signed with the maker's own key whose
// content breaks a rule.
TEST(UpdateInfoFile, ReadsWhatTheMakerSignedAndNothingElse)
{
    const auto& keys = UpdateKeys::get();
    const tovo::UpdateKey key = makerKey();
    const QByteArray hash(32, '\x5a');
    const QByteArray hex = hash.toHex();
    const QByteArray head = updatetest::infoHead(keys.maker, kPublished, kExpires);
    // The second file has size 0 and a blank in its name: both are allowed, and the name has to be
    // read as the rest of the line.
    const QByteArray good =
        head + "version 3.0.24\nfile 1234 " + hex + " tovo.exe\nfile 0 " + hex + " tovo help.chm\n";
    const auto readWith = [&](const QByteArray& bytes) {
        return tovo::readSignedUpdateInfo(bytes, {key}, kNow);
    };

    const auto read = readWith(updatetest::signedInfo(keys.maker.privatePem, good));
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read->keyFingerprint.toHex(), keys.maker.fingerprintHex);
    EXPECT_EQ(read->published, kPublished);
    EXPECT_EQ(read->expires, kExpires);
    EXPECT_EQ(read->version, QStringLiteral("3.0.24"));
    ASSERT_EQ(read->files.size(), 2);
    EXPECT_EQ(read->files[0].name, QStringLiteral("tovo.exe"));
    EXPECT_EQ(read->files[0].size, 1234);
    EXPECT_EQ(read->files[0].sha256, hash);
    EXPECT_EQ(read->files[1].name, QStringLiteral("tovo help.chm"));
    // The program's own writer gives the same text the maker signed.
    EXPECT_EQ(tovo::updateInfoText(*read), good);

    QByteArray tamperedVersion = updatetest::signedInfo(keys.maker.privatePem, good);
    // The version, size and checksum are changed after the signing and stay well formed, so
    // nothing but the signature gives them away.
    tamperedVersion.replace("3.0.24", "3.0.25");
    QByteArray tamperedSize = updatetest::signedInfo(keys.maker.privatePem, good);
    tamperedSize.replace("file 1234", "file 1235");
    QByteArray tamperedHash = updatetest::signedInfo(keys.maker.privatePem, good);
    // The checksum reads 5a5a5a and so on, so the character at offset 5 is an a; the b in its
    // place is another valid hex digit.
    tamperedHash[tamperedHash.indexOf(hex) + 5] = 'b';
    QByteArray flippedSignature = updatetest::signedInfo(keys.maker.privatePem, good);
    const qsizetype sigAt = flippedSignature.indexOf("signature ") + 12;
    flippedSignature[sigAt] = flippedSignature[sigAt] == 'A' ? 'B' : 'A';
    // The head still names the maker's key while the other pair signs, so the check against the
    // maker's key must fail.
    const QByteArray signedByOther = updatetest::signedInfo(keys.other.privatePem, good);
    // The signature is good for the text before it; a line behind it is covered by nothing and
    // must spoil the whole file.
    const QByteArray afterSignature =
        updatetest::signedInfo(keys.maker.privatePem, good) + "file 1 " + hex + " evil\n";

    // These texts get a genuine signature, so a refusal shows that the content is checked as well.
    const auto signedBad = [&](const QByteArray& text) {
        return updatetest::signedInfo(keys.maker.privatePem, text);
    };
    const struct
    {
        const char* title;
        // Among the rows, a.dll and A.DLL count as the same name, the publication has to come
        // before the expiry line, and CR LF is refused even though the signature covers it.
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
        {"path in a name", signedBad(head + "version 3.0.24\nfile 1 " + hex + " ../tovo.exe\n")},
        {"drive in a name", signedBad(head + "version 3.0.24\nfile 1 " + hex + " C:tovo.exe\n")},
        {"staging folder's name",
         signedBad(head + "version 3.0.24\nfile 1 " + hex + " tovo-nadgradnja\n")},
        {"a name twice",
         signedBad(head + "version 3.0.24\nfile 1 " + hex + " a.dll\nfile 1 " + hex + " A.DLL\n")},
        {"short checksum", signedBad(head + "version 3.0.24\nfile 1 abcd tovo.exe\n")},
        {"negative size", signedBad(head + "version 3.0.24\nfile -1 " + hex + " tovo.exe\n")},
        {"no version", signedBad(head + "file 1 " + hex + " tovo.exe\n")},
        {"empty version", signedBad(head + "version \n")},
        // The earlier format has no times: a replayed file of it would never go stale.
        {"earlier format without times", signedBad("TOVO-UPDATE 1\nversion 3.0.24\n")},
        {"times missing",
         signedBad("TOVO-UPDATE 2\nkey " + keys.maker.fingerprintHex + "\nversion 3.0.24\n")},
        {"times swapped in order",
         signedBad("TOVO-UPDATE 2\nkey " + keys.maker.fingerprintHex +
                   "\nexpires 2026-12-31T08:00:00Z\npublished 2026-12-01T08:00:00Z\nversion "
                   "3.0.24\n")},
        {"unknown line", signedBad(head + "version 3.0.24\nrun cmd.exe\n")},
        {"CR LF lines", signedBad(QByteArray(head).replace("\n", "\r\n") + "version 3.0.24\r\n")},
        {"not UTF-8", signedBad(head + "version 3.0.24\nfile 1 " + hex + " \xff\xfe.dll\n")},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(readWith(c.bytes).ok()) << c.title;
}

} // namespace

namespace {

// Runs the real tool and reads its output with the program's reader, so both sides must agree on
// the format. Without an option the validity is 30 days; 365 is accepted, while 0, 366 and a word
// are refused.
TEST(PublishUpdate, StampsTheTimesAndTheKeyAndRefusesAnUnusableValidity)
{
    const auto& keys = UpdateKeys::get();
    QTemporaryDir out;
    const QString file = out.path() + QStringLiteral("/readme.txt");
    ASSERT_TRUE(updatetest::writeAll(file, "new\n"));
    const tovo::UpdateKeyList maker{makerKey()};
    const QString inf = out.path() + QStringLiteral("/tovo.inf");

    const struct
    {
        QStringList options;
        int days; // 0: refused
    } cases[] = {
        {{}, 30},
        {{"--valid-days", "7"}, 7},
        {{"--valid-days", "365"}, 365},
        {{"--valid-days", "0"}, 0},
        {{"--valid-days", "366"}, 0},
        {{"--valid-days", "seven"}, 0},
    };
    for (const auto& c : cases) {
        // Clears the file of the previous row; otherwise a refused row would find it and fail the
        // check that nothing was written.
        QFile::remove(inf);
        // The file holds whole seconds, so a publication at 12:00:00.700 is stamped 12:00:00. One
        // second taken off keeps this bound from lying after that stamp.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QString error;
        const bool ok = updatetest::publish(keys.maker.privatePem, "3.0.24", out.path(),
                                            c.options + QStringList{file}, &error);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const QString title = c.options.join(u' ');
        ASSERT_EQ(ok, c.days > 0) << title.toStdString() << ": " << error.toStdString();
        if (!ok) {
            EXPECT_FALSE(QFile::exists(inf)) << title.toStdString();
            continue;
        }
        // The reading time is taken after the tool has ended, so it is no earlier than the
        // publication, and even the shortest accepted validity of seven days has not run out.
        const auto read = tovo::readSignedUpdateInfo(updatetest::readAll(inf), maker, after);
        ASSERT_TRUE(read.ok()) << read.status().message();
        EXPECT_EQ(read->keyFingerprint.toHex(), keys.maker.fingerprintHex);
        EXPECT_GE(read->published, before) << title.toStdString();
        EXPECT_LE(read->published, after) << title.toStdString();
        EXPECT_EQ(read->expires, read->published.addDays(c.days)) << title.toStdString();
    }
}

} // namespace
