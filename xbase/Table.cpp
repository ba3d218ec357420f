/*
 * Opens a table file and serves its visible records one at a time. Table::open parses the header,
 * finds the memo file if one is needed and places current on the first visible record; goTop, next
 * and the query calls then move it through seekVisible. The field readers reach the bytes of the
 * current record through slotForRead. Records come from a cached window of the file, so a pointer
 * from record() holds only until another window is loaded. readExtent stands apart: it needs no
 * Table and reads only the header.
 */
#include "xbase/TableImpl.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace xbase {
namespace {

constexpr size_t kNavigationWindow = 64 * 1024;
// The header states its own length in 16 bits, so one read of this size holds even the longest
// header.
constexpr size_t kLongestHeader = 65535 + 32;

// The lambda takes unsigned char because tolower is undefined for the negative values that bytes
// above 127 can have as plain char.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Without trailing blanks (and the NUL padding some writers use).
std::string trimmed(std::string_view s, bool left)
{
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\0'))
        --end;
    // Only spaces are removed on the left, not NULs. The bound against end makes an all-blank
    // field come out as an empty string.
    size_t begin = 0;
    while (left && begin < end && s[begin] == ' ')
        ++begin;
    return std::string(s.substr(begin, end - begin));
}

// Low byte first, as two's complement: FF FF FF FF gives -1.
int32_t readInt32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

} // namespace

std::string findMemoFile(const std::string& tablePath, const std::string& extension)
{
    namespace fs = std::filesystem;
    const fs::path table = pathOf(tablePath);
    const std::string wanted = utf8Of(table.stem()) + extension;
    const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
    std::error_code ec;
    if (fs::is_regular_file(folder / pathOf(wanted), ec))
        return utf8Of(folder / pathOf(wanted));
    // Reached only when the exact spelling is not there, as on a case-sensitive file system with
    // ORDERS.dbt beside ORDERS.DBF. A folder that cannot be listed ends the loop through ec and
    // counts as having no memo file.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (sameIgnoringCase(utf8Of(it->path().filename()), wanted) && it->is_regular_file(ec))
            return utf8Of(it->path());
    }
    return {};
}

platform::Result<TableExtent> readExtent(const std::string& path)
{
    using Kind = platform::Status::Kind;
    auto fail = [&](Kind kind, const std::string& what) {
        return platform::Status::of(kind, path + ": " + what);
    };
    std::error_code ec;
    if (std::filesystem::is_directory(pathOf(path), ec))
        return fail(Kind::Io, "to je mapa, ne tabela");
    File file;
    std::string reason;
    if (!file.open(path, File::Mode::Read, reason)) {
        // open gives its reason only as text, so a separate look tells a missing file from one
        // that is there but cannot be opened.
        const bool gone = !std::filesystem::exists(pathOf(path), ec);
        return fail(gone ? Kind::NotFound : Kind::Io, "tabele ni mogoče odpreti (" + reason + ")");
    }
    const int64_t size = file.size();
    if (size < 0)
        return fail(Kind::Io, "velikosti datoteke ni mogoče ugotoviti");
    std::vector<uint8_t> start(size_t(std::min<int64_t>(size, kLongestHeader)));
    if (!start.empty() && !file.readAt(0, start.data(), start.size()))
        return fail(Kind::Io, "glave tabele ni mogoče prebrati");
    auto header = parseHeader(start.data(), start.size(), uint64_t(size), path,
                              RecordCheck::RecordsMayBeShort);
    // parseHeader has already put the path into its message; passing it through fail would name
    // the file twice.
    if (!header)
        return platform::Status::badValue(header.status().message());
    TableExtent extent;
    extent.fileSize = uint64_t(size);
    extent.headerSays =
        uint64_t(header->headerLength) + uint64_t(header->recordCount) * header->recordLength;
    extent.recordCount = header->recordCount;
    extent.memoExtension = header->memoExtension;
    return extent;
}

