#include "tovo/prepare/TableExtraction.h"

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/ProgressText.h"
#include "tovo/core/RunOperator.h"
#include "xbase/Table.h"

#include <algorithm>
#include <memory>
#include <set>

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

// The clerk's words for why a file could not be copied.
std::string copyCause(platform::Status::Kind kind)
{
    switch (kind) {
    case platform::Status::Kind::NoSpace:
        return "na disku ni dovolj prostora";
    case platform::Status::Kind::NotFound:
        return "datoteka je med kopiranjem izginila iz mape s podatki";
    case platform::Status::Kind::Busy:
        return "datoteko ima zaklenjeno drug program (morda KARVEN)";
    default:
        return "datoteke ni bilo mogoče prebrati ali zapisati";
    }
}

platform::Status copyFailed(const std::string& what, const std::string& source,
                            const platform::Status& copied)
{
    // Not found while the source is still there: what is missing is the work folder.
    const bool noWorkFolder = copied.isNotFound() && platform::fileExists(source);
    return platform::Status::of(
               copied.kind(),
               what + " ni bilo mogoče kopirati v delovno mapo: " +
                   (noWorkFolder ? std::string("delovne mape ni") : copyCause(copied.kind())) + ".")
        .withDetail(copied.message() + " " + copied.detail());
}

std::string upper(const QString& text)
{
    return utf8(text.toUpper());
}

// The name of a table's memo file: the table's name with the memo file's extension, in the
// case of the table's own extension ("racn.dbf" -> "racn.dbt", "RACN.DBF" -> "RACN.DBT").
QString memoNameFor(const QString& table, const std::string& extension)
{
    const QString stem = table.left(table.lastIndexOf(QLatin1Char('.')));
    const QString ext = QString::fromStdString(extension);
    const bool lower = table.endsWith(QLatin1String(".dbf"));
    return stem + (lower ? ext.toLower() : ext.toUpper());
}

// A table cut short is not delivered as if it were sound: the service would lose the
// records that are missing, or could not read it at all.
platform::Status damaged(const QString& table, const std::string& what, std::string detail)
{
    return platform::Status::badValue("Tabela " + upper(table) + " je poškodovana: " + what +
                                      ". Popravite jo v programu KARVEN in ponovite prenos.")
        .withDetail(std::move(detail));
}

platform::Status checkExtent(const QString& table, const xbase::TableExtent& extent)
{
    if (!extent.shorterThanHeader()) {
        return {};
    }
    return damaged(table, "datoteka je krajša, kot pove njena glava",
                   "glava pove " + std::to_string(extent.headerSays) +
                       " B (zapisov: " + std::to_string(extent.recordCount) + "), datoteka ima " +
                       std::to_string(extent.fileSize) + " B");
}

// The memo file beside the source that a table's memo fields need; a failure naming both
// files when it is not there.
platform::Result<std::string> sourceMemoFile(const QString& table, const std::string& source,
                                             const std::string& extension)
{
    const std::string memo = xbase::findMemoFile(source, extension);
    if (!memo.empty()) {
        return memo;
    }
    return platform::Status::notFound(
        "Tabela " + upper(table) + " ima polja memo, datoteke " +
        upper(memoNameFor(table, extension)) +
        " pa ob njej ni. Popravite to v programu KARVEN in ponovite prenos.");
}

// A file copied whole, named as the clerk's lines name it.
struct CopiedFile
{
    std::string name;   // "Tabela RACN.DBF"
    std::string nameOf; // "Tabele RACN.DBF"
};

// Copies a file whole and checks that the copy has the size that the source had when the
// copy began. A source that changed meanwhile (KARVEN wrote to it) is copied once more.
platform::Status copyChecked(const CopyJob& job, const CopiedFile& what, const std::string& source,
                             const std::string& target)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int64_t before = platform::fileSize(source);
        const platform::Status copied =
            job.copyFile ? job.copyFile(source, target) : platform::copyFileReplace(source, target);
        if (!copied) {
            return copyFailed(what.nameOf, source, copied);
        }
        if (platform::fileSize(target) == before) {
            return {};
        }
    }
    return platform::Status::busy(what.name +
                                  " se je med kopiranjem v delovno mapo spreminjala. Počakajte, da "
                                  "program KARVEN konča z delom, in ponovite prenos.");
}

