/*
 * Turns the first bytes of a table file into a TableHeader and builds the header of a copy from
 * one. parseHeader picks the layout by the version byte and hands over to parseDbase2 or
 * parseStandard; both collect the field descriptors and pass them to checkSizes, which sets the
 * field offsets and compares the stated lengths with the real file size. copyHeader relies on
 * those checks when it writes into the raw bytes by index, and it calls patchHeader last to stamp
 * the record count and date.
 */
#include "xbase/Header.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace xbase {
namespace {

uint32_t le16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
// Low byte first, whatever the byte order of the machine: 10 27 00 00 gives 0x2710, which is
// 10000.
uint32_t le32(const uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

platform::Status fail(const std::string& fileName, const std::string& what)
{
    return platform::Status::error(fileName + ": " + what);
}

std::string hexByte(uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

bool isFoxPro(uint8_t version)
{
    return version == 0x02 || version == 0xF5 || version == 0xFB || version == 0x30 ||
           version == 0x31 || version == 0x32;
}

bool isVisualFoxPro(uint8_t version)
{
    return version >= 0x30 && version <= 0x32;
}

// Memo-bearing field types; in dBase 'B' is a memo-like binary field, in Visual FoxPro
// a double, so it counts only outside the FoxPro family.
bool needsMemo(uint8_t version, char type)
{
    if (type == 'M' || type == 'G' || type == 'P' || type == 'W')
        return true;
    return type == 'B' && !isFoxPro(version);
}

std::string fieldName(const uint8_t* p)
{
    size_t n = 0;
    // A name that fills all 11 bytes has no NUL after it, so the bound has to end the scan.
    while (n < 11 && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Checks the descriptors against the record length and the records against the file.
platform::Status checkSizes(TableHeader& h, uint64_t fileSize, const std::string& fileName,
                            RecordCheck records)
{
    // Starts at 1 for the deletion flag, which the record length counts but the field offsets
    // leave out. Fields of 10 and 8 bytes get offsets 0 and 10, and the sum of 19 must equal
    // recordLength.
    uint32_t sum = 1;
    for (Field& f : h.fields) {
        f.offset = sum - 1;
        sum += f.length;
    }
    if (sum != h.recordLength)
        return fail(fileName, "dolžina zapisa v glavi (" + std::to_string(h.recordLength) +
                                  " B) se ne ujema z opisi polj (" + std::to_string(sum) + " B)");
    // Widened to 64 bits before multiplying, because a 32-bit count times the record length can
    // pass 4 GB. A file longer than this is accepted, which leaves room for an end-of-file marker.
    const uint64_t needed = uint64_t(h.headerLength) + uint64_t(h.recordCount) * h.recordLength;
    if (needed > fileSize && records == RecordCheck::RecordsMustFit)
        return fail(fileName, "datoteka je okrnjena: po glavi bi morala imeti " +
                                  std::to_string(needed) +
                                  " B (zapisov: " + std::to_string(h.recordCount) +
                                  ", dolžina zapisa: " + std::to_string(h.recordLength) +
                                  " B), ima pa le " + std::to_string(fileSize) + " B");
    // One memo-bearing field is enough to need the file, and the version byte alone decides which
    // extension it has.
    for (const Field& f : h.fields) {
        if (needsMemo(h.version, f.type)) {
            h.memoExtension = isFoxPro(h.version) ? ".FPT" : ".DBT";
            break;
        }
    }
    return {};
}

platform::Result<TableHeader> parseDbase2(const uint8_t* data, size_t available, uint64_t fileSize,
                                          const std::string& fileName, RecordCheck records)
{
    constexpr uint32_t kHeaderLength = 521; // 8 bytes, 32 descriptors of 16, terminator
    if (available < kHeaderLength || fileSize < kHeaderLength)
        return fail(fileName, "datoteka je okrnjena: konča se že v glavi tabele");
    TableHeader h;
    h.version = data[0];
    h.dbase2 = true;
    h.recordCount = le16(data + 1);
    h.recordLength = le16(data + 6);
    h.headerLength = kHeaderLength;
    // Without a 0x0D the loop ends after 32 descriptors: the last one starts at 504, and at 520
    // fewer than 16 bytes remain.
    for (uint32_t pos = 8; pos + 16 <= kHeaderLength && data[pos] != 0x0D; pos += 16) {
        Field f;
        f.name = fieldName(data + pos);
        f.type = char(data[pos + 11]);
        f.length = data[pos + 12];
        f.decimals = data[pos + 15];
        if (f.name.empty() || f.length == 0)
            return fail(fileName, "opis polja št. " + std::to_string(h.fields.size() + 1) +
                                      " je poškodovan (brez imena ali dolžine)");
        h.fields.push_back(std::move(f));
    }
    if (auto s = checkSizes(h, fileSize, fileName, records); !s)
        return s;
    h.raw.assign(data, data + kHeaderLength);
    return h;
}

platform::Result<TableHeader> parseStandard(const uint8_t* data, size_t available,
                                            uint64_t fileSize, const std::string& fileName,
                                            RecordCheck records)
{
    TableHeader h;
    h.version = data[0];
    h.recordCount = le32(data + 4);
    h.headerLength = le16(data + 8);
    h.recordLength = le16(data + 10);
    // 32 fixed bytes and at least one more for the terminator. copyHeader also counts on this
    // minimum when it changes byte 28 of the raw header.
    if (h.headerLength < 33)
        return fail(fileName, "dolžina glave (" + std::to_string(h.headerLength) +
                                  " B) je premajhna za tabelo");
    // From here on every index below headerLength lies inside data, which the descriptor loop and
    // the copy into raw depend on.
    if (h.headerLength > fileSize || h.headerLength > available)
        return fail(fileName,
                    "datoteka je okrnjena: dolžina glave (" + std::to_string(h.headerLength) +
                        " B) presega velikost datoteke (" + std::to_string(fileSize) + " B)");
    if (h.recordLength == 0)
        return fail(fileName, "dolžina zapisa v glavi je 0");
    uint32_t pos = 32;
    for (;;) {
        if (pos >= h.headerLength)
            break; // no terminator: the header ends at its stated length
        if (data[pos] == 0x0D)
            break;
        // With a header length of 80, a descriptor starting at 64 would run to 96, into record
        // data, so the table is refused.
        if (pos + 32 > h.headerLength)
            return fail(fileName, "opisi polj segajo čez konec glave");
        Field f;
        f.name = fieldName(data + pos);
        f.type = char(data[pos + 11]);
        f.length = data[pos + 16];
        f.decimals = data[pos + 17];
        if (f.name.empty() || f.length == 0)
            return fail(fileName, "opis polja št. " + std::to_string(h.fields.size() + 1) +
                                      " je poškodovan (brez imena ali dolžine)");
        h.fields.push_back(std::move(f));
        pos += 32;
    }
    if (auto s = checkSizes(h, fileSize, fileName, records); !s)
        return s;
    h.raw.assign(data, data + h.headerLength);
    return h;
}

} // namespace

bool isKnownVersion(uint8_t v)
{
    switch (v) {
    case 0x02:
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xF5:
    case 0xFB:
    case 0x30:
    case 0x31:
    case 0x32:
        return true;
    default:
        return false;
    }
}

platform::Result<TableHeader> parseHeader(const uint8_t* data, size_t available, uint64_t fileSize,
                                          const std::string& fileName, RecordCheck records)
{
    // Bytes of the buffer beyond the end of the file must not be taken for header bytes.
    if (available > fileSize)
        available = size_t(fileSize);
    if (fileSize == 0)
        return fail(fileName, "datoteka je prazna, ni tabela");
    if (!isKnownVersion(data[0]))
        return fail(fileName,
                    "datoteka ni tabela (neznana oznaka različice " + hexByte(data[0]) + ")");
    if (data[0] == 0x02) {
        // The same byte opens dBase II files and the 32-byte FoxBase layout.
        auto old = parseDbase2(data, available, fileSize, fileName, records);
        // The dBase II reading wins if its sizes add up; the record length check is what tells the
        // two layouts apart. parseStandard reads its fixed part without checking for it, so fewer
        // than 32 bytes must stop here.
        if (old || available < 32)
            return old;
        auto modern = parseStandard(data, available, fileSize, fileName, records);
        // When neither layout fits, the error of the dBase II attempt is the one returned.
        return modern ? modern : old;
    }
    if (available < 32)
        return fail(fileName, "datoteka je okrnjena: konča se že v glavi tabele (" +
                                  std::to_string(fileSize) + " B)");
    return parseStandard(data, available, fileSize, fileName, records);
}

void patchHeader(std::vector<uint8_t>& header, uint32_t recordCount, int year, int month, int day)
{
    // One byte counts the years from 1900, so 2024 is stored as 124 and 2155 is the last year that
    // fits.
    header[1] = uint8_t(year - 1900);
    header[2] = uint8_t(month);
    header[3] = uint8_t(day);
    putLe32(header.data() + 4, recordCount);
}

std::vector<uint8_t> copyHeader(const TableHeader& source, uint32_t recordCount, int year,
                                int month, int day)
{
    std::vector<uint8_t> header;
    if (source.dbase2) {
        const size_t n = source.fields.size();
        // Two fields give 32 + 64 + 1 = 97 bytes, stored below as 61 00. Starting from zeros means
        // that whatever is not set here, such as the padding after short names, needs no further
        // care.
        header.assign(32 + 32 * n + 1, 0);
        header[0] = 0x03;
        header[8] = uint8_t((32 + 32 * n + 1) & 0xFF);
        header[9] = uint8_t((32 + 32 * n + 1) >> 8);
        header[10] = uint8_t(source.recordLength & 0xFF);
        header[11] = uint8_t(source.recordLength >> 8);
        for (size_t i = 0; i < n; ++i) {
            uint8_t* d = header.data() + 32 + 32 * i;
            const Field& f = source.fields[i];
            // At most 10 of the 11 name bytes are filled, so a zero always follows the name and
            // ends it for fieldName.
            std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
            d[11] = uint8_t(f.type);
            d[16] = f.length;
            d[17] = f.decimals;
        }
        header[32 + 32 * n] = 0x0D;
    } else {
        header = source.raw;
        header[28] &= uint8_t(~0x01); // no structural .MDX/.CDX travels with a copy
        for (size_t i = 0; i < source.fields.size(); ++i)
            header[32 + 32 * i + 31] = 0; // per-field production index tag flag
        if (isVisualFoxPro(source.version)) {
            header[28] &= uint8_t(~0x04); // a copy is a free table, outside any database
            // Everything behind the terminator is cleared, but the header keeps its size, because
            // bytes 8 and 9 still state that length and readers find the first record by it.
            const size_t terminator = 32 + 32 * source.fields.size() + 1;
            if (terminator < header.size())
                std::memset(header.data() + terminator, 0, header.size() - terminator);
        }
    }
    patchHeader(header, recordCount, year, month, day);
    return header;
}

void today(int& year, int& month, int& day)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm counts years from 1900 and months from 0, so December arrives as 11.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

} // namespace xbase
