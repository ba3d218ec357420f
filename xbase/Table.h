#pragma once
// An xBase table (.DBF) opened through the table engine.
//
// Records marked as deleted are hidden. Text fields are stored in the OEM code page
// (CodePage::oem(), 852 by default) and appear at this interface as UTF-8; writing converts
// back. Every failure comes back as a Status whose message names the file and what is wrong.
//
// Typical use by the transfer run:
//
//   auto table = xbase::Table::open(path);            // read-only
//   if (!table) return table.status();
//   if (auto s = table->setQuery(R"(PERSCTRL="9999")"); !s) return s;
//   table->goTop();
//   if (!table->eof()) taxNumber = table->fieldString("PERSDAVS");
//
//   table->copyVisibleTo(workPath, [](int percent) { ... });  // a filtered copy

#include "platform/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

struct Field
{
    std::string name;   // as stored, normally upper case (up to 10 characters)
    char type = 'C';    // C, D, N, F, L, I, M, B, G, P, Y, T, V, Q, 0, ...
    uint8_t length = 0; // bytes in the record
    uint8_t decimals = 0;
    uint32_t offset = 0; // from the start of the record, after the deletion flag
};

enum class OpenMode
{
    ReadOnly,
    ReadWrite
};

// Whole percentages (0..100) while a long operation runs; each value exactly once, rising,
// so a run that succeeds reports every value from 0 to 100 (values that a small table
// skips over are reported together when the copy passes them).
using ProgressCallback = std::function<void(int percent)>;

// What a copy read and wrote: records of the source (deleted ones included) and records
// written to the copy.
struct CopyCounts
{
    uint64_t read = 0;
    uint64_t kept = 0;
};

// What the header of a table file says about the file's length, beside its real length.
struct TableExtent
{
    uint64_t fileSize = 0;     // bytes in the file
    uint64_t headerSays = 0;   // header length + records x record length
    uint32_t recordCount = 0;  // records the header counts, deleted ones included
    std::string memoExtension; // ".DBT" or ".FPT" when its fields need a memo file, else empty
    // The file ends before the last record the header counts: records are missing.
    bool shorterThanHeader() const { return fileSize < headerSays; }
};

// Reads the header of the table at `path` alone. A file that ends before its last record
// is not a failure here (shorterThanHeader tells it); a file that is not a table, or whose
// header itself is cut short or disagrees with its field descriptors, fails as open does.
// The memo file is not looked for. A file that cannot be opened fails with the kind of
// the system's error (NotFound for one that is not there).
platform::Result<TableExtent> readExtent(const std::string& path);

// The memo file beside the table at `tablePath` with `extension` (".DBT"/".FPT"), matched
// without regard to case; empty when there is none.
std::string findMemoFile(const std::string& tablePath, const std::string& extension);

class Table
{
public:
    // Opens the table at `path` as given (callers match names case-insensitively first,
    // with platform::resolvePath).
    // Fails when the file is missing, is not a table, is damaged (shorter than its header
    // says, or record length and field descriptors disagree), or when the memo file
    // (.DBT/.FPT) that its memo fields need is missing. Positioned on the first visible
    // record.
    static platform::Result<std::unique_ptr<Table>> open(const std::string& path,
                                                         OpenMode mode = OpenMode::ReadOnly);
    // Creates an empty table (version byte 0x03, FoxPro/dBase III layout, no memo) with
    // `fields` (names up to 10 ASCII characters; types C, D, N, F, L, I with D of length 8,
    // L of 1 and I of 4; offsets are computed) and opens it for reading and writing.
    // Fails when a file exists at `path`.
    static platform::Result<std::unique_ptr<Table>> create(const std::string& path,
                                                           const std::vector<Field>& fields);
    ~Table();

    const std::string& path() const;
    const std::vector<Field>& fields() const;
    // Index of a field by name (any case), or -1.
    int fieldIndex(std::string_view name) const;
    // Records in the file, deleted ones included.
    uint32_t recordCount() const;

    // Only records for which the xBase expression is true remain visible (see
    // xbase/Expression.h for the language and its SET EXACT OFF semantics); positions on
    // the first of them. An expression that is not a valid logical expression fails with
    // "Invalid Query Expression", two line breaks ("\n\n") and the expression; the previous
    // query then stays in force.
    platform::Status setQuery(std::string_view expression);
    void clearQuery();

    // Navigation over the visible records.
    void goTop();
    void next();
    bool eof() const;

    // Fields of the current record. Text comes back as UTF-8 without its trailing blanks;
    // a date as "yyyymmdd" or eight blanks; a number (N, F, I) and a logical as its text
    // without blanks; other types as their stored bytes read as OEM text. Unknown field
    // names fail, and so does reading at the end of the table. fieldInteger reads N, F
    // (rounded to the nearest whole number; blank is 0), I, and C holding a whole number.
    platform::Result<std::string> fieldString(std::string_view name) const;
    platform::Result<int64_t> fieldInteger(std::string_view name) const;

    // Writes a new table at `path` with this table's structure and only the visible
    // records, streaming with fixed buffers, and reports progress in whole percentages.
    // The copy's header carries its record count and today's date, no structural index
    // flag (no .CDX/.MDX is written) and no database-container link; it ends with the
    // end-of-file marker 0x1A. A table with memo fields gets its memo file copied beside
    // the copy. The copy is written to a temporary file and renamed at the end, so a
    // failure leaves no partial table at `path` (an existing file there stays unchanged).
    platform::Status copyVisibleTo(const std::string& path, const ProgressCallback& progress = {},
                                   CopyCounts* counts = nullptr) const;

    // Adds an empty record (ReadWrite tables): text, date, number and logical fields blank,
    // fields stored in binary (I, Y, T, a Visual FoxPro B, four-byte memo pointers,
    // _NullFlags) zero. Set its fields, then post() stores it at the
    // end, writes the end-of-file marker after it and brings the header's record count and
    // date of last update up to date. Text is converted to the OEM code page and cut to
    // the field's width; numbers that do not fit their field, dates other than "yyyymmdd"
    // or blank, and integers outside an I field's range fail and change nothing.
    platform::Status append();
    platform::Status setFieldString(std::string_view name, std::string_view utf8Value);
    platform::Status setFieldInteger(std::string_view name, int64_t value);
    platform::Status post();

    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

private:
    Table();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace xbase