// The tables a run copies, as the phase line counts them.
struct TableCount
{
    int started = 0;
    int planned = 0;
};

// The table's line in the progress list and in the phase line, once the person has not
// asked to stop: between two tables is a safe point of the copying.
platform::Status announceTable(const CopyJob& job, const QString& name, TableCount& count)
{
    if (job.op->cancelRequested())
        return platform::Status::cancelled();
    job.op->addProgressLine(name);
    ++count.started;
    job.op->setPhaseLine(copyingLine(name, count.started, std::max(count.started, count.planned)));
    job.op->processEvents();
    return {};
}

// Copies the table whole, with its memo file when its fields need one, and checks the copy.
// A table the data set does not have (no file at its path when the copying began) is simply
// absent from the archive.
platform::Status wholeCopy(const ResolvedTables& tables, const CatalogueTable& entry,
                           const CopyJob& job, const std::set<QString>& present,
                           std::vector<CopiedTable>& copied, TableCount& count)
{
    const QString name = QString::fromLatin1(entry.table);
    if (!tables.has(name)) {
        return {};
    }
    if (auto announced = announceTable(job, name, count); !announced) {
        return announced;
    }
    if (present.count(name) == 0) {
        return {};
    }
    const std::string source = platform::resolvePath(utf8(tables.path(name)));
    const QString workFile = QString::fromLatin1(entry.workFile);
    const std::string target = utf8(job.workFolder + workFile);
    if (auto s = copyChecked(job, {"Tabela " + utf8(name), "Tabele " + utf8(name)}, source, target);
        !s) {
        return s;
    }
    auto extent = xbase::readExtent(target);
    if (!extent) {
        return damaged(name, "to ni berljiva tabela", extent.status().message());
    }
    if (auto s = checkExtent(name, *extent); !s) {
        return s;
    }
    CopiedTable table{workFile, qint64(extent->recordCount), qint64(extent->fileSize), {}};
    if (!extent->memoExtension.empty()) {
        auto memo = sourceMemoFile(name, source, extent->memoExtension);
        if (!memo) {
            return memo.status();
        }
        table.memoFile = memoNameFor(workFile, extent->memoExtension);
        const std::string memoName = upper(memoNameFor(name, extent->memoExtension));
        if (auto s = copyChecked(job, {"Datoteka memo " + memoName, "Datoteke memo " + memoName},
                                 *memo, utf8(job.workFolder + table.memoFile));
            !s) {
            return s;
        }
    }
    copied.push_back(std::move(table));
    return {};
}

// Before the engine reads a source: one cut short or without its memo file is told as such;
// any other fault is the engine's to tell when it opens the table. Gives the extension of
// the memo file the table needs (empty: none, or the header could not be read).
platform::Result<std::string> checkSource(const QString& name, const QString& path)
{
    const std::string source = platform::resolvePath(utf8(path));
    auto extent = xbase::readExtent(source);
    if (!extent) {
        return std::string();
    }
    if (auto s = checkExtent(name, *extent); !s) {
        return s;
    }
    if (!extent->memoExtension.empty()) {
        if (auto memo = sourceMemoFile(name, source, extent->memoExtension); !memo) {
            return memo.status();
        }
    }
    return extent->memoExtension;
}

