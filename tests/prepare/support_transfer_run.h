#pragma once
// Test doubles and data for the transfer run: small KARVEN tables written byte by byte,
// a RunOperator that records what the person would have seen, an archive step that
// records what it was handed, and a read-back of a table with python3-dbfread.

#include "tovo/core/RunOperator.h"
#include "tovo/prepare/ArchiveStep.h"

#include "recording_run_operator.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runtest {

struct DbfField
{
    std::string name;
    char type; // C, D, N
    int length;
};

struct DbfRecord
{
    std::vector<std::string> values; // UTF-8; dates "yyyymmdd" or empty
    bool deleted = false;
};

// Writes a dBase III table; text goes to the file in the OEM code page.
void writeDbf(const QString& path, const std::vector<DbfField>& fields,
              const std::vector<DbfRecord>& records);

// Fields of the KARVEN tables that a run reads.
std::vector<DbfField> persFields();
std::vector<DbfField> ptxtFields();
// A dated table: a number field and the table's date field.
std::vector<DbfField> datedFields(const std::string& dateField);
std::vector<DbfField> plainFields();

// A firm record (PERSCTRL "9999") and an ordinary one.
DbfRecord firmRecord(const std::string& taxNumber, const std::string& company,
                     const std::string& rac1 = "SI56 0123", const std::string& bank = "BANKA",
                     const std::string& rac3 = "RAC3", const std::string& raci = "RACI");
DbfRecord otherPersRecord();

// An installation root with one data set and every table of the catalogue in the data set
// folder, each with a few records. `root` ends with a separator.
struct Installation
{
    QString root;       // Skupno
    QString dataSet;    // Userdir
    QString dataSetDir; // root + dataSet + separator
    QString table(const QString& name) const { return dataSetDir + name; }
};
Installation makeInstallation(const QString& base, const QString& dataSet = "FIRMA24.P");

// The memo file formats of a table with memo fields: dBase III (version 0x83, .DBT) and
// FoxPro 2 (version 0xF5, .FPT).
enum class MemoFormat
{
    Dbase,
    FoxPro,
};

// A dated table with a memo field: STEV, `dateField` and OPIS (memo), the records of
// makeInstallation's dated tables, each with the memo text "opis <STEV>"; its memo file is
// written at `memoPath` (any case, as an installation may have it).
void writeMemoTable(const QString& path, const std::string& dateField, MemoFormat format,
                    const QString& memoPath);

// Records as python3-dbfread reads them (deleted records skipped): one entry per record,
// the fields joined by "|", dates as yyyymmdd, text stripped of trailing blanks. With
// `memoRequired` a table whose memo file is missing fails the read.
QStringList readWithDbfread(const QString& path, bool memoRequired = false);

using testsupport::RecordingRunOperator;

class RecordingArchiveStep : public tovo::ArchiveStep
{
public:
    int calls = 0;
    tovo::ArchiveJob job{};
    int tablesToPack = -1;
    QStringList workFiles; // names in the work folder when packing began, sorted
    tovo::ArchiveResult result;

    tovo::ArchiveResult packAndDeliver(const tovo::ArchiveJob& j) override;
};

} // namespace runtest
