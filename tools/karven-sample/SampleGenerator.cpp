/*
 * Writes a tree of .DBF tables filled from a seeded random generator. generateSample creates the
 * root, writes the common tables there, then makes the data-set folders, with PERS and PTXT laid
 * out by hand and the other tables built from a TableSpec. A spec pairs a field with a Fill, a
 * closure that writes one value into the record space handed out by DbfWriter. The fills of a
 * record share a Row, which carries the generator and the last document date. The output depends
 * on the order of random draws, so moving a column or table changes the data drawn after it.
 */
#include "SampleGenerator.h"

#include "DbfWriter.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

namespace karven {
namespace {

namespace fs = std::filesystem;

// A SplitMix64 generator in plain unsigned 64-bit arithmetic. The numbers depend on the seed and
// the sequence of calls alone, not on the standard library, whose distributions may differ between
// implementations.
class Rng
{
public:
    // Multiplying by an odd constant modulo 2^64 maps different seeds to different states; the
    // added term gives seed 0 a state other than zero.
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t next()
    {
        // The state advances by a fixed step and the lines below mix a copy of it, so one call is
        // exactly one step.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Scales the upper 32 bits of a draw to 0..n-1 without a division: an upper half of 0x80000000
    // with n = 500 gives 250. Two 32-bit factors cannot overflow the 64-bit product.
    uint32_t below(uint32_t n) { return uint32_t((next() >> 32) * n >> 32); }
    // 0 is never true and 100 always is; a draw is used up either way.
    bool percent(uint32_t p) { return below(100) < p; }

private:
    uint64_t m_state;
};

// Texts in code page 852, converted once.
struct Words
{
    std::vector<std::string> list;
    // The literals must be UTF-8. After conversion a character takes one byte, so field lengths
    // count characters.
    explicit Words(std::initializer_list<const char*> utf8)
    {
        const auto& cp = platform::CodePage::get(852);
        for (const char* w : utf8)
            list.push_back(cp.fromUtf8(w));
    }
    // The list must not be empty, because below(0) gives 0 and there would be no element 0.
    const std::string& pick(Rng& rng) const { return list[rng.below(uint32_t(list.size()))]; }
};

// Built on the first call and kept until the program ends; text() relies on that when it captures
// a reference. writePers also picks the firm's name from here by data-set number, so reordering
// the list renames the firms.
const Words& companies()
{
    static const Words w{"Čebelarstvo Žagar d.o.o.",
                         "Šumi Bonboni d.d.",
                         "Kovinarstvo Čuk s.p.",
                         "Gradbeništvo Škof d.o.o.",
                         "Žito Prehrana d.d.",
                         "Mizarstvo Kržič s.p.",
                         "Računovodstvo Šušteršič d.o.o.",
                         "Trgovina Ježek d.o.o.",
                         "Avtoprevozništvo Žnidaršič s.p.",
                         "Vrtnarija Čeh s.p."};
    return w;
}
const Words& people()
{
    static const Words w{"Janez Novak",     "Marija Horvat", "Žiga Kovačič",     "Špela Krajnc",
                         "Tomaž Zupančič",  "Nataša Čuk",    "Boštjan Potočnik", "Urška Žagar",
                         "Matjaž Šinkovec", "Mojca Vidmar"};
    return w;
}
const Words& streets()
{
    static const Words w{"Cankarjeva cesta 5",   "Prešernova ulica 12",
                         "Šmartinska cesta 130", "Tržaška cesta 21",
                         "Celovška cesta 264",   "Kidričeva ulica 3",
                         "Žolgarjeva ulica 8",   "Ulica škofa Maksimilijana Držečnika 6"};
    return w;
}
// An entry is a post code directly followed by the town. postCode() and town() split it after byte
// 4, "4220Škofja Loka" into "4220" and "Škofja Loka", so a new entry needs exactly four characters
// before the name.
const Words& towns()
{
    static const Words w{"1000Ljubljana", "2000Maribor",    "3000Celje",         "4000Kranj",
                         "6000Koper",     "8000Novo mesto", "9000Murska Sobota", "4220Škofja Loka",
                         "3310Žalec",     "8340Črnomelj",   "3230Šentjur",       "2250Ptuj",
                         "3320Velenje",   "1230Domžale"};
    return w;
}
const Words& descriptions()
{
    static const Words w{"Računalniška oprema",
                         "Pisarniški material",
                         "Storitve čiščenja",
                         "Gorivo in mazivo",
                         "Najemnina poslovnega prostora",
                         "Svetovanje in izobraževanje",
                         "Električna energija",
                         "Poštne storitve",
                         "Vzdrževanje vozil",
                         "Žagan les in deske"};
    return w;
}
const Words& items()
{
    static const Words w{
        "Vijak M8 pocinkan",       "Žebelj 60 mm", "Barva bela 5 l",    "Kabel NYM 3x1,5",
        "Ključavnica cilindrična", "Šivanka",      "Čistilo za steklo", "Lepilo za ploščice"};
    return w;
}
const Words& banks()
{
    static const Words w{"NLB d.d.", "Nova KBM d.d.", "SKB banka d.d.",
                         "Banka Intesa Sanpaolo d.d.", "Delavska hranilnica d.d."};
    return w;
}
const Words& routes()
{
    static const Words w{"Ljubljana - Maribor - Ljubljana", "Celje - Koper - Celje",
                         "Kranj - Škofja Loka - Žalec", "Novo mesto - Črnomelj - Novo mesto"};
    return w;
}

// Every day from 2023-01-01 to 2025-12-31 as "yyyymmdd".
const std::vector<std::array<char, 8>>& allDates()
{
    // Holds 365 + 366 + 365 = 1096 entries in calendar order, so one index further is one day
    // later, also across the end of a month or year. dueDate() counts days that way.
    static const std::vector<std::array<char, 8>> dates = [] {
        std::vector<std::array<char, 8>> out;
        // February gets its 29th day from y % 4 == 0 in the loop. That short rule is enough here,
        // as no century year lies in the range.
        const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int y = 2023; y <= 2025; ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= lengths[m - 1] + (m == 2 && y % 4 == 0); ++d) {
                    std::array<char, 8> text;
                    const int v[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10,
                                     m / 10,   m % 10,       d / 10,      d % 10};
                    for (int i = 0; i < 8; ++i)
                        text[size_t(i)] = char('0' + v[i]);
                    out.push_back(text);
                }
        return out;
    }();
    return dates;
}

// What the fills of one record share. A new Row is made per record, so a date does not carry over
// to the next one, while rng is a reference and simply runs on.
struct Row
{
    Rng& rng;
    // The record number that code() prints; writeTable counts it from 1.
    uint32_t index;
    int dateIndex = -1; // of the last date column filled, -1 when it was left empty
};

using Fill = std::function<void(Row&, uint8_t*, const xbase::Field&)>;

// The fill gets a pointer to the first byte of its field, not of the record, and leaves the field
// blank by writing nothing.
struct Column
{
    xbase::Field field;
    Fill fill;
};

// Leaves the field's offset alone; the functions that write records take offsets from
// DbfWriter::fields() instead.
Column col(const char* name, char type, uint8_t length, uint8_t decimals, Fill fill)
{
    xbase::Field f;
    f.name = name;
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return {f, std::move(fill)};
}

// Copies from the left and cuts text that is longer than the field. Shorter text is not padded:
// the rest stays blank as nextRecord() handed it out.
void put(uint8_t* out, const xbase::Field& f, std::string_view text)
{
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), f.length));
}