platform::Status filteredCopy(const ResolvedTables& tables, const CatalogueTable& entry,
                              const CopyJob& job, std::vector<CopiedTable>& copied,
                              TableCount& count)
{
    const QString name = QString::fromLatin1(entry.table);
    const std::string source = platform::resolvePath(utf8(tables.path(name)));
    auto checked = checkSource(name, tables.path(name));
    if (!checked) {
        return checked.status();
    }
    const std::string memoExtension = *checked;
    auto table = openTable(tables.path(name));
    if (!table) {
        return table.status();
    }
    if (auto announced = announceTable(job, name, count); !announced) {
        return announced;
    }
    const QString expression = dateFilterExpression(
        name, orDayZero(job.settings->startDate).toString(QStringLiteral("yyyyMMdd")),
        job.run->endDate);
    if (auto s = (*table)->setQuery(utf8(expression)); !s) {
        return s;
    }
    (*table)->goTop();
    const QString workFile = QString::fromLatin1(entry.workFile);
    const std::string target = utf8(job.workFolder + workFile);
    xbase::CopyCounts counts;
    if (auto s = (*table)->copyVisibleTo(target, progressDots(*job.op), &counts); !s) {
        // A full disk is told in the same words as for a whole copy; any other fault in the
        // engine's own.
        return s.isNoSpace() ? copyFailed("Tabele " + utf8(name), source, s) : s;
    }
    // The engine writes the memo file beside the copy under the copy's name.
    CopiedTable copy{workFile, qint64(counts.kept), platform::fileSize(target), {}};
    if (!memoExtension.empty()) {
        copy.memoFile = memoNameFor(workFile, memoExtension);
    }
    copied.push_back(std::move(copy));
    return {};
}

