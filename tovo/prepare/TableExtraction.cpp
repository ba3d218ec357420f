/*
 * Brings the tables of a run into the work folder. ResolveTablePaths has to run first, because
 * CopyTables looks up its sources in the map it fills. CopyTables then works through a fixed
 * sequence: undated tables go as plain files, dated ones through the table engine with a filter
 * built from their catalogue entry, unless the settings ask for whole copies. On the way it fills
 * the tax number and company name of the run and adds a record to the copied bank-account texts.
 * Engine errors travel up as a failed Status and end the sequence.
 */
#include "tovo/prepare/TableExtraction.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "tovo/core/RunOperator.h"
#include "tovo/prepare/DateValue.h"
#include "xbase/Table.h"

#include <memory>

namespace tovo {

namespace {

// The literals differ from table to table only in their blanks; the receiving service has
// always seen them like this, so they stay byte for byte.
const std::array<CatalogueTable, 15> kCatalogue{{
    {"POPA.DBF", "popa.dbf", "", "", ""},
    {"PERS.DBF", "pers.dbf", "", "", ""},
    {"RACN.DBF", "racn.dbf", "racndatu", R"(dtos(racndatu)>=")", R"(.and.dtos(racndatu)<=")"},
    {"RACP.DBF", "racp.dbf", "racpdatu", R"(dtos(racpdatu) >= ")", R"(.and.dtos(racpdatu)<=")"},
    {"PRAC.DBF", "prac.dbf", "pracdatu", R"(dtos(pracdatu) >= ")", R"(.and.dtos(pracdatu)<=")"},
    {"PRAP.DBF", "prap.dbf", "prapdatu", R"(dtos(prapdatu) >= ")", R"(.and.dtos(prapdatu)<=")"},
    {"GOTG.DBF", "gotg.dbf", "racndatu", R"(dtos(racndatu) >= ")", R"(.and.dtos(racndatu)<=")"},
    {"GOTP.DBF", "gotp.dbf", "racpdatu", R"(dtos(racpdatu) >= ")", R"(.and.dtos(racpdatu)<=")"},
    {"MATE.DBF", "mate.dbf", "", "", ""},
    {"PTXT.DBF", "ptxt.dbf", "", "", ""},
    {"STRO.DBF", "stro.dbf", "strodatd", R"(dtos(strodatd) >= ")", R"(.and.dtos(strodatd)<=")"},
    {"PTNL.DBF", "ptnl.dbf", "ptnldtrz", R"(dtos(ptnldtrz) >= ")", R"(.and.dtos(ptnldtrz)<=")"},
    {"KNZR.DBF", "knzr.dbf", "knzrdati", R"(dtos(knzrdati) >= ")", R"(.and.dtos(knzrdati)<=")"},
    {"VSTR.DBF", "vstr.dbf", "", "", ""},
    {"ORGE.DBF", "orge.dbf", "", "", ""},
}};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The engine opens a path as given; the names the run forms match whatever case the
// installation's files have.
platform::Result<std::unique_ptr<xbase::Table>>
openTable(const QString& path, xbase::OpenMode mode = xbase::OpenMode::ReadOnly)
{
    return xbase::Table::open(platform::resolvePath(utf8(path)), mode);
}

QString sep()
{
    return QString(QLatin1Char(platform::kPathSeparator));
}

QString folderOf(const QString& path)
{
    // The separator stays on the result so that a file name can be appended directly; a path
    // without a separator gives an empty folder.
    const int at = path.lastIndexOf(QLatin1Char(platform::kPathSeparator));
    return at < 0 ? QString() : path.left(at + 1);
}

platform::Status fieldOf(const xbase::Table& table, const char* name, QString& out)
{
    // The output is written only after a successful read, so a failed one leaves the caller's text
    // as it was.
    auto value = table.fieldString(name);
    if (!value) {
        return value.status();
    }
    out = QString::fromStdString(*value);
    return {};
}

// Copies the table whole. The outcome is deliberately not checked: a table the data set
// does not have is simply absent from the archive.
void wholeCopy(const ResolvedTables& tables, const CatalogueTable& entry, const CopyJob& job)
{
    // Leaves before the progress line, so a table without a resolved path is not announced either.
    if (!tables.has(QString::fromLatin1(entry.table))) {
        return;
    }
    job.op->addProgressLine(QString::fromLatin1(entry.table));
    job.op->processEvents();
    const QString source = tables.path(QString::fromLatin1(entry.table));
    platform::copyFileReplace(platform::resolvePath(utf8(source)),
                              utf8(job.workFolder + QString::fromLatin1(entry.workFile)));
}

// Expects a dated entry, since the filter text of an undated one is empty. Unlike a whole copy, a
// table that cannot be opened is an error here and stops the run's copying.
platform::Status filteredCopy(const ResolvedTables& tables, const CatalogueTable& entry,
                              const CopyJob& job)
{
    const QString name = QString::fromLatin1(entry.table);
    auto table = openTable(tables.path(name));
    if (!table) {
        return table.status();
    }
    // The line has to exist before copying starts, because progressDots appends its dots to
    // whatever progress line is last.
    job.op->addProgressLine(name);
    job.op->processEvents();
    // The start date is formatted here, while the run already holds its end date as text. Both
    // need the form yyyymmdd: digits of equal length compare in calendar order, and both bounds
    // are inclusive. For RACP.DBF from 1.1. to 31.3.2024 this gives dtos(racpdatu) >=
    // "20240101".and.dtos(racpdatu)<="20240331".
    const QString expression = dateFilterExpression(
        name, toQDate(job.settings->startDate).toString(QStringLiteral("yyyyMMdd")),
        job.run->endDate);
    if (auto s = (*table)->setQuery(utf8(expression)); !s) {
        return s;
    }
    (*table)->goTop();
    return (*table)->copyVisibleTo(utf8(job.workFolder + QString::fromLatin1(entry.workFile)),
                                   progressDots(*job.op));
}

platform::Status readFirmRecord(const ResolvedTables& tables, const CopyJob& job)
{
    auto pers = openTable(tables.folder(QStringLiteral("PERS.DBF")) + QStringLiteral("PERS.DBF"));
    if (!pers) {
        return pers.status();
    }
    if (auto s = (*pers)->setQuery(kFirmRecordExpression); !s) {
        return s;
    }
    (*pers)->goTop();
    // No matching record is not an error: the tax number then comes from the settings, and the
    // company name is emptied so that nothing remains from an earlier run.
    if ((*pers)->eof()) {
        job.run->taxNumber = job.settings->taxNumber;
        job.run->companyName.clear();
        return {};
    }
    // Both fields are read into locals first, so a failure on the second one does not leave the
    // run with a new tax number beside an old company name.
    QString taxNumber;
    QString company;
    if (auto s = fieldOf(**pers, "PERSDAVS", taxNumber); !s) {
        return s;
    }
    if (auto s = fieldOf(**pers, "PERSFIRM", company); !s) {
        return s;
    }
    job.run->taxNumber = taxNumber;
    job.run->companyName = company.toUtf8();
    return {};
}

// The service reads the firm's own account from the bank-account texts, so the copy of
// PTXT.DBF gets one record built from the firm record.
platform::Status bankAccountTexts(const ResolvedTables& tables, const CopyJob& job)
{
    // PTXT.DBF has no resolved path of its own. The folder that supplies KNZR.DBF decides for it
    // and for the firm record read here, so all three belong together even when other tables come
    // from the other folder.
    const QString folder = tables.folder(QStringLiteral("KNZR.DBF"));
    auto pers = openTable(folder + QStringLiteral("PERS.DBF"));
    if (!pers) {
        return pers.status();
    }
    if (auto s = (*pers)->setQuery(kFirmRecordExpression); !s) {
        return s;
    }
    (*pers)->goTop();

    const std::string workCopy = utf8(job.workFolder + QStringLiteral("ptxt.dbf"));
    {
        // The inner block closes the source table before the copy is opened for writing further
        // down.
        auto ptxt = openTable(folder + QStringLiteral("PTXT.DBF"));
        if (!ptxt) {
            return ptxt.status();
        }
        if (auto s = (*ptxt)->setQuery(kBankTextExpression); !s) {
            return s;
        }
        (*ptxt)->goTop();
        if (auto s = (*ptxt)->copyVisibleTo(workCopy); !s) {
            return s;
        }
    }

    // Without a firm record there is no own account to describe: the record is still
    // added, with blank account texts.
    QString rac1, bank, rac3, raci;
    if (!(*pers)->eof()) {
        // A field that cannot be read ends the method before the copy is opened, so no half-filled
        // record is added.
        for (auto [field, out] : {std::pair{"PERSRAC1", &rac1}, std::pair{"PERSBANK", &bank},
                                  std::pair{"PERSRAC3", &rac3}, std::pair{"PERSRACI", &raci}}) {
            if (auto s = fieldOf(**pers, field, *out); !s) {
                return s;
            }
        }
    }

    auto copy = xbase::Table::open(workCopy, xbase::OpenMode::ReadWrite);
    if (!copy) {
        return copy.status();
    }
    xbase::Table& t = **copy;
    // From here on, st carries the first error: every later step runs only while it is still good,
    // so after a failed append or field the record is not posted and that error is returned.
    platform::Status st = t.append();
    auto setText = [&](const char* field, const QString& value) {
        if (st) {
            st = t.setFieldString(field, utf8(value));
        }
    };
    // These three values make the new record satisfy the first half of kBankTextExpression: PERS,
    // 999 and a control text starting with ZIR.
    setText("PTXTOZNA", QStringLiteral("PERS"));
    setText("PTXTOZN1", QStringLiteral("999"));
    setText("PTXTCTRL", QStringLiteral("ZIR0"));
    if (st) {
        st = t.setFieldInteger("PTXTINDX", 0);
    }
    // Padding puts the second part at a fixed column: a 15-character PERSRAC1 gets 30 blanks and
    // the bank starts at the 46th character. In the next text the tail starts at the 67th.
    setText("PTXTTEXT", padOwnAccountText(rac1, 45, bank));
    setText("PTXTTEX1", padOwnAccountText(rac3, 66, raci));
    if (st) {
        st = t.post();
    }
    return st;
}

} // namespace

const std::array<CatalogueTable, 15>& tableCatalogue()
{
    return kCatalogue;
}

const CatalogueTable* catalogueTable(const QString& table)
{
    // The comparison is exact, including case: "racn.dbf" finds nothing, "RACN.DBF" does.
    for (const CatalogueTable& entry : kCatalogue) {
        if (table == QLatin1String(entry.table)) {
            return &entry;
        }
    }
    return nullptr;
}

QString dateFilterExpression(const QString& table, const QString& startDate, const QString& endDate)
{
    const CatalogueTable* entry = catalogueTable(table);
    // A name outside the catalogue and an undated table give the same empty result, so callers
    // cannot tell them apart by it.
    if (entry == nullptr || *entry->dateField == '\0') {
        return {};
    }
    // Both literals end with an opening quote, which is why a closing one follows each date.
    return QLatin1String(entry->openingLiteral) + startDate + QLatin1Char('"') +
           QLatin1String(entry->middleLiteral) + endDate + QLatin1Char('"');
}

QString ResolvedTables::path(const QString& table) const
{
    auto it = m_paths.find(table);
    return it == m_paths.end() ? QString() : it->second;
}

QString ResolvedTables::folder(const QString& table) const
{
    return folderOf(path(table));
}

ResolvedTables ResolveTablePaths(const QString& root, const QString& dataSet)
{
    ResolvedTables tables;
    for (const CatalogueTable& entry : kCatalogue) {
        const QString name = QString::fromLatin1(entry.table);
        // Leaving it out of the map makes has() false and path() empty for it; bankAccountTexts
        // finds the file by folder instead.
        if (name == QLatin1String("PTXT.DBF")) {
            continue;
        }
        const QString inDataSet = root + dataSet + sep() + name;
        // The choice is made for each table separately, so one run can mix files of the data set
        // with files of the root.
        tables.set(name, platform::fileExists(utf8(inDataSet)) ? inDataSet : root + name);
    }
    // Only this table is dropped when missing. Others keep the root's path, so a missing one is
    // skipped by a whole copy but fails a filtered copy.
    if (!platform::fileExists(utf8(tables.path(QStringLiteral("ORGE.DBF"))))) {
        tables.drop(QStringLiteral("ORGE.DBF"));
    }
    return tables;
}

std::function<void(int)> progressDots(RunOperator& op)
{
    // The operator is captured by reference and must outlive the returned function. Zero counts as
    // a multiple of 5, so reports of 0, 5, 10 up to 100 give 21 dots.
    return [&op](int percent) {
        if (percent % 5 == 0) {
            op.appendToLastProgressLine(QStringLiteral("."));
            op.processEvents();
        }
    };
}

QString padOwnAccountText(const QString& value, int width, const QString& tail)
{
    const platform::CodePage& ansi = platform::CodePage::ansi();
    // The width is counted in the 8-bit code page, not in UTF-8, where a letter such as č takes
    // two bytes and would cost the text one blank of padding.
    std::string bytes = ansi.fromUtf8(utf8(value));
    // The check also protects the unsigned subtraction, which would wrap to a huge count for a
    // value longer than the width.
    if (bytes.size() < static_cast<size_t>(width)) {
        bytes.append(static_cast<size_t>(width) - bytes.size(), ' ');
    }
    return QString::fromStdString(ansi.toUtf8(bytes)) + tail;
}

platform::Status CopyTables(const ResolvedTables& tables, const CopyJob& job)
{
    const TransferSettings& s = *job.settings;
    // The catalogue result is dereferenced unchecked, so only names that stand in the catalogue
    // may be passed.
    auto whole = [&](const char* table) { wholeCopy(tables, *catalogueTable(table), job); };
    auto existing = [&](const char* table) {
        return platform::fileExists(utf8(tables.path(QLatin1String(table))));
    };

    whole("POPA.DBF");
    // The firm record is needed whatever groups are selected, so a PERS.DBF that cannot be opened
    // ends the copying here.
    if (auto st = readFirmRecord(tables, job); !st) {
        return st;
    }
    whole("PERS.DBF");
    whole("VSTR.DBF");
    whole("ORGE.DBF"); // absent from `tables` when it was dropped
    whole("MATE.DBF");
    // This runs before the split below, so the bank-account texts are filtered by their own
    // expression even when the other tables are copied whole.
    if (s.bankAccounts || s.costs) {
        if (auto st = bankAccountTexts(tables, job); !st) {
            return st;
        }
    }

    struct Step
    {
        const char* table;
        bool selected;
    };
    // These two may be absent from a data set. Checking first keeps a missing one from failing the
    // filtered copy, which the other selected tables are allowed to do.
    const bool gotg = s.invoices && existing("GOTG.DBF");
    const bool gotp = s.invoices && existing("GOTP.DBF");
    // Whole copies ignore the date range and cannot fail the run, hence the unconditional success
    // at the end of this branch.
    if (s.copyWhole) {
        for (const Step& step :
             {Step{"RACN.DBF", s.invoices}, Step{"RACP.DBF", s.invoices}, Step{"GOTG.DBF", gotg},
              Step{"GOTP.DBF", gotp}, Step{"STRO.DBF", s.costs}, Step{"PTNL.DBF", s.travelOrders},
              Step{"KNZR.DBF", s.bankAccounts}, Step{"PRAC.DBF", s.deliveryNotes},
              Step{"PRAP.DBF", s.deliveryNotes}}) {
            if (step.selected) {
                whole(step.table);
            }
        }
        return {};
    }
    for (const Step& step :
         {Step{"RACN.DBF", s.invoices}, Step{"RACP.DBF", s.invoices}, Step{"GOTG.DBF", gotg},
          Step{"GOTP.DBF", gotp}, Step{"STRO.DBF", s.costs}, Step{"PTNL.DBF", s.travelOrders},
          Step{"PRAC.DBF", s.deliveryNotes}, Step{"PRAP.DBF", s.deliveryNotes},
          Step{"KNZR.DBF", s.bankAccounts}}) {
        if (!step.selected) {
            continue;
        }
        // The first table that fails ends the loop, and the tables after it are not tried.
        if (auto st = filteredCopy(tables, *catalogueTable(step.table), job); !st) {
            return st;
        }
    }
    return {};
}

} // namespace tovo
