#pragma once
// The scrambled form in which the account data, the transfer codes and the enciphered
// archive password reach the program: hexadecimal digits of a byte-wise stream cipher
// whose 16-bit key register starts at the scramble seed and after every byte becomes
// (K + scrambled byte) * multiplier + addend (mod 65536). The three constants belong to
// the installation (install.ini); they are never built into the code.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tovo {

struct ScrambleKey
{
    quint16 seed = 0;       // start value of the key register
    quint16 multiplier = 0; // key register step: multiplier
    quint16 addend = 0;     // key register step: addend
};

// The plain bytes of a scrambled text, or nothing when the text is not valid: a pair of
// characters that is not two hexadecimal digits (either case). A single character after
// the last pair is ignored.
std::optional<QByteArray> unscrambleBytes(const QString& scrambled, quint16 seed,
                                          const ScrambleKey& key);

// The plain text of a scrambled text, starting the key register at `seed` (every caller
// passes key.seed) and stepping it with key.multiplier and key.addend. The empty text when
// the scrambled text is not valid, and also when its plain bytes are not well-formed
// UTF-8: such bytes come from a wrong key or damaged data, and a half-readable account or
// password must not be used as if it were the right one.
QString unscrambleText(const QString& scrambled, quint16 seed, const ScrambleKey& key);

// The same with the installation's seed.
inline QString unscrambleText(const QString& scrambled, const ScrambleKey& key)
{
    return unscrambleText(scrambled, key.seed, key);
}

// The service's side: plain bytes to the scrambled text (upper-case hexadecimal digits).
// The program itself never scrambles; the scramble tool and the tests do.
QString scrambleBytes(const QByteArray& plain, const ScrambleKey& key);

} // namespace tovo