// A whole number of hundredths (or other decimals) right-aligned in the field.
void putNumber(uint8_t* out, const xbase::Field& f, int64_t scaled)
{
    // Digits come out last to first, so text holds the number backwards: 12345 with 2 decimals is
    // 54.321 here and is mirrored to 123.45 at the right edge of the field.
    char text[32];
    int n = 0;
    const bool negative = scaled < 0;
    uint64_t v = negative ? uint64_t(-scaled) : uint64_t(scaled);
    // Going on until digit has passed f.decimals supplies the zeros of small values: 5 with 2
    // decimals becomes 0.05, and 0 without decimals becomes 0 rather than an empty field.
    for (int digit = 0; v > 0 || digit <= f.decimals; ++digit) {
        if (digit == f.decimals && f.decimals > 0)
            text[n++] = '.';
        text[n++] = char('0' + v % 10);
        v /= 10;
    }
    if (negative)
        text[n++] = '-';
    // As the text is backwards, the cut drops the sign and leading digits; it keeps the writes
    // below inside the field.
    if (n > f.length)
        n = f.length;
    for (int i = 0; i < n; ++i)
        out[f.length - 1 - i] = uint8_t(text[i]);
}

// The prefix and then the record number, zero-padded to the full width: "R" in 10 bytes gives
// R000000001 for record 1. The closure keeps the pointer and not the characters, so pass a string
// literal, shorter than the field.
Fill code(const char* prefix, uint32_t base = 0)
{
    return [prefix, base](Row& r, uint8_t* out, const xbase::Field& f) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%0*u", prefix, int(f.length - std::strlen(prefix)),
                      r.index + base);
        put(out, f, text);
    };
}
// Holds w by reference, so w must outlive the table spec; the static lists above do.
Fill text(const Words& w)
{
    return [&w](Row& r, uint8_t* out, const xbase::Field& f) { put(out, f, w.pick(r.rng)); };
}
// Keeps just the pointer, like code(). The value goes in from the left, so a number has to fill
// its field by itself: "22.00" is exactly the 5 bytes of RACPDDVS.
Fill fixed(const char* value)
{
    return [value](Row&, uint8_t* out, const xbase::Field& f) { put(out, f, value); };
}
// A document date; a few are left empty, as KARVEN leaves unfinished documents.
Fill date(uint32_t emptyPercent = 3)
{
    return [emptyPercent](Row& r, uint8_t* out, const xbase::Field&) {
        const auto& dates = allDates();
        // Resetting the index makes a later dueDate() in the same record stay empty too, even if
        // an earlier date column had set it.
        if (r.rng.percent(emptyPercent)) {
            r.dateIndex = -1;
            return;
        }
        r.dateIndex = int(r.rng.below(uint32_t(dates.size())));
        std::memcpy(out, dates[size_t(r.dateIndex)].data(), 8);
    };
}
// A date a few weeks after the document date (payment due), empty with it.
Fill dueDate()
{
    return [](Row& r, uint8_t* out, const xbase::Field&) {
        const auto& dates = allDates();
        // A date() column must come earlier in the table, or dateIndex is still -1 and the field
        // stays blank. No draw is made in that case.
        if (r.dateIndex < 0)
            return;
        // 8 to 37 days later: index 0, 2023-01-01, with a draw of 0 gives index 8, 2023-01-09. The
        // minimum holds late dates at the last entry, 2025-12-31.
        const size_t i = std::min(dates.size() - 1, size_t(r.dateIndex) + 8 + r.rng.below(30));
        std::memcpy(out, dates[i].data(), 8);
    };
}
// maxScaled is an exclusive limit in units of the last decimal and must be above 0: 2000000 with 2
// decimals gives 0.00 to 19999.99.
Fill amount(int64_t maxScaled)
{
    return [maxScaled](Row& r, uint8_t* out, const xbase::Field& f) {
        putNumber(out, f, int64_t(r.rng.next() % uint64_t(maxScaled)));
    };
}
// Codes run from P00001 to P00500, six characters, which is the width of the partner columns.
Fill partner()
{
    return [](Row& r, uint8_t* out, const xbase::Field& f) {
        char t[16];
        std::snprintf(t, sizeof t, "P%05u", r.rng.below(500) + 1);
        put(out, f, t);
    };
}
Fill postCode()
{
    return [](Row& r, uint8_t* out, const xbase::Field& f) {
        put(out, f, std::string_view(towns().pick(r.rng)).substr(0, 4));
    };
}
Fill town()
{
    return [](Row& r, uint8_t* out, const xbase::Field& f) {
        put(out, f, std::string_view(towns().pick(r.rng)).substr(4));
    };
}
Fill logical()
{
    return
        [](Row& r, uint8_t* out, const xbase::Field&) { out[0] = r.rng.percent(50) ? 'T' : 'F'; };
}

