/*
 * Builds small dBase tables byte by byte as input for transfer tests, and reads tables back
 * through Python's dbfread, an independent reader. Table writing goes through writeDbf, which
 * encodes each value by its field's type and length; makeInstallation calls it for a whole data
 * set. Memo tables take a longer path: the memo blocks are laid out first, because each record
 * must carry its block number, then the table is written and its version byte patched. The archive
 * step double copies what it was handed and lists the work folder during the call.
 */
#include "support_transfer_run.h"

#include "platform/CodePage.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace runtest {

namespace {

void put16(std::string& out, int value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// Text is converted before it is cut, so the field length counts bytes of the table's code page
// and not UTF-8 bytes. Numbers align right: "1" in an N field of 6 becomes five blanks and "1";
// other types are padded behind.
std::string fieldBytes(const DbfField& field, const std::string& utf8)
{
    std::string bytes = field.type == 'C' ? platform::CodePage::oem().fromUtf8(utf8) : utf8;
    // Cutting first keeps the unsigned subtraction below from wrapping around when a value is
    // longer than its field.
    bytes.resize(std::min<size_t>(bytes.size(), field.length));
    const std::string pad(field.length - bytes.size(), ' ');
    return field.type == 'N' ? pad + bytes : bytes + pad;
}

// The records of the dated tables: STEV, the date, and whether the record is deleted.
std::vector<DbfRecord> datedRecords()
{
    // The dates sit on both sides of the turn of the year and of the end of March, to test range
    // limits. Record 6 has an empty date, and record 7 is marked deleted although it has a valid
    // one.
    return {
        {{"1", "20231231"}}, {{"2", "20240101"}}, {{"3", "20240215"}},       {{"4", "20240331"}},
        {{"5", "20240401"}}, {{"6", ""}},         {{"7", "20240201"}, true},
    };
}

// Overwrites bytes that must already exist, highest first: 64 in a width of 2 gives 00 40.
void putBigEndian(QByteArray& bytes, int at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xff);
    }
}

} // namespace

void writeDbf(const QString& path, const std::vector<DbfField>& fields,
              const std::vector<DbfRecord>& records)
{
    std::string out;
    out += '\x03';
    // Date of last change as years since 1900, month and day: 124, 1, 1 is 1 January 2024.
    out += static_cast<char>(124);
    out += static_cast<char>(1);
    out += static_cast<char>(1);
    put32(out, static_cast<uint32_t>(records.size()));
    // Starts at 1 for the deletion mark before each record; a dated table has 1 + 6 + 8 = 15
    // bytes.
    int recordLength = 1;
    for (const DbfField& f : fields) {
        recordLength += f.length;
    }
    // Offset of the first record: 32 bytes of header, 32 per field and the closing 0x0D, so 97 for
    // two fields.
    put16(out, 32 + 32 * static_cast<int>(fields.size()) + 1);
    put16(out, recordLength);
    out.append(20, '\0');
    for (const DbfField& f : fields) {
        std::string name = f.name;
        name.resize(11, '\0');
        out += name;
        out += f.type;
        out.append(4, '\0');
        // The length takes a single byte, so a field can't be longer than 255.
        out += static_cast<char>(f.length);
        out += '\0';
        out.append(14, '\0');
    }
    out += '\x0d';
    for (const DbfRecord& r : records) {
        out += r.deleted ? '*' : ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            // Values missing at the end of a record are written as blanks.
            out += fieldBytes(fields[i], i < r.values.size() ? r.values[i] : std::string());
        }
    }
    out += '\x1a';
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(out.data(), static_cast<qint64>(out.size()));
}

std::vector<DbfField> persFields()
{
    return {{"PERSCTRL", 'C', 4},  {"PERSDAVS", 'C', 10}, {"PERSFIRM", 'C', 40},
            {"PERSRAC1", 'C', 50}, {"PERSBANK", 'C', 30}, {"PERSRAC3", 'C', 70},
            {"PERSRACI", 'C', 20}};
}

std::vector<DbfField> ptxtFields()
{
    return {{"PTXTOZNA", 'C', 4}, {"PTXTOZN1", 'C', 3},   {"PTXTCTRL", 'C', 4},
            {"PTXTINDX", 'N', 5}, {"PTXTTEXT", 'C', 120}, {"PTXTTEX1", 'C', 120}};
}

std::vector<DbfField> datedFields(const std::string& dateField)
{
    return {{"STEV", 'N', 6}, {dateField, 'D', 8}};
}

std::vector<DbfField> plainFields()
{
    return {{"NAZIV", 'C', 20}};
}

DbfRecord firmRecord(const std::string& taxNumber, const std::string& company,
                     const std::string& rac1, const std::string& bank, const std::string& rac3,
                     const std::string& raci)
{
    // The order must follow persFields, since values are matched to fields by position only.
    return {{"9999", taxNumber, company, rac1, bank, rac3, raci}};
}

DbfRecord otherPersRecord()
{
    return {{"0001", "11111111", "Druga d.o.o.", "X", "Y", "Z", "W"}};
}

