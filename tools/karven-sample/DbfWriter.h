#pragma once
// Streams records into a new .DBF file: dBase III/FoxPro layout (0x03), code page mark of
// 852, the structural index flag set as on KARVEN's own tables, a fixed date of last
// update so that a seed always gives the same bytes.

#include "platform/Status.h"
#include "xbase/Table.h"

#include <cstdio>
#include <string>
#include <vector>

namespace karven {

class DbfWriter
{
public:
    DbfWriter(std::string path, std::vector<xbase::Field> fields);
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    platform::Status open();
    uint32_t recordLength() const { return m_recordLength; }
    const std::vector<xbase::Field>& fields() const { return m_fields; }
    // Space for the next record (deletion flag first), blank; valid until the next call.
    uint8_t* nextRecord();
    platform::Status finish();

private:
    bool flushBuffer();
    std::string m_path;
    std::vector<xbase::Field> m_fields;
    uint32_t m_recordLength = 1;
    std::FILE* m_file = nullptr;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    uint32_t m_count = 0;
    bool m_failed = false;
};

} // namespace karven
