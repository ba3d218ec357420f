// Any text as a query expression on a fixed structure: it compiles or is refused with the
// engine's text; what compiles is evaluated on records made of the remaining bytes.
#include "xbase/Expression.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<xbase::Field> structure()
{
    std::vector<xbase::Field> fields;
    auto add = [&](const char* name, char type, uint8_t length, uint8_t decimals = 0) {
        xbase::Field f;
        f.name = name;
        f.type = type;
        f.length = length;
        f.decimals = decimals;
        // Offsets start after the deletion flag: PERSCTRL at 0, NAZIV at 4, RACNDATU at 44, up to
        // OPIS at 91. With the 10 bytes of OPIS and the flag, a record is 102 bytes long.
        f.offset = fields.empty() ? 0 : fields.back().offset + fields.back().length;
        fields.push_back(f);
    };
    add("PERSCTRL", 'C', 4);
    add("NAZIV", 'C', 40);
    add("RACNDATU", 'D', 8);
    add("ZNESEK", 'N', 14, 2);
    add("KOLIC", 'I', 4);
    add("PLACAN", 'L', 1);
    add("CENA", 'F', 20, 4);
    add("OPIS", 'M', 10);
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<xbase::Field> fields = structure();
    static const size_t recordLength = 1 + fields.back().offset + fields.back().length;
    // The first zero byte ends the expression and the bytes after it fill the record; without one,
    // the whole input is expression.
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textLength = split ? size_t(split - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), textLength);
    auto compiled = xbase::Expression::compile(text, fields);
    if (!compiled) {
        // A refusal must carry exactly the engine's text; abort turns a different one into a crash
        // the fuzzer reports.
        if (compiled.status().message() != xbase::invalidExpressionMessage(text))
            std::abort();
        return 0;
    }
    std::vector<uint8_t> record(recordLength, ' ');
    const uint8_t* rest = split ? split + 1 : data + size;
    const size_t restSize = size_t(data + size - rest);
    // A short rest leaves the spaces in place, a long one is cut at the record length.
    std::memcpy(record.data(), rest, std::min(restSize, recordLength));
    (void)compiled->matches(record.data());
    // 0xFF in each byte gives fields that are neither digits, dates nor blanks.
    std::memset(record.data(), 0xFF, recordLength);
    (void)compiled->matches(record.data());
    return 0;
}