Installation makeInstallation(const QString& base, const QString& dataSet)
{
    Installation inst;
    inst.root = base + QStringLiteral("/ROOT/");
    inst.dataSet = dataSet;
    inst.dataSetDir = inst.root + dataSet + QLatin1Char('/');
    QDir().mkpath(inst.dataSetDir);

    writeDbf(inst.table("PERS.DBF"), persFields(),
             {otherPersRecord(), firmRecord("12345678", "Kovač in Šuštar d.o.o.")});
    // The text of each row names its expected fate; the dropped rows differ from the first one in
    // a single key field, PTXTOZN1 or PTXTCTRL.
    writeDbf(inst.table("PTXT.DBF"), ptxtFields(),
             {{{"PERS", "999", "ZIR1", "1", "keep zir", ""}},
              {{"STRA", "1", "X", "2", "keep stra", ""}},
              {{"PERS", "998", "ZIR1", "3", "drop ozn1", ""}},
              {{"PERS", "999", "ABC", "4", "drop ctrl", ""}}});
    for (const char* name : {"POPA.DBF", "VSTR.DBF", "MATE.DBF", "ORGE.DBF"}) {
        writeDbf(inst.table(QLatin1String(name)), plainFields(), {{{name}}});
    }
    const std::vector<DbfRecord> dated = datedRecords();
    // The date field can't be derived from the table name: GOTG and GOTP use the RACN and RACP
    // fields.
    for (const auto& [table, field] :
         std::vector<std::pair<QString, std::string>>{{"RACN.DBF", "RACNDATU"},
                                                      {"RACP.DBF", "RACPDATU"},
                                                      {"GOTG.DBF", "RACNDATU"},
                                                      {"GOTP.DBF", "RACPDATU"},
                                                      {"STRO.DBF", "STRODATD"},
                                                      {"PTNL.DBF", "PTNLDTRZ"},
                                                      {"PRAC.DBF", "PRACDATU"},
                                                      {"PRAP.DBF", "PRAPDATU"},
                                                      {"KNZR.DBF", "KNZRDATI"}}) {
        writeDbf(inst.table(table), datedFields(field), dated);
    }
    return inst;
}

void writeMemoTable(const QString& path, const std::string& dateField, MemoFormat format,
                    const QString& memoPath)
{
    // dBase III memo files count in blocks of 512 bytes, the first one being the header;
    // FoxPro memo files say their block size (64 here) in a header of 512 bytes.
    const bool fox = format == MemoFormat::FoxPro;
    const int blockSize = fox ? 64 : 512;
    // The 512-byte header takes up blocks 0 to 7 in FoxPro, so texts start at block 8; in dBase
    // they start at block 1.
    const int firstBlock = 512 / blockSize;
    std::vector<DbfRecord> records = datedRecords();
    QByteArray memo(512, '\0');
    int block = firstBlock;
    for (DbfRecord& r : records) {
        const QByteArray text = QByteArray("opis ") + r.values[0].c_str();
        QByteArray data;
        if (fox) {
            data = QByteArray(8, '\0') + text;
            putBigEndian(data, 0, 1, 4); // a text memo
            putBigEndian(data, 4, static_cast<uint32_t>(text.size()), 4);
        } else {
            data = text + "\x1a\x1a";
        }
        // Rounds up to whole blocks: "opis 1" with its 8-byte FoxPro head is 14 bytes and fills
        // one block of 64.
        const int blocks = (static_cast<int>(data.size()) + blockSize - 1) / blockSize;
        data.resize(blocks * blockSize, '\0');
        memo += data;
        // Right-aligned here because fieldBytes pads an M field behind.
        r.values.push_back(QByteArray::number(block).rightJustified(10, ' ').toStdString());
        block += blocks;
    }
    if (fox) {
        // After the loop `block` is the next free block, 15 for the seven one-block texts.
        putBigEndian(memo, 0, static_cast<uint32_t>(block), 4);
        putBigEndian(memo, 6, static_cast<uint32_t>(blockSize), 2);
    } else {
        memo[0] = static_cast<char>(block & 0xff);
        memo[1] = static_cast<char>((block >> 8) & 0xff);
    }
    writeDbf(path, {{"STEV", 'N', 6}, {dateField, 'D', 8}, {"OPIS", 'M', 10}}, records);
    QFile table(path);
    ASSERT_TRUE(table.open(QIODevice::ReadWrite)) << path.toStdString();
    // ReadWrite keeps the table's contents, where WriteOnly alone would truncate them; only the
    // first byte, written as 0x03 by writeDbf, changes.
    table.write(fox ? "\xf5" : "\x83", 1); // the version byte of a table with memo fields
    table.close();
    QFile memoFile(memoPath);
    ASSERT_TRUE(memoFile.open(QIODevice::WriteOnly)) << memoPath.toStdString();
    memoFile.write(memo);
}

QStringList readWithDbfread(const QString& path, bool memoRequired)
{
    static const char* script = R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp852', char_decode_errors='strict',
                ignore_missing_memofile=sys.argv[2] != 'memo')
for r in t:
    out = []
    for v in r.values():
        if v is None: out.append('')
        elif hasattr(v, 'strftime'): out.append(v.strftime('%Y%m%d'))
        else: out.append(str(v))
    print('|'.join(out))
)PY";
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes Python print UTF-8 whatever the locale, to match the decoding below.
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path,
                  memoRequired ? QStringLiteral("memo") : QStringLiteral("-")});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        // A failed read marks the test as failed and returns an empty list, so the caller carries
        // on.
        ADD_FAILURE() << "dbfread could not read " << path.toStdString() << ": "
                      << python.readAllStandardError().toStdString();
        return {};
    }
    // Dropping empty parts removes the piece after the last line break, but also a record whose
    // only field is blank.
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

tovo::ArchiveResult RecordingArchiveStep::packAndDeliver(const tovo::ArchiveJob& j)
{
    ++calls;
    job = j;
    tablesToPack = j.filesToPack;
    QDir dir(j.workFolder);
    // Listed during the call, since the folder may change afterwards; hidden and system files
    // count too, so that stray ones show up.
    workFiles = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return result;
}

} // namespace runtest