// Gives the bytes of one record, deletion flag first, or nullptr when reading fails. The index
// must be below recordCount, because the number of records left to load is found by subtracting
// it.
const uint8_t* Table::Impl::record(uint32_t index)
{
    const uint32_t len = header.recordLength;
    if (index >= cacheFirst && index - cacheFirst < cacheCount)
        return cache.data() + size_t(index - cacheFirst) * len;
    // With 100-byte records the window is 65536 / 100 = 655 records, so a miss on record 1000
    // loads 1000 to 1654, or fewer near the end of the table. The window starts at the requested
    // record, which suits walking forward; a step back before it loads again.
    const uint32_t window = uint32_t(std::max<size_t>(1, kNavigationWindow / len));
    const uint32_t count = std::min(window, header.recordCount - index);
    cache.resize(size_t(count) * len);
    // The old bytes are about to be overwritten, so the window counts as empty until the read
    // succeeds. Otherwise a failed read would leave the old range pointing at wrong data.
    cacheCount = 0;
    if (!file.readAt(header.headerLength + uint64_t(index) * len, cache.data(), cache.size()))
        return nullptr;
    cacheFirst = index;
    cacheCount = count;
    return cache.data();
}

// Walks forward and stops on the first visible record at or after `from`. With none left, or when
// a read fails, current becomes recordCount, the position that eof() reports as the end.
void Table::Impl::seekVisible(uint32_t from)
{
    for (uint32_t i = from; i < header.recordCount; ++i) {
        const uint8_t* rec = record(i);
        if (!rec)
            break;
        if (visible(rec)) {
            current = i;
            return;
        }
    }
    current = header.recordCount;
}

const uint8_t* Table::Impl::currentRecord()
{
    // While a record is being appended its buffer stands in for the current one, so field reads
    // see it and not the record in the file.
    if (appending)
        return pending.data();
    if (current >= header.recordCount)
        return nullptr;
    return record(current);
}

// The result points into header.fields, so it is good only as long as that vector is not changed.
platform::Result<const Field*> Table::Impl::field(std::string_view name) const
{
    for (const Field& f : header.fields)
        if (sameIgnoringCase(f.name, std::string(name)))
            return &f;
    return error("tabela nima polja " + std::string(name));
}

platform::Result<Table::Impl::FieldReadSlot> Table::Impl::slotForRead(std::string_view name)
{
    auto f = field(name);
    if (!f)
        return f.status();
    const uint8_t* rec = currentRecord();
    if (!rec)
        return error("ni trenutnega zapisa za branje polja " + std::string(name));
    // The 1 skips the deletion flag, which offset leaves out: a field at offset 10 starts at byte
    // 11 of the record.
    return FieldReadSlot{*f, rec + 1 + (*f)->offset};
}

Table::Table() : m_impl(std::make_unique<Impl>()) {}
Table::~Table() = default;

platform::Result<std::unique_ptr<Table>> Table::open(const std::string& path, OpenMode mode)
{
    std::unique_ptr<Table> table(new Table);
    Impl& d = *table->m_impl;
    d.path = path;
    d.mode = mode;
    std::error_code ec;
    if (std::filesystem::is_directory(pathOf(path), ec))
        return d.error("to je mapa, ne tabela");
    std::string reason;
    if (!d.file.open(path, mode == OpenMode::ReadOnly ? File::Mode::Read : File::Mode::ReadWrite,
                     reason))
        return d.error("tabele ni mogoče odpreti (" + reason + ")");
    const int64_t size = d.file.size();
    if (size < 0)
        return d.error("velikosti datoteke ni mogoče ugotoviti");
    std::vector<uint8_t> start(size_t(std::min<int64_t>(size, kLongestHeader)));
    if (!start.empty() && !d.file.readAt(0, start.data(), start.size()))
        return d.error("glave tabele ni mogoče prebrati");
    // Leaves the record check at its strict default, so the records that record() will ask for lay
    // within the file when it was opened.
    auto header = parseHeader(start.data(), start.size(), uint64_t(size), path);
    if (!header)
        return header.status();
    d.header = std::move(*header);
    if (!d.header.memoExtension.empty()) {
        d.memoPath = findMemoFile(path, d.header.memoExtension);
        if (d.memoPath.empty()) {
            return d.error("manjka datoteka memo " + utf8Of(pathOf(path).stem()) +
                           d.header.memoExtension + ", ki jo tabela potrebuje");
        }
    }
    // Must come after the header is stored, since the search uses its record count and record
    // length.
    d.seekVisible(0);
    return table;
}

