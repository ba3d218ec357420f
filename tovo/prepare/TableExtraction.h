#pragma once
// Which KARVEN tables a run takes, where each one is looked for, and how it lands in the
// work folder: whole as a plain file copy, or through the table engine with only the
// documents of the run's date range; plus the firm record and the bank-account texts.

#include "platform/Status.h"
#include "tovo/core/TransferRun.h"
#include "tovo/core/TransferSettings.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tovo {

class RunOperator;

// One table of the catalogue. `dateField` is empty for the tables that are always copied
// whole and for the bank-account texts.
struct CatalogueTable
{
    const char* table;          // source file name, upper case ("RACN.DBF")
    const char* workFile;       // name in the work folder, lower case ("racn.dbf")
    const char* dateField;      // field of the date filter
    const char* openingLiteral; // text before the start date
    const char* middleLiteral;  // text between the start date and the end date
};

// The fifteen tables, in the order in which the work folder is cleared.
const std::array<CatalogueTable, 15>& tableCatalogue();

// The catalogue entry of a table ("RACN.DBF"); nullptr for a name outside the catalogue.
const CatalogueTable* catalogueTable(const QString& table);

// The date filter of a dated table, for instance
// dtos(racndatu)>="20240101".and.dtos(racndatu)<="20240331"; empty for an undated table.
QString dateFilterExpression(const QString& table, const QString& startDate,
                             const QString& endDate);

// The firm record of PERS.DBF and the records kept in the bank-account texts.
inline constexpr const char* kFirmRecordExpression = R"(PERSCTRL="9999")";
inline constexpr const char* kBankTextExpression =
    R"((PTXTOZNA="PERS".AND.PTXTOZN1="999".AND.LEFT(PTXTCTRL,3)="ZIR").OR.(PTXTOZNA="STRA"))";

// Where each table of a run lies.
class ResolvedTables
{
public:
    // The resolved path of a table; empty for PTXT.DBF, for a dropped ORGE.DBF and for a
    // name outside the catalogue.
    QString path(const QString& table) const;
    bool has(const QString& table) const { return m_paths.count(table) != 0; }
    // The folder part of the resolved path, with its trailing separator.
    QString folder(const QString& table) const;

    void set(const QString& table, const QString& path) { m_paths[table] = path; }
    void drop(const QString& table) { m_paths.erase(table); }

private:
    std::map<QString, QString> m_paths;
};

// A table's own file in the data-set folder (root + dataSet + separator + name) wins;
// otherwise the root's file (root + name) is taken, whether or not it exists. ORGE.DBF
// is dropped when its resolved path names no existing file. `root` ends with a separator.
ResolvedTables resolveTablePaths(const QString& root, const QString& dataSet);

// What copyTables reads and writes besides the tables.
struct CopyJob
{
    QString workFolder;                         // with a trailing separator
    const TransferSettings* settings = nullptr; // groups, Kopiraj1, Datumod, DS
    TransferRun* run = nullptr;                 // end date in; tax number, company name out
    RunOperator* op = nullptr;                  // progress lines, dots, event processing
    // How a file is copied whole; empty: platform::copyFileReplace.
    std::function<platform::Status(const std::string& from, const std::string& to)> copyFile = {};
};

// Makes the copies in their fixed order, fills the tax number and company name of the run
// and gives the tables copied (by work file name), each with its records, its bytes and its
// memo file; a table whose fields need a memo file gets it beside its copy ("racn.dbt",
// "racn.fpt"). Any failure stops the copying and comes back as a failed Status; the copies
// made so far stay in the work folder:
// - an error of the table engine (a table that cannot be opened, a rejected expression, a
//   copy that cannot be written);
// - a whole copy that fails ("Tabele RACN.DBF ni bilo mogoče kopirati v delovno mapo: ..."),
//   of the copy's kind: NoSpace, NotFound for a source that vanished, Busy, Io; and Busy for
//   a source that kept changing while it was copied;
// - a table (the source of a dated copy, the copy of a whole one) shorter than its header
//   says, and a whole copy that is no readable table (BadValue);
// - a table whose memo file is missing (NotFound, naming both files).
// A whole copy whose source is not there when the copying begins is skipped silently: the
// data set does not have that table.
platform::Result<std::vector<CopiedTable>> copyTables(const ResolvedTables& tables,
                                                      const CopyJob& job);

// The progress of a filtered copy: one "." appended to the last progress line for every
// reported percentage that is a multiple of 5, pending events processed after each.
std::function<void(int)> progressDots(RunOperator& op);

// PERSRAC1 in the system's 8-bit code page, padded with blanks to `width` characters of
// that text (a longer value stays as it is), back as UTF-8, followed by `tail`.
QString padOwnAccountText(const QString& value, int width, const QString& tail);

} // namespace tovo
