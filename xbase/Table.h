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
    std::string name;      // upper case, as stored (up to 10 characters)
    char type = 'C';       // C, D, N, F, L, I, M, B, G, P, Y, T, V, Q, 0, ...
    uint8_t length = 0;    // bytes in the record
    uint8_t decimals = 0;
    uint32_t offset = 0;   // from the start of the record, after the deletion flag
};

enum class OpenMode { ReadOnly, ReadWrite };

// Whole percentages (0..100) while a long operation runs; each value at most once, rising.
using ProgressCallback = std::function<void(int percent)>;

class Table
{
public:
    // Opens the table at `path` (a path the platform resolves case-insensitively).
    static platform::Result<std::unique_ptr<Table>> open(const std::string& path,
                                                        OpenMode mode = OpenMode::ReadOnly);
    ~Table();

    const std::string& path() const;
    const std::vector<Field>& fields() const;
    // Index of a field by name (any case), or -1.
    int fieldIndex(std::string_view name) const;
    // Records in the file, deleted ones included.
    uint32_t recordCount() const;

    // Only records for which the xBase expression is true remain visible. An expression
    // that is not a valid logical expression fails with "Invalid Query Expression", two
    // line breaks and the expression; the previous query then stays in force.
    platform::Status setQuery(std::string_view expression);
    void clearQuery();

    // Navigation over the visible records.
    void goTop();
    void next();
    bool eof() const;

    // Fields of the current record. Text comes back as UTF-8 without its trailing blanks;
    // a date as "yyyymmdd" or eight blanks; a number as its text. Unknown field names fail.
    platform::Result<std::string> fieldString(std::string_view name) const;
    platform::Result<int64_t> fieldInteger(std::string_view name) const;

    // Writes a new table at `path` with this table's structure and only the visible
    // records, streaming. Reports progress in whole percentages.
    platform::Status copyVisibleTo(const std::string& path,
                                   const ProgressCallback& progress = {}) const;

    // Adds a blank record (ReadWrite tables); set its fields, then post() stores it and
    // brings the header's record count and date of last update up to date.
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
