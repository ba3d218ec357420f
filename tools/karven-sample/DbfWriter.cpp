/*
 * Writes a table file from start to end: the constructor lays out the fields, open writes a header
 * with the record count still 0, nextRecord hands out blank records inside one buffer, and finish
 * writes the rest, adds the end mark and puts the true count into the header. The calls must come
 * in that order. A failed write of records is remembered by the buffer flush and reported only by
 * finish.
 */
#include "DbfWriter.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>

namespace karven {

DbfWriter::DbfWriter(std::string path, std::vector<xbase::Field> fields)
    : m_path(std::move(path)), m_fields(std::move(fields))
{
    for (xbase::Field& f : m_fields) {
        f.offset = m_recordLength - 1;
        m_recordLength += f.length;
    }
}

DbfWriter::~DbfWriter()
{
    if (m_file)
        std::fclose(m_file);
}

platform::Status DbfWriter::open()
{
    m_file = platform::openFile(m_path, "wb");
    if (!m_file)
        return platform::Status::error(m_path + ": " + std::strerror(errno));
    std::vector<uint8_t> header(32 + 32 * m_fields.size() + 1, 0);
    header[0] = 0x03;
    header[1] = 125; // 2025-12-31
    header[2] = 12;
    header[3] = 31;
    header[8] = uint8_t(header.size() & 0xFF);
    header[9] = uint8_t(header.size() >> 8);
    header[10] = uint8_t(m_recordLength & 0xFF);
    header[11] = uint8_t(m_recordLength >> 8);
    header[28] = 0x01; // KARVEN keeps a structural .CDX beside each table
    header[29] = 0x64; // code page mark: 852
    for (size_t i = 0; i < m_fields.size(); ++i) {
        uint8_t* d = header.data() + 32 + 32 * i;
        std::memcpy(d, m_fields[i].name.data(), std::min<size_t>(10, m_fields[i].name.size()));
        d[11] = uint8_t(m_fields[i].type);
        d[16] = m_fields[i].length;
        d[17] = m_fields[i].decimals;
    }
    header.back() = 0x0D;
    if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size())
        return platform::Status::error(m_path + ": " + std::strerror(errno));
    // The buffer holds whole records, so none is split: at 100 bytes each, 41943 of them in 4 MiB.
    // A record longer than that still gets room for one.
    m_buffer.resize(std::max<size_t>(1, (4u << 20) / m_recordLength) * m_recordLength);
    return {};
}

bool DbfWriter::flushBuffer()
{
    if (m_used && std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used)
        m_failed = true;
    m_used = 0;
    return !m_failed;
}

// The returned pointer is good only until the next call, which may flush and reuse the buffer.
uint8_t* DbfWriter::nextRecord()
{
    if (m_used + m_recordLength > m_buffer.size())
        flushBuffer();
    uint8_t* rec = m_buffer.data() + m_used;
    std::memset(rec, ' ', m_recordLength);
    m_used += m_recordLength;
    ++m_count;
    return rec;
}

platform::Status DbfWriter::finish()
{
    flushBuffer();
    const uint8_t eof = 0x1A;
    uint8_t count[4];
    for (int i = 0; i < 4; ++i)
        count[i] = uint8_t(m_count >> (8 * i));
    bool ok = !m_failed && std::fwrite(&eof, 1, 1, m_file) == 1 &&
              std::fseek(m_file, 4, SEEK_SET) == 0 && std::fwrite(count, 1, 4, m_file) == 4;
    // fclose stands first so the file is closed even after a failed write; the null afterwards
    // keeps the destructor from closing it again.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (!ok)
        return platform::Status::error(m_path + ": cannot write the table");
    return {};
}

} // namespace karven
