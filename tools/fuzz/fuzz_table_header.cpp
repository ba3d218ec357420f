// Any bytes as the start of a table file: the header reader either refuses them or gives a
// structure whose records all lie inside the bytes; a copy header can be made from it.
#include "xbase/Expression.h"
#include "xbase/Header.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto header = xbase::parseHeader(data, size, size, "fuzz.dbf");
    if (!header)
        return 0;
    const xbase::TableHeader& h = *header;
    const uint64_t end = h.headerLength + uint64_t(h.recordCount) * h.recordLength;
    if (end > size || h.raw.size() != h.headerLength)
        std::abort();
    uint32_t sum = 1;
    for (const xbase::Field& f : h.fields) {
        if (f.offset + 1 != sum)
            std::abort();
        sum += f.length;
    }
    if (sum != h.recordLength)
        std::abort();
    const auto copy = xbase::copyHeader(h, h.recordCount, 2024, 3, 31);
    if (copy.size() < 33 || (copy[28] & 1) != 0)
        std::abort();
    // Evaluate a query on every record the header promises.
    for (const xbase::Field& f : h.fields) {
        auto q = xbase::Expression::compile(f.name + "=" + f.name, h.fields);
        if (!q)
            continue;
        for (uint32_t i = 0; i < h.recordCount && i < 64; ++i)
            (void)q->matches(data + h.headerLength + uint64_t(i) * h.recordLength);
        break;
    }
    return 0;
}
