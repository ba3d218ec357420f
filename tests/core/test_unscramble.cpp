#include "tovo/core/UnscrambleText.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Constants of a test installation; real installations keep theirs in install.ini.
const tovo::ScrambleKey kKey{0x5A3C, 0x6F2D, 0x1B47};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

struct KnownCase
{
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    tovo::ScrambleKey key;
    const char* scrambled;
    QByteArray plain;
};

class KnownBytes : public testing::TestWithParam<KnownCase>
{
};

// Worked by hand from the cipher's definition.
TEST_P(KnownBytes, UnscramblesAsTheCipherDefines)
{
    const KnownCase& c = GetParam();
    const std::optional<QByteArray> plain =
        tovo::unscrambleBytes(QString::fromLatin1(c.scrambled), c.key.seed, c.key);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, c.plain);
    EXPECT_EQ(tovo::scrambleBytes(c.plain, c.key), QString::fromLatin1(c.scrambled).toUpper());
}

// In the last row the register starts at 0, so the first byte stays 0x00. Then K = (0 + 0x00) * 0
// + 0x2A00 = 0x2A00, and 0x2A XOR 0x2A gives the second 0x00; without the addend it would come out
// as 0x2A.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownBytes,
    testing::Values(
        // K = 0x0100 stays with high byte 1 (M = 1, A = 0): every byte XOR 1.
        KnownCase{"HighByteOfKey", {0x0100, 1, 0}, "4143", bytes({0x40, 0x42})},
        // K = (0x0100 + 0x41) * 0x100 = 0x4100: the register takes the scrambled byte
        // (0x41), not the plain one (0x40, which would give 0x4000 and a second byte 0x01).
        KnownCase{"RegisterTakesScrambledByte", {0x0100, 0x0100, 0}, "4141", bytes({0x40, 0x00})},
        // K = (0xFFFF + 0) * 3 + 5 = 0x30002 -> 0x0002 modulo 65536: high byte 0.
        KnownCase{"RegisterWrapsModulo65536", {0xFFFF, 3, 5}, "0041", bytes({0xFF, 0x41})},
        KnownCase{"AddendCounts", {0x0000, 0, 0x2A00}, "002A", bytes({0x00, 0x00})}),
    [](const testing::TestParamInfo<KnownCase>& info) { return std::string(info.param.name); });

struct TextCase
{
    const char* name;
    QString scrambled; // %S stands for the scrambled form of "Geslo čšž"
    QString expected;  // %P stands for the plain text
};

class ScrambledTexts : public testing::TestWithParam<TextCase>
{
};

TEST_P(ScrambledTexts, UnscrambleTextRules)
{
    const QString plain = QString::fromUtf8("Geslo čšž");
    const QString upper = tovo::scrambleBytes(plain.toUtf8(), kKey);
    ASSERT_EQ(upper, upper.toUpper());
    QString scrambled = GetParam().scrambled;
    scrambled.replace("%s", upper.toLower()).replace("%S", upper);
    QString expected = GetParam().expected;
    expected.replace("%P", plain);
    EXPECT_EQ(tovo::unscrambleText(scrambled, kKey.seed, kKey), expected);
}

