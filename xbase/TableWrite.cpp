#include "xbase/TableImpl.h"

#include "platform/CodePage.h"

#include <cctype>
#include <cstring>

namespace xbase {
namespace {

// True for an empty string as well, so the caller checks the length itself.
bool isDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A number as xBase writes it: right-aligned in the field's width.
bool writeNumberText(uint8_t* out, const Field& f, const std::string& text)
{
    // A number too long is refused, not cut, since losing digits would change its value. "12.5" in
    // a field of 8 becomes four blanks and the text; an empty text leaves the field blank.
    if (text.size() > f.length)
        return false;
    std::memset(out, ' ', f.length);
    std::memcpy(out + (f.length - text.size()), text.data(), text.size());
    return true;
}

// "12", "-3.5": an optional sign, digits, an optional fraction.
bool isNumberText(std::string_view s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count, so "5." and ".5" pass while "", "-" and "." fail.
    // "1e5" fails because the scan stops at the "e".
    return digits > 0 && i == s.size();
}

std::string trimBoth(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// A new record: every field holds its type's empty value. Text, dates, numbers written as
// text, logicals and the ten-character memo pointers of dBase are blank; every field the
// format stores in binary (integer, currency, date-time, double, the four-byte memo
// pointers of Visual FoxPro, _NullFlags) is zero, which reads as 0, no date, no memo and
// "not null". Blanks there would read as 538976288, garbage dates and memo blocks.
std::vector<uint8_t> emptyRecord(const TableHeader& header)
{
    // The blank fill also sets byte 0, the deletion flag, to "not deleted".
    std::vector<uint8_t> record(header.recordLength, ' ');
    for (const Field& f : header.fields) {
        bool textual = false;
        switch (f.type) {
        case 'C':
        case 'D':
        case 'N':
        case 'F':
        case 'L':
        case 'V':
            textual = true;
            break;
        case 'M':
        case 'G':
        case 'P':
        case 'B':
        case 'W':
            // The length tells the two pointer forms apart: ten characters are text, four bytes
            // are binary. An eight-byte B field is a double and gets zeros too.
            textual = f.length == 10;
            break;
        default:
            break;
        }
        // Offsets count from after the deletion flag, hence the 1.
        if (!textual)
            std::memset(record.data() + 1 + f.offset, 0, f.length);
    }
    return record;
}

} // namespace

platform::Result<std::unique_ptr<Table>> Table::create(const std::string& path,
                                                       const std::vector<Field>& fields)
{
    auto fail = [&](const std::string& what) {
        return platform::Status::error(path + ": " + what);
    };
    if (fields.empty() || fields.size() > 2046)
        return fail("a table needs between 1 and 2046 fields");
    uint32_t recordLength = 1;
    std::vector<uint8_t> header(32 + 32 * fields.size() + 1, 0);
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const bool sizeOk = (f.type == 'C' || f.type == 'N' || f.type == 'F')
                                ? f.length > 0
                                : (f.type == 'D' && f.length == 8) ||
                                      (f.type == 'L' && f.length == 1) ||
                                      (f.type == 'I' && f.length == 4);
        bool nameOk = !f.name.empty() && f.name.size() <= 10;
        for (char c : f.name)
            nameOk = nameOk && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!nameOk || !sizeOk)
            return fail("cannot create field " + f.name + " of type " + f.type + " and length " +
                        std::to_string(f.length));
        uint8_t* d = header.data() + 32 + 32 * i;
        for (size_t k = 0; k < f.name.size(); ++k)
            d[k] = uint8_t(std::toupper(static_cast<unsigned char>(f.name[k])));
        d[11] = uint8_t(f.type);
        d[16] = f.length;
        d[17] = f.decimals;
        recordLength += f.length;
    }
    if (recordLength > 65535)
        return fail("the record would be longer than 65535 bytes");
    header[0] = 0x03;
    header[8] = uint8_t(header.size() & 0xFF);
    header[9] = uint8_t(header.size() >> 8);
    header[10] = uint8_t(recordLength & 0xFF);
    header[11] = uint8_t(recordLength >> 8);
    header[32 + 32 * fields.size()] = 0x0D;
    int y, m, d;
    today(y, m, d);
    patchHeader(header, 0, y, m, d);
    File file;
    std::string reason;
    if (!file.open(path, File::Mode::CreateNew, reason))
        return fail("tabele ni mogoče ustvariti (" + reason + ")");
    const uint8_t eof = 0x1A;
    if (!file.write(header.data(), header.size()) || !file.write(&eof, 1) || !file.close())
        return fail("nove tabele ni mogoče zapisati (" + systemError() + ")");
    return open(path, OpenMode::ReadWrite);
}