platform::Status readFirmRecord(const ResolvedTables& tables, const CopyJob& job)
{
    const QString path = tables.folder(QStringLiteral("PERS.DBF")) + QStringLiteral("PERS.DBF");
    if (auto checked = checkSource(QStringLiteral("PERS.DBF"), path); !checked) {
        return checked.status();
    }
    auto pers = openTable(path);
    if (!pers) {
        return pers.status();
    }
    if (auto s = (*pers)->setQuery(kFirmRecordExpression); !s) {
        return s;
    }
    (*pers)->goTop();
    if ((*pers)->eof()) {
        job.run->taxNumber = job.settings->taxNumber;
        job.run->companyName.clear();
        return {};
    }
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
platform::Status bankAccountTexts(const ResolvedTables& tables, const CopyJob& job,
                                  std::vector<CopiedTable>& copied)
{
    const QString folder = tables.folder(QStringLiteral("KNZR.DBF"));
    if (auto checked = checkSource(QStringLiteral("PERS.DBF"), folder + QStringLiteral("PERS.DBF"));
        !checked) {
        return checked.status();
    }
    auto textsChecked =
        checkSource(QStringLiteral("PTXT.DBF"), folder + QStringLiteral("PTXT.DBF"));
    if (!textsChecked) {
        return textsChecked.status();
    }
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
    platform::Status st = t.append();
    auto setText = [&](const char* field, const QString& value) {
        if (st) {
            st = t.setFieldString(field, utf8(value));
        }
    };
    setText("PTXTOZNA", QStringLiteral("PERS"));
    setText("PTXTOZN1", QStringLiteral("999"));
    setText("PTXTCTRL", QStringLiteral("ZIR0"));
    if (st) {
        st = t.setFieldInteger("PTXTINDX", 0);
    }
    setText("PTXTTEXT", padOwnAccountText(rac1, 45, bank));
    setText("PTXTTEX1", padOwnAccountText(rac3, 66, raci));
    if (st) {
        st = t.post();
    }
    if (st) {
        // The engine writes the memo file beside the copy under the copy's name.
        copied.push_back(
            {QStringLiteral("ptxt.dbf"), qint64(t.recordCount()), platform::fileSize(workCopy),
             textsChecked->empty() ? QString()
                                   : memoNameFor(QStringLiteral("ptxt.dbf"), *textsChecked)});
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

ResolvedTables resolveTablePaths(const QString& root, const QString& dataSet)
{
    ResolvedTables tables;
    for (const CatalogueTable& entry : kCatalogue) {
        const QString name = QString::fromLatin1(entry.table);
        if (name == QLatin1String("PTXT.DBF")) {
            continue;
        }
        const QString inDataSet = root + dataSet + sep() + name;
        tables.set(name, platform::fileExists(utf8(inDataSet)) ? inDataSet : root + name);
    }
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

platform::Result<std::vector<CopiedTable>> copyTables(const ResolvedTables& tables,
                                                      const CopyJob& job)
{
    const TransferSettings& s = *job.settings;
    auto existing = [&](const char* table) {
        return platform::fileExists(utf8(tables.path(QLatin1String(table))));
    };
    // Which tables the data set has, taken before anything is copied: a table that goes
    // missing later has vanished during the copy, which is an error, not an absent table.
    std::set<QString> present;
    for (const CatalogueTable& entry : kCatalogue) {
        if (existing(entry.table)) {
            present.insert(QString::fromLatin1(entry.table));
        }
    }
    std::vector<CopiedTable> copied;
    TableCount count;
    auto whole = [&](const char* table) {
        return wholeCopy(tables, *catalogueTable(table), job, present, copied, count);
    };
    auto done = [&]() -> platform::Result<std::vector<CopiedTable>> {
        std::sort(copied.begin(), copied.end(),
                  [](const CopiedTable& a, const CopiedTable& b) { return a.name < b.name; });
        return std::move(copied);
    };

    struct Step
    {
        const char* table;
        bool selected;
    };
    const bool gotg = s.invoices && present.count(QStringLiteral("GOTG.DBF")) != 0;
    const bool gotp = s.invoices && present.count(QStringLiteral("GOTP.DBF")) != 0;
    // Whole tables or only the documents from the start date: the decision the settings
    // dialog shows.
    const bool copyWhole = !copiesFromStartDate(s);
    const std::initializer_list<Step> wholeSteps = {
        Step{"RACN.DBF", s.invoices},     Step{"RACP.DBF", s.invoices},
        Step{"GOTG.DBF", gotg},           Step{"GOTP.DBF", gotp},
        Step{"STRO.DBF", s.costs},        Step{"PTNL.DBF", s.travelOrders},
        Step{"KNZR.DBF", s.bankAccounts}, Step{"PRAC.DBF", s.deliveryNotes},
        Step{"PRAP.DBF", s.deliveryNotes}};
    const std::initializer_list<Step> datedSteps = {Step{"RACN.DBF", s.invoices},
                                                    Step{"RACP.DBF", s.invoices},
                                                    Step{"GOTG.DBF", gotg},
                                                    Step{"GOTP.DBF", gotp},
                                                    Step{"STRO.DBF", s.costs},
                                                    Step{"PTNL.DBF", s.travelOrders},
                                                    Step{"PRAC.DBF", s.deliveryNotes},
                                                    Step{"PRAP.DBF", s.deliveryNotes},
                                                    Step{"KNZR.DBF", s.bankAccounts}};
    for (const Step& step : copyWhole ? wholeSteps : datedSteps) {
        if (step.selected && (!copyWhole || tables.has(QString::fromLatin1(step.table)))) {
            ++count.planned;
        }
    }
    for (const char* table : {"POPA.DBF", "PERS.DBF", "VSTR.DBF", "ORGE.DBF", "MATE.DBF"}) {
        if (tables.has(QString::fromLatin1(table))) {
            ++count.planned;
        }
    }
    if (auto st = whole("POPA.DBF"); !st) {
        return st;
    }
    if (auto st = readFirmRecord(tables, job); !st) {
        return st;
    }
    for (const char* table : {"PERS.DBF", "VSTR.DBF",
                              "ORGE.DBF", // absent from `tables` when it was dropped
                              "MATE.DBF"}) {
        if (auto st = whole(table); !st) {
            return st;
        }
    }
    if (s.bankAccounts || s.costs) {
        if (auto st = bankAccountTexts(tables, job, copied); !st) {
            return st;
        }
    }

    if (copyWhole) {
        for (const Step& step : wholeSteps) {
            if (!step.selected) {
                continue;
            }
            if (auto st = whole(step.table); !st) {
                return st;
            }
        }
        return done();
    }
    for (const Step& step : datedSteps) {
        if (!step.selected) {
            continue;
        }
        if (auto st = filteredCopy(tables, *catalogueTable(step.table), job, copied, count); !st) {
            return st;
        }
    }
    return done();
}

} // namespace tovo