// The plain text is 12 bytes in UTF-8, thus 24 digits. One more character makes the length odd and
// is ignored, while \r\n forms a thirteenth pair that is not hexadecimal and empties the whole
// result. In "%S 00" the bad pair is " 0", with the last 0 left over.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrambledTexts,
    testing::Values(TextCase{"UpperCase", "%S", "%P"}, TextCase{"LowerCase", "%s", "%P"},
                    TextCase{"OddLengthIgnoresLastCharacter", "%S7", "%P"},
                    TextCase{"OddLengthWithNonDigitLast", "%Sx", "%P"},
                    TextCase{"TrailingCrLf", "%S\r\n", ""}, TextCase{"Empty", "", ""},
                    TextCase{"NotHexadecimal", "G1%S", ""},
                    TextCase{"SeparatorBetweenPairs", "%S 00", ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(UnscrambleText, PlainBytesThatAreNotUtf8GiveTheEmptyText)
{
    const QByteArray notUtf8 = bytes({'a', 0xC3, 0x28, 'b'});
    const QString scrambled = tovo::scrambleBytes(notUtf8, kKey);
    EXPECT_EQ(tovo::unscrambleBytes(scrambled, kKey.seed, kKey), notUtf8);
    EXPECT_TRUE(tovo::unscrambleText(scrambled, kKey).isEmpty());
}

TEST(UnscrambleText, AnotherSeedGivesAnotherText)
{
    const QString scrambled = tovo::scrambleBytes("prijava;geslo;ftp.example.invalid;21;", kKey);
    EXPECT_NE(tovo::unscrambleText(scrambled, static_cast<quint16>(kKey.seed + 1), kKey),
              QString("prijava;geslo;ftp.example.invalid;21;"));
}

QString randomText(QRandomGenerator& rng)
{
    static const char32_t pool[] = {U'a', U'Z', U'0', U';', U' ',  U'\x01', U'č',  U'Š',
                                    U'ž', U'ß', U'€', U'Ж', U'日', U'😀',    U'\r', U'\n'};
    QString out;
    const int length = rng.bounded(0, 40);
    for (int i = 0; i < length; ++i) {
        const char32_t ch = pool[rng.bounded(int(std::size(pool)))];
        // The emoji lies outside the 16-bit range and becomes two QChars, so the code point goes
        // through fromUcs4 and a text can be longer than `length`.
        out += QString::fromUcs4(&ch, 1);
    }
    return out;
}

QString scrambleTool()
{
    return QString(TOVO_BINARY_DIR) + "/tools/scramble/scramble";
}

// Runs the scramble tool over `input`; its standard output.
QByteArray runTool(const QStringList& args, const QByteArray& input, int* exitCode)
{
    QProcess p;
    p.start(scrambleTool(), args);
    // If the tool does not start, *exitCode stays as the caller set it, so callers begin with -1.
    if (!p.waitForStarted(-1))
        return {};
    p.write(input);
    // Ends the tool's standard input. A tool that reads to the end would otherwise go on waiting,
    // and the unlimited waitForFinished with it.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

TEST(ScrambleTool, RoundTripsOfRandomTexts)
{
    QRandomGenerator rng(20240517);
    for (int round = 0; round < 6; ++round) {
        const tovo::ScrambleKey key{static_cast<quint16>(rng.bounded(65536)),
                                    static_cast<quint16>(rng.bounded(65536)),
                                    static_cast<quint16>(rng.bounded(65536))};
        SCOPED_TRACE(testing::Message()
                     << "key " << key.seed << " " << key.multiplier << " " << key.addend);
        const QStringList args{"--seed",       QString::number(key.seed),
                               "--multiplier", "0x" + QString::number(key.multiplier, 16),
                               "--addend",     QString::number(key.addend)};
        // Line mode: texts without line breaks, one per line.
        QStringList texts;
        for (int i = 0; i < 20; ++i)
            texts << randomText(rng).remove('\r').remove('\n');
        int exitCode = -1;
        const QByteArray out = runTool(args, texts.join('\n').toUtf8() + '\n', &exitCode);
        ASSERT_EQ(exitCode, 0);
        const QList<QByteArray> lines = out.split('\n');
        ASSERT_EQ(lines.size(), texts.size() + 1);
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(tovo::unscrambleText(QString::fromLatin1(lines[i]), key), texts[i]);

        // Whole mode: one text with its line breaks, as an account file holds it.
        const QString whole = randomText(rng) + "\r\n" + randomText(rng);
        const QByteArray wholeOut =
            runTool(args + QStringList{"--whole"}, whole.toUtf8(), &exitCode);
        ASSERT_EQ(exitCode, 0);
        EXPECT_EQ(tovo::unscrambleText(QString::fromLatin1(wholeOut.trimmed()), key), whole);
    }
}

TEST(ScrambleTool, TakesTheConstantsFromInstallIni)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("install.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Install]\r\nScrambleSeed=0x5A3C\r\nScrambleMultiplier=28461\r\n"
            "ScrambleAddend=0x1b47\r\n");
    f.close();
    int exitCode = -1;
    const QByteArray out = runTool({"--ini", ini}, "Račun 42\n", &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(tovo::unscrambleText(QString::fromLatin1(out.trimmed()), kKey),
              QString::fromUtf8("Račun 42"));
}

TEST(ScrambleTool, RefusesIncompleteConstants)
{
    // In turn: no addend, an addend one above the 16-bit maximum of 65535, a seed that is not a
    // number, and a file that does not exist.
    const QStringList cases[] = {{"--seed", "1", "--multiplier", "2"},
                                 {"--seed", "1", "--multiplier", "2", "--addend", "65536"},
                                 {"--seed", "x", "--multiplier", "2", "--addend", "3"},
                                 {"--ini", "/nonexistent/install.ini"}};
    for (const QStringList& args : cases) {
        int exitCode = -1;
        const QByteArray out = runTool(args, "geslo\n", &exitCode);
        EXPECT_NE(exitCode, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
}

} // namespace