platform::Status Table::append()
{
    Impl& d = *m_impl;
    if (d.mode != OpenMode::ReadWrite)
        return d.error("tabela je odprta samo za branje");
    // One more record would wrap the count to 0; a dBASE II header has only 16 bits for it.
    if (d.header.recordCount == (d.header.dbase2 ? 0xFFFFu : 0xFFFFFFFFu))
        return d.error("tabela ne more sprejeti novih zapisov");
    // Replaces a record that was not posted yet; its values are lost.
    d.pending = emptyRecord(d.header);
    d.appending = true;
    return {};
}

platform::Result<Table::Impl::FieldSlot> Table::Impl::slotForWrite(std::string_view name)
{
    auto f = field(name);
    if (!f)
        return f.status();
    uint8_t* rec = writableRecord();
    if (!rec)
        return error("ni novega zapisa za vpis polja " + std::string(name));
    // Points into `pending`, so it must not be kept across append() or post(), which can
    // reallocate that buffer.
    return FieldSlot{*f, rec + 1 + (*f)->offset};
}

platform::Status Table::setFieldString(std::string_view name, std::string_view utf8Value)
{
    Impl& d = *m_impl;
    auto slot = d.slotForWrite(name);
    if (!slot)
        return slot.status();
    const Field& field = *slot->field;
    uint8_t* out = slot->bytes;
    switch (field.type) {
    case 'C': {
        // Converted before it is cut, because the width counts OEM bytes: "č" takes two bytes in
        // UTF-8 but one in code page 852. Text that is too long is shortened without an error.
        const std::string bytes = platform::CodePage::oem().fromUtf8(utf8Value);
        std::memset(out, ' ', field.length);
        std::memcpy(out, bytes.data(), std::min<size_t>(bytes.size(), field.length));
        return {};
    }
    case 'D': {
        const std::string v = trimBoth(utf8Value);
        if (!v.empty() && (v.size() != 8 || !isDigits(v)))
            return d.error("\"" + std::string(utf8Value) +
                           "\" ni datum v obliki yyyymmdd za polje " + field.name);
        // An empty value leaves eight blanks, the empty date.
        std::memset(out, ' ', 8);
        std::memcpy(out, v.data(), v.size());
        return {};
    }
    case 'N':
    case 'F': {
        // Outer blanks go first, as they would count against the field's width. The digits are
        // then stored as given, without padding to the field's decimals.
        const std::string v = trimBoth(utf8Value);
        if (!v.empty() && !isNumberText(v))
            return d.error("\"" + std::string(utf8Value) + "\" ni število za polje " + field.name);
        if (!writeNumberText(out, field, v))
            return d.error("število " + v + " ne gre v polje " + field.name);
        return {};
    }
    case 'L': {
        const std::string v = trimBoth(utf8Value);
        if (v.size() > 1 || (v.size() == 1 && !std::strchr("TtFfYyNn?", v[0])))
            return d.error("\"" + std::string(utf8Value) + "\" ni logična vrednost za polje " +
                           field.name);
        out[0] = v.empty() ? ' ' : uint8_t(std::toupper(static_cast<unsigned char>(v[0])));
        return {};
    }
    case 'I': {
        const std::string v = trimBoth(utf8Value);
        char* end = nullptr;
        // strtoll() reports overflow through errno but does not clear it on success, so an old
        // error would otherwise refuse a good number. An empty string needs its own test below,
        // since it parses as 0 with nothing left over.
        errno = 0;
        const long long n = std::strtoll(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || errno != 0)
            return d.error("\"" + std::string(utf8Value) + "\" ni celo število za polje " +
                           field.name);
        // The 32-bit range is checked there, which keeps that rule in one place.
        return setFieldInteger(name, n);
    }
    default:
        return d.error("polja " + field.name + " vrste " + field.type + " ni mogoče zapisati");
    }
}

