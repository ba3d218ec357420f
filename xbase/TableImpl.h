#pragma once
// The state behind xbase::Table, shared by its reading, writing and copying parts.

#include "xbase/Expression.h"
#include "xbase/File.h"
#include "xbase/Header.h"
#include "xbase/Table.h"

#include <optional>

namespace xbase {

struct Table::Impl
{
    std::string path;
    OpenMode mode = OpenMode::ReadOnly;
    File file;
    TableHeader header;
    std::string memoPath; // the memo file found beside the table, empty when none is needed
    std::optional<Expression> query;

    uint32_t current = 0; // record index; header.recordCount at the end
    bool appending = false;
    std::vector<uint8_t> pending; // the record being appended

    // A window of records read ahead for navigation.
    std::vector<uint8_t> cache;
    uint32_t cacheFirst = 0;
    uint32_t cacheCount = 0;

    // The record at `index`, or nullptr when it cannot be read.
    const uint8_t* record(uint32_t index);
    bool visible(const uint8_t* rec) const
    {
        return rec[0] != '*' && (!query || query->matches(rec));
    }
    void seekVisible(uint32_t from);
    // The pending record while appending, else the current one; nullptr at the end.
    const uint8_t* currentRecord();
    uint8_t* writableRecord() { return appending ? pending.data() : nullptr; }
    // The field of that name or an error naming the table and the field.
    platform::Result<const Field*> field(std::string_view name) const;

    // Where the value of the named field lies in the current record (the pending one while
    // appending); an error naming the field when there is no such field or no record.
    struct FieldReadSlot
    {
        const Field* field;
        const uint8_t* bytes;
    };
    platform::Result<FieldReadSlot> slotForRead(std::string_view name);

    // Where a value of the named field goes in the record being appended.
    struct FieldSlot
    {
        const Field* field;
        uint8_t* bytes;
    };
    platform::Result<FieldSlot> slotForWrite(std::string_view name);
    platform::Status error(const std::string& what) const
    {
        return platform::Status::error(path + ": " + what);
    }
};

} // namespace xbase