// Serves RACN and GOTG alike, so a change here alters both. RACNVALU has to stay after RACNDATU,
// whose date it builds on.
std::vector<Column> racnColumns()
{
    return {col("RACNSTEV", 'C', 10, 0, code("R")),
            col("RACNDATU", 'D', 8, 0, date()),
            col("RACNPART", 'C', 6, 0, partner()),
            col("RACNNAZI", 'C', 40, 0, text(companies())),
            col("RACNNASL", 'C', 40, 0, text(streets())),
            col("RACNPOST", 'C', 4, 0, postCode()),
            col("RACNKRAJ", 'C', 30, 0, town()),
            col("RACNZNES", 'N', 14, 2, amount(2000000)),
            col("RACNDDV", 'N', 12, 2, amount(440000)),
            col("RACNVALU", 'D', 8, 0, dueDate()),
            col("RACNOPIS", 'C', 50, 0, text(descriptions())),
            col("RACNSKLI", 'C', 24, 0, code("SI00 ")),
            col("RACNVRST", 'C', 2, 0, fixed("01")),
            col("RACNPLAC", 'L', 1, 0, logical())};
}

// Shared by RACP and GOTP. The limits count in each field's own decimals: 20 with none gives 0 to
// 19, 5000000 with 4 stays below 500.
std::vector<Column> racpColumns()
{
    return {
        col("RACPSTEV", 'C', 10, 0, code("R")),      col("RACPDATU", 'D', 8, 0, date()),
        col("RACPZAPS", 'N', 4, 0, amount(20)),      col("RACPSIFR", 'C', 10, 0, code("M")),
        col("RACPNAZI", 'C', 40, 0, text(items())),  col("RACPENOT", 'C', 3, 0, fixed("kos")),
        col("RACPKOLI", 'N', 12, 3, amount(100000)), col("RACPCENA", 'N', 14, 4, amount(5000000)),
        col("RACPZNES", 'N', 14, 2, amount(500000)), col("RACPDDVS", 'N', 5, 2, fixed("22.00"))};
}