platform::Status Table::setFieldInteger(std::string_view name, int64_t value)
{
    Impl& d = *m_impl;
    auto slot = d.slotForWrite(name);
    if (!slot)
        return slot.status();
    const Field& field = *slot->field;
    uint8_t* out = slot->bytes;
    std::string text = std::to_string(value);
    switch (field.type) {
    case 'N':
    case 'F':
        // The zeros count against the width: 100 with two decimals becomes "100.00" and needs a
        // field of at least 6.
        if (field.decimals > 0)
            text += "." + std::string(field.decimals, '0');
        if (!writeNumberText(out, field, text))
            return d.error("število " + text + " ne gre v polje " + field.name);
        return {};
    case 'I': {
        if (value < INT32_MIN || value > INT32_MAX)
            return d.error("število " + text + " ne gre v polje " + field.name);
        // Stored as two's complement, low byte first: -2 becomes FE FF FF FF.
        const uint32_t u = uint32_t(int32_t(value));
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(u >> (8 * i));
        return {};
    }
    case 'C':
        // Unlike text in setFieldString(), a number that is too long for a C field is refused. One
        // that fits is left-aligned: 42 in a field of 5 is "42" and three blanks.
        if (text.size() > field.length)
            return d.error("število " + text + " ne gre v polje " + field.name);
        std::memset(out, ' ', field.length);
        std::memcpy(out, text.data(), text.size());
        return {};
    default:
        return d.error("polje " + field.name + " vrste " + field.type + " ne sprejme števila");
    }
}

// Writes the record first and the header's count second, so a failure in between leaves a count
// that does not include the new record. On failure `appending` and the count in memory stay as
// they were, and another post() writes to the same place.
platform::Status Table::post()
{
    Impl& d = *m_impl;
    if (!d.appending)
        return d.error("ni novega zapisa za shranjevanje");
    TableHeader& h = d.header;
    // The place right after the last counted record, where the old end marker belongs: a header of
    // 97 bytes and 3 records of 21 give 97 + 63 = 160.
    const uint64_t at = h.headerLength + uint64_t(h.recordCount) * h.recordLength;
    // The marker joins the record for a single write and is taken off again, so `pending` is back
    // to one record's length if post() is repeated.
    d.pending.push_back(0x1A);
    const bool written = d.file.writeAt(at, d.pending.data(), d.pending.size());
    d.pending.pop_back();
    if (!written || !d.file.flush())
        return d.error("novega zapisa ni mogoče zapisati (" + systemError() + ")");
    int y, m, day;
    today(y, m, day);
    const uint32_t count = h.recordCount + 1;
    // Bytes from header offset 1 on; the version byte at 0 stays. dBASE II has a two-byte count,
    // then month, day and year; the other layout has year, month and day, then a four-byte count.
    uint8_t fix[8];
    size_t fixSize;
    if (h.dbase2) {
        fix[0] = uint8_t(count & 0xFF);
        fix[1] = uint8_t(count >> 8);
        fix[2] = uint8_t(m);
        fix[3] = uint8_t(day);
        fix[4] = uint8_t(y % 100);
        fixSize = 5;
    } else {
        // The year counts from 1900, so 2024 is stored as 124.
        fix[0] = uint8_t(y - 1900);
        fix[1] = uint8_t(m);
        fix[2] = uint8_t(day);
        for (int i = 0; i < 4; ++i)
            fix[3 + i] = uint8_t(count >> (8 * i));
        fixSize = 7;
    }
    if (!d.file.writeAt(1, fix, fixSize) || !d.file.flush())
        return d.error("glave tabele ni mogoče posodobiti (" + systemError() + ")");
    // Only after the file holds the new header does the state in memory follow; the next append()
    // takes its position from this count.
    std::memcpy(h.raw.data() + 1, fix, fixSize);
    h.recordCount = count;
    d.appending = false;
    // Empties the read-ahead window, so that the next read does not rely on records loaded before
    // this write.
    d.cacheCount = 0;
    // The new record becomes the current one directly, without a test against the query.
    d.current = count - 1;
    return {};
}

} // namespace xbase
