#pragma once
// The header and field descriptors at the start of a table file, read without trusting
// any of its numbers: every length and count is checked against the file before use.

#include "platform/Status.h"
#include "xbase/Table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

struct TableHeader
{
    uint8_t version = 0;       // first byte of the file
    bool dbase2 = false;       // the 16-byte descriptor layout of dBase II / early FoxBase
    uint32_t recordCount = 0;  // records in the file, deleted ones included
    uint32_t headerLength = 0; // bytes before the first record
    uint32_t recordLength = 0; // bytes per record, deletion flag included
    std::vector<Field> fields;
    std::vector<uint8_t> raw; // the header bytes as read (headerLength of them)
    // Extension of the memo file the table needs (".DBT" or ".FPT"), empty when none.
    std::string memoExtension;
};

// True for the version bytes the engine reads: dBase III (0x03, 0x83), dBase IV (0x8B),
// FoxBase (0x02), FoxPro 2 (0xF5, 0xFB), Visual FoxPro (0x30, 0x31, 0x32).
bool isKnownVersion(uint8_t version);

// Whether the records the header counts must all lie in the file (a table to be read) or
// may run past its end (the header alone is wanted, to tell how much is missing).
enum class RecordCheck
{
    RecordsMustFit,
    RecordsMayBeShort,
};

// Parses a header from the first `available` bytes of a file of `fileSize` bytes.
// `available` should be min(fileSize, 65536 + 32) so that any header fits. Errors name
// `fileName` and what is wrong.
platform::Result<TableHeader> parseHeader(const uint8_t* data, size_t available, uint64_t fileSize,
                                          const std::string& fileName,
                                          RecordCheck records = RecordCheck::RecordsMustFit);

// The header of a copy: same structure, the given record count and date of last update,
// no structural index (.MDX/.CDX) flag, no database-container back link. Tables in the
// dBase II layout are copied in the dBase III layout that every current reader knows.
std::vector<uint8_t> copyHeader(const TableHeader& source, uint32_t recordCount, int year,
                                int month, int day);

// Writes the record count and the date of last update into a header of the 32-byte layout.
void patchHeader(std::vector<uint8_t>& header, uint32_t recordCount, int year, int month, int day);

// Today's local date.
void today(int& year, int& month, int& day);

} // namespace xbase