// The name has no extension and must be in capitals, because wanted() compares it with the
// upper-cased request. deletedPercent is the chance for a single record, not an exact share.
struct TableSpec
{
    const char* name;
    std::vector<Column> columns;
    uint32_t records;
    uint32_t deletedPercent;
};

// The firm and partner table: a deleted old firm record first, partners, the firm record
// PERSCTRL="9999" in the middle.
platform::Status writePers(const std::string& path, Rng& rng, int dataSet)
{
    const auto& cp = platform::CodePage::get(852);
    auto c = [](const char* n, uint8_t len, char type = 'C') {
        xbase::Field f;
        f.name = n;
        f.type = type;
        f.length = len;
        return f;
    };
    // The order here fixes the numbers passed to set(): 0 is PERSCTRL, 5 PERSDAVS, 12 PERSDATV. A
    // field inserted in the middle shifts those after it, so the calls below must change with it.
    DbfWriter w(path, {c("PERSCTRL", 4), c("PERSFIRM", 40), c("PERSNASL", 40), c("PERSPOST", 4),
                       c("PERSKRAJ", 30), c("PERSDAVS", 10), c("PERSMATS", 10), c("PERSRAC1", 30),
                       c("PERSBANK", 30), c("PERSRAC3", 40), c("PERSRACI", 34), c("PERSTELE", 20),
                       c("PERSDATV", 8, 'D')});
    if (auto s = w.open(); !s)
        return s;
    const auto& f = w.fields();
    auto set = [&](uint8_t* rec, size_t i, std::string_view v) {
        // The 1 steps over the deletion flag; field offsets count from the byte after it.
        put(rec + 1 + f[i].offset, f[i], v);
    };
    const uint32_t partners = 20;
    // Makes 22 records: the firm's at 0 and 10, and 20 partners numbered 0001 to 0021 without
    // 0010.
    for (uint32_t i = 0; i <= partners + 1; ++i) {
        uint8_t* rec = w.nextRecord();
        Row row{rng, i};
        char buf[64];
        if (i == 0 || i == partners / 2) {
            // The firm's records make no random draws. They vary with dataSet by remainder, so
            // with ten companies data set 10 has the first name again.
            const bool current = i != 0;
            rec[0] = current ? ' ' : '*';
            set(rec, 0, "9999");
            set(rec, 1,
                current ? companies().list[size_t(dataSet) % companies().list.size()]
                        : cp.fromUtf8("Stara firma (izbrisana)"));
            set(rec, 2, streets().list[size_t(dataSet) % streets().list.size()]);
            set(rec, 3, "1000");
            set(rec, 4, "Ljubljana");
            // Data set 2 gets SI10002222, the deleted record SI00000000.
            std::snprintf(buf, sizeof buf, "SI%08u",
                          current ? 10000000u + uint32_t(dataSet) * 1111u : 0u);
            set(rec, 5, buf);
            set(rec, 6, "5860571000");
            std::snprintf(buf, sizeof buf, "SI56 0201 0001 %04u 678", 1000u + uint32_t(dataSet));
            set(rec, 7, buf);
            set(rec, 8, banks().list[size_t(dataSet) % banks().list.size()]);
            std::snprintf(buf, sizeof buf, "SI56 6100 0000 %04u 111", 2000u + uint32_t(dataSet));
            set(rec, 9, buf);
            set(rec, 10, cp.fromUtf8("Delavska hranilnica d.d. Ljubljana"));
            set(rec, 11, "01 123 45 67");
            std::memcpy(rec + 1 + f[12].offset, "20200115", 8);
            continue;
        }
        std::snprintf(buf, sizeof buf, "%04u", i);
        set(rec, 0, buf);
        set(rec, 1, people().pick(rng));
        set(rec, 2, streets().pick(rng));
        set(rec, 3, std::string_view(towns().pick(rng)).substr(0, 4));
        set(rec, 4, std::string_view(towns().pick(rng)).substr(4));
        // The range is 20000000 to 99999998, so there are eight digits without padding.
        std::snprintf(buf, sizeof buf, "SI%08u", 20000000u + rng.below(79999999));
        set(rec, 5, buf);
        // Partners 3 and 17 go without a date whatever the seed; date() leaves a few more empty by
        // chance.
        if (i % 7 != 3)
            date()(row, rec + 1 + f[12].offset, f[12]);
    }
    return w.finish();
}

