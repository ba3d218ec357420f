// Any bytes as a service folder's notification address file: what is taken is one line of at
// most 1000 characters without control characters, and a plain ASCII file gives exactly its
// first line.
#include "tovo/delivery/NotificationAddressFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QString> address = tovo::notificationAddressOf(bytes);
    if (address) {
        if (address->size() > 1000)
            std::abort();
        for (const QChar ch : *address)
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                std::abort();
    }
    // Printable ASCII and line feeds cannot begin with a byte-order mark.
    bool plain = !bytes.isEmpty();
    for (const char c : bytes)
        plain = plain && ((c >= 0x20 && c < 0x7F) || c == '\n');
    if (plain) {
        const qsizetype feed = bytes.indexOf('\n');
        const QByteArray first = feed < 0 ? bytes : bytes.left(feed);
        const bool taken = first.size() <= 1000;
        if (address.has_value() != taken || (taken && *address != QString::fromLatin1(first)))
            std::abort();
    }
    return 0;
}
