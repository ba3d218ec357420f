#include "tovo/core/UnscrambleText.h"

#include "platform/CodePage.h"

#include <string_view>

namespace tovo {

namespace {

int hexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    return -1;
}

// The 32-bit cast keeps the product unsigned; as int it could overflow, which is undefined.
quint16 nextKey(quint16 k, unsigned char scrambled, const ScrambleKey& key)
{
    // Unsigned arithmetic wraps modulo 65536 once narrowed back to 16 bits.
    return static_cast<quint16>((static_cast<quint32>(k) + scrambled) * key.multiplier +
                                key.addend);
}

} // namespace

std::optional<QByteArray> unscrambleBytes(const QString& scrambled, quint16 seed,
                                          const ScrambleKey& key)
{
    const qsizetype n = scrambled.size() / 2;
    QByteArray plain(n, Qt::Uninitialized);
    quint16 k = seed;
    for (qsizetype i = 0; i < n; ++i) {
        const int hi = hexValue(scrambled.at(2 * i).unicode());
        const int lo = hexValue(scrambled.at(2 * i + 1).unicode());
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const auto c = static_cast<unsigned char>(hi * 16 + lo);
        // With k = 0x1234, the digits "53" give 0x53 ^ 0x12 = 0x41, "A"; multiplier 3 and addend 5
        // then make k 0x379A.
        plain[i] = static_cast<char>(c ^ (k >> 8));
        k = nextKey(k, c, key);
    }
    return plain;
}

QString unscrambleText(const QString& scrambled, quint16 seed, const ScrambleKey& key)
{
    const std::optional<QByteArray> plain = unscrambleBytes(scrambled, seed, key);
    if (!plain)
        return {};
    if (!platform::CodePage::isValidUtf8(std::string_view(plain->constData(), plain->size())))
        return {};
    return QString::fromUtf8(*plain);
}

QString scrambleBytes(const QByteArray& plain, const ScrambleKey& key)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(plain.size() * 2);
    quint16 k = key.seed;
    for (const char p : plain) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(p) ^ (k >> 8));
        out += QLatin1Char(digits[c >> 4]);
        out += QLatin1Char(digits[c & 0x0F]);
        k = nextKey(k, c, key);
    }
    return out;
}

} // namespace tovo