// Texts of bank accounts and other notes; a few are the firm's own accounts (PERS/999/ZIR..)
// or belong to STRA, the rest must stay out of a transfer.
platform::Status writePtxt(const std::string& path, Rng& rng)
{
    auto c = [](const char* n, uint8_t len, char type = 'C') {
        xbase::Field f;
        f.name = n;
        f.type = type;
        f.length = len;
        return f;
    };
    DbfWriter w(path, {c("PTXTOZNA", 4), c("PTXTOZN1", 3), c("PTXTCTRL", 4), c("PTXTINDX", 5, 'N'),
                       c("PTXTTEXT", 80), c("PTXTTEX1", 100)});
    if (auto s = w.open(); !s)
        return s;
    const auto& f = w.fields();
    struct Kind
    {
        const char *ozna, *ozn1, *ctrl;
    };
    // Eight kinds over 40 records make five of each.
    const Kind kinds[] = {{"PERS", "999", "ZIR1"}, {"STRA", "001", "TXT1"}, {"PERS", "999", "OPO1"},
                          {"PERS", "001", "ZIR1"}, {"PART", "999", "ZIR2"}, {"STRA", "999", "ZIR3"},
                          {"RACN", "999", "ZIR1"}, {"PERS", "999", "ZIRX"}};
    for (uint32_t i = 0; i < 40; ++i) {
        uint8_t* rec = w.nextRecord();
        const Kind& k = kinds[i % std::size(kinds)];
        // Record 7 is the first of the kind PERS/999/ZIRX; the later ones, 15, 23, 31 and 39, are
        // not marked.
        if (i == 7)
            rec[0] = '*'; // a deleted own account
        put(rec + 1 + f[0].offset, f[0], k.ozna);
        put(rec + 1 + f[1].offset, f[1], k.ozn1);
        put(rec + 1 + f[2].offset, f[2], k.ctrl);
        putNumber(rec + 1 + f[3].offset, f[3], i);
        put(rec + 1 + f[4].offset, f[4], descriptions().pick(rng));
        put(rec + 1 + f[5].offset, f[5], banks().pick(rng));
    }
    return w.finish();
}