const std::string& Table::path() const
{
    return m_impl->path;
}
const std::vector<Field>& Table::fields() const
{
    return m_impl->header.fields;
}
uint32_t Table::recordCount() const
{
    return m_impl->header.recordCount;
}

int Table::fieldIndex(std::string_view name) const
{
    const auto& fields = m_impl->header.fields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (sameIgnoringCase(fields[i].name, std::string(name)))
            return int(i);
    return -1;
}

platform::Status Table::setQuery(std::string_view expression)
{
    auto compiled = Expression::compile(expression, m_impl->header.fields);
    if (!compiled)
        return compiled.status();
    // Replaced only once compiling has succeeded, so a bad expression leaves both the old query
    // and the position alone.
    m_impl->query.emplace(std::move(*compiled));
    goTop();
    return {};
}

void Table::clearQuery()
{
    m_impl->query.reset();
    goTop();
}

void Table::goTop()
{
    m_impl->appending = false;
    m_impl->seekVisible(0);
}

void Table::next()
{
    Impl& d = *m_impl;
    // During an append the call only leaves that mode and does not touch current; it takes another
    // call to move on.
    if (d.appending) {
        d.appending = false;
        return;
    }
    if (d.current < d.header.recordCount)
        d.seekVisible(d.current + 1);
}

bool Table::eof() const
{
    return !m_impl->appending && m_impl->current >= m_impl->header.recordCount;
}

platform::Result<std::string> Table::fieldString(std::string_view name) const
{
    auto slot = m_impl->slotForRead(name);
    if (!slot)
        return slot.status();
    const Field& field = *slot->field;
    const std::string_view raw(reinterpret_cast<const char*>(slot->bytes), field.length);
    switch (field.type) {
    case 'C':
        // Only trailing blanks go, since leading ones may belong to the text. Numbers and logicals
        // below lose both.
        return platform::CodePage::oem().toUtf8(trimmed(raw, false));
    case 'D':
        return std::string(raw);
    case 'N':
    case 'F':
    case 'L':
        return trimmed(raw, true);
    case 'I':
        if (field.length == 4)
            return std::to_string(readInt32(slot->bytes));
        break;
    default:
        break;
    }
    return platform::CodePage::oem().toUtf8(raw);
}

platform::Result<int64_t> Table::fieldInteger(std::string_view name) const
{
    Impl& d = *m_impl;
    auto slot = d.slotForRead(name);
    if (!slot)
        return slot.status();
    const Field& field = *slot->field;
    const std::string text =
        trimmed(std::string_view(reinterpret_cast<const char*>(slot->bytes), field.length), true);
    if (field.type == 'I' && field.length == 4)
        return int64_t(readInt32(slot->bytes));
    const std::string notNumber = "polje " + field.name + " ne vsebuje števila";
    if (field.type == 'N' || field.type == 'F') {
        // A blank numeric field counts as 0, whereas a blank C field fails further down.
        if (text.empty())
            return int64_t(0);
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // The limit lies just under the int64_t maximum of about 9.223e18, so llround cannot
        // overflow. Text left over after the number, as in 12x, is refused. Halves round away from
        // zero: 2.5 gives 3 and -2.5 gives -3.
        if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 9.2e18)
            return d.error(notNumber);
        return int64_t(std::llround(v));
    }
    if (field.type == 'C') {
        char* end = nullptr;
        // strtoll sets errno when a value is out of range but does not clear it on success, so an
        // older error would look like a failure here. A value such as 12.5 fails because parsing
        // stops at the point.
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0)
            return d.error(notNumber);
        return int64_t(v);
    }
    return d.error(notNumber);
}

} // namespace xbase