platform::Status writeTable(const std::string& path, const TableSpec& spec, Rng& rng)
{
    std::vector<xbase::Field> fields;
    for (const Column& c : spec.columns)
        fields.push_back(c.field);
    DbfWriter w(path, fields);
    if (auto s = w.open(); !s)
        return s;
    // These fields have the order of spec.columns, so index c means the same column in both.
    const auto& f = w.fields();
    for (uint32_t i = 0; i < spec.records; ++i) {
        uint8_t* rec = w.nextRecord();
        Row row{rng, i + 1};
        // The draw is made even at 0 percent, so changing the percentage changes which records are
        // marked but not what they contain. A marked record is filled like the others.
        if (rng.percent(spec.deletedPercent))
            rec[0] = '*';
        for (size_t c = 0; c < f.size(); ++c)
            spec.columns[c].fill(row, rec + 1 + f[c].offset, f[c]);
    }
    return w.finish();
}

// The counts follow from n: 100 gives RACP 200, GOTG 26, GOTP 51, PTNL 11 and PRAC 51. The + 1
// keeps one record in these smaller tables even when n is 0.
std::vector<TableSpec> datedTables(uint32_t n, bool withCashTables)
{
    std::vector<TableSpec> t;
    t.push_back({"RACN", racnColumns(), n, 2});
    t.push_back({"RACP", racpColumns(), 2 * n, 2});
    if (withCashTables) {
        t.push_back({"GOTG", racnColumns(), n / 4 + 1, 2});
        t.push_back({"GOTP", racpColumns(), n / 2 + 1, 2});
    }
    t.push_back(
        {"STRO",
         {col("STROSTEV", 'C', 10, 0, code("S")), col("STRODATD", 'D', 8, 0, date()),
          col("STRODATP", 'D', 8, 0, dueDate()), col("STROPART", 'C', 6, 0, partner()),
          col("STRONAZI", 'C', 40, 0, text(companies())),
          col("STROOPIS", 'C', 50, 0, text(descriptions())),
          col("STROZNES", 'N', 14, 2, amount(1000000)), col("STROKONT", 'C', 6, 0, fixed("4000")),
          col("STROSTME", 'C', 4, 0, fixed("01"))},
         n,
         2});
    t.push_back(
        {"PTNL",
         {col("PTNLSTEV", 'C', 8, 0, code("PN")), col("PTNLDTRZ", 'D', 8, 0, date()),
          col("PTNLDELA", 'C', 40, 0, text(people())), col("PTNLRELA", 'C', 60, 0, text(routes())),
          col("PTNLKM", 'N', 8, 1, amount(50000)), col("PTNLZNES", 'N', 12, 2, amount(30000))},
         n / 10 + 1,
         2});
    t.push_back(
        {"PRAC",
         {col("PRACSTEV", 'C', 10, 0, code("D")), col("PRACDATU", 'D', 8, 0, date()),
          col("PRACPART", 'C', 6, 0, partner()), col("PRACNAZI", 'C', 40, 0, text(companies())),
          col("PRACZNES", 'N', 14, 2, amount(1000000)), col("PRACVRST", 'C', 1, 0, fixed("D"))},
         n / 2 + 1,
         2});
    t.push_back(
        {"PRAP",
         {col("PRAPSTEV", 'C', 10, 0, code("D")), col("PRAPDATU", 'D', 8, 0, date()),
          col("PRAPSIFR", 'C', 10, 0, code("M")), col("PRAPNAZI", 'C', 40, 0, text(items())),
          col("PRAPKOLI", 'N', 12, 3, amount(100000)),
          col("PRAPCENA", 'N', 14, 4, amount(5000000))},
         n,
         2});
    t.push_back(
        {"KNZR",
         {col("KNZRSTEV", 'C', 8, 0, code("IZ")), col("KNZRDATI", 'D', 8, 0, date()),
          col("KNZRRACU", 'C', 34, 0, fixed("SI56 0201 0001 2345 678")),
          col("KNZRPART", 'C', 6, 0, partner()), col("KNZROPIS", 'C', 50, 0, text(descriptions())),
          col("KNZRBREM", 'N', 14, 2, amount(500000)), col("KNZRDOBR", 'N', 14, 2, amount(500000))},
         n,
         2});
    return t;
}

// The order counts: generateSample takes element 2, MATE, for the first data set as well. The
// record counts are fixed and do not follow SampleOptions::records.
std::vector<TableSpec> commonTables()
{
    return {
        {"POPA",
         {col("POPAPOST", 'C', 4, 0, postCode()), col("POPAKRAJ", 'C', 30, 0, town())},
         14,
         0},
        {"VSTR",
         {col("VSTRKLJU", 'C', 10, 0, code("K")),
          col("VSTRVRED", 'C', 60, 0, text(descriptions()))},
         10,
         0},
        {"MATE",
         {col("MATESIFR", 'C', 10, 0, code("M")), col("MATENAZI", 'C', 40, 0, text(items())),
          col("MATEENOT", 'C', 3, 0, fixed("kos")), col("MATECENA", 'N', 14, 4, amount(5000000)),
          col("MATEDDVS", 'N', 5, 2, fixed("22.00"))},
         50,
         2}};
}

TableSpec orgeTable()
{
    return {
        "ORGE",
        {col("ORGESIFR", 'C', 4, 0, code("O")), col("ORGENAZI", 'C', 40, 0, text(descriptions()))},
        8,
        0};
}

// Requests match in either case and with or without the extension: "racn" and "Racn.dbf" both
// select RACN. An empty list selects everything.
bool wanted(const SampleOptions& o, const std::string& table)
{
    if (o.tables.empty())
        return true;
    for (std::string t : o.tables) {
        for (char& ch : t)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (t == table || t == table + ".DBF")
            return true;
    }
    return false;
}

// A skipped table makes no draws, so the tables after it get other data than in a full run; the
// same bytes need the same seed and the same table list. The first failure ends the run and leaves
// the files already written.
platform::Status writeSpecs(const SampleOptions& o, const fs::path& folder,
                            const std::vector<TableSpec>& specs, Rng& rng)
{
    for (const TableSpec& s : specs) {
        if (!wanted(o, s.name))
            continue;
        if (auto st = writeTable((folder / (std::string(s.name) + ".DBF")).string(), s, rng); !st)
            return st;
    }
    return {};
}

} // namespace

// The first six names are fixed; from index 6 on they are numbered, starting with SET006.P. A
// count of 0 or less gives an empty list.
std::vector<std::string> dataSetNames(int count)
{
    static const char* fixedNames[] = {"FIRMA24.P",  "FIRMA25.P",  "DRUGA25.G",
                                       "TRETJA24.P", "CETRTA25.O", "PETA23.Z"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        if (i < int(std::size(fixedNames))) {
            names.push_back(fixedNames[i]);
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "SET%03d.P", i);
            names.push_back(name);
        }
    }
    return names;
}

platform::Status generateSample(const SampleOptions& o)
{
    const fs::path root(o.root);
    std::error_code ec;
    // A folder that already exists is not an error, so a second run writes into the same tree.
    fs::create_directories(root, ec);
    if (ec)
        return platform::Status::error(o.root + ": " + ec.message());
    Rng rng(o.seed);
    if (auto s = writeSpecs(o, root, commonTables(), rng); !s)
        return s;
    const auto names = dataSetNames(o.dataSets);
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path folder = root / names[i];
        fs::create_directories(folder, ec);
        if (ec)
            return platform::Status::error(folder.string() + ": " + ec.message());
        // With its own generator a data set does not change with the number of sets or with the
        // draws for the root tables. Seed 1 starts set 0 from 1000003 and set 1 from 1000004.
        Rng setRng(o.seed * 1000003 + i);
        const bool first = i == 0;
        // PERS and PTXT draw from setRng before the dated tables, so leaving one out changes the
        // data that follows.
        if (wanted(o, "PERS"))
            if (auto s = writePers((folder / "PERS.DBF").string(), setRng, int(i)); !s)
                return s;
        if (wanted(o, "PTXT"))
            if (auto s = writePtxt((folder / "PTXT.DBF").string(), setRng); !s)
                return s;
        std::vector<TableSpec> specs = datedTables(o.records, first);
        if (first) {
            specs.push_back(orgeTable());
            specs.push_back(commonTables()[2]); // its own MATE.DBF beside the root's
        }
        if (auto s = writeSpecs(o, folder, specs, setRng); !s)
            return s;
    }
    return {};
}

} // namespace karven
