/*
 * Gives the table tests scratch folders, raw access to file bytes and two dumps of a table that
 * can be compared row by row. One dump walks the table through the engine; the other runs an
 * embedded Python script on the same file and splits what it prints. Both must use the same field
 * types, separator, escapes and form of blank values, so a change to one side needs the same
 * change to the other. The walks move the table's current record and leave it at the end.
 */
#include "support_xbase.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace xbase::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // The counter keeps folders of one process apart and the random number those of test programs
    // running at the same time.
    static std::atomic<int> counter{0};
    std::random_device rd;
    m_path = fs::temp_directory_path() /
             ("xbase-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    // With an error code remove_all() does not throw for a file it cannot delete; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string fixturesDir()
{
    return TOVO_FIXTURES_DIR;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    // Binary mode keeps line-end bytes as they are. A file that cannot be opened gives an empty
    // vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Field field(const char* name, char type, uint8_t length, uint8_t decimals)
{
    Field f;
    f.name = name;
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

std::string runPython(const std::string& script, const std::vector<std::string>& args,
                      int& exitCode)
{
#ifdef _WIN32
    // The Windows build has no python3; the tests that need it say so.
    (void)script;
    (void)args;
    exitCode = -1;
    return "python3 is not available on Windows";
#else
    // Lives until the function returns, so the script file exists for as long as Python runs.
    TempDir dir;
    const std::string scriptPath = dir.file("script.py");
    // The unnamed stream is closed at the end of this statement, so the script is completely on
    // disk before Python reads it.
    std::ofstream(scriptPath) << script;
    // The quotes let paths with spaces through the shell unchanged; a path or argument must not
    // contain a single quote itself.
    std::string command = "/usr/bin/python3 '" + scriptPath + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    // Error output is joined to the normal output, so a Python traceback reaches the failure
    // message of the test.
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        exitCode = -1;
        return {};
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        output.append(buf.data(), n);
    const int status = pclose(pipe);
    // pclose() returns a wait status, not the exit code. A script ended by a signal has no exit
    // code and is reported as -1.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
#endif
}

namespace {

// Must name the same types as 'CDNFLI' in the script, or the rows would have different numbers of
// fields.
bool comparable(char type)
{
    return type == 'C' || type == 'D' || type == 'N' || type == 'F' || type == 'L' || type == 'I';
}

// Prints the number of rows first, then one line for each record. Backslashes are doubled before
// line ends are escaped, otherwise the backslashes just added would be doubled too. Text is read
// as cp852 and written as UTF-8, so the engine's strings have to be UTF-8 to match.
const char* kDumpScript = R"(
import sys, dbfread
# Numbers as their stored digits, so that long fractions compare without float rounding.
class StoredNumbers(dbfread.FieldParser):
    def parseN(self, field, data):
        text = data.strip(b' \0').decode('ascii')
        return text if text else None
    parseF = parseN
table = dbfread.DBF(sys.argv[1], encoding='cp852', char_decode_errors='strict',
                    parserclass=StoredNumbers)
kinds = [(f.name, f.type, f.decimal_count) for f in table.fields]
out = []
for record in table:
    values = []
    for name, kind, dec in kinds:
        if kind not in 'CDNFLI':
            continue
        v = record[name]
        if v is None:
            values.append('')
        elif kind == 'D':
            values.append(v.strftime('%Y%m%d'))
        elif kind == 'L':
            values.append('T' if v else 'F')
        else:
            values.append(str(v))
    values = [v.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n') for v in values]
    out.append('\x1f'.join(values))
sys.stdout.buffer.write((str(len(out)) + '\n' + ''.join(r + '\n' for r in out)).encode('utf-8'))
)";

} // namespace

std::vector<std::string> visibleRows(Table& table)
{
    std::vector<std::string> rows;
    for (table.goTop(); !table.eof(); table.next()) {
        std::string row;
        bool first = true;
        for (const Field& f : table.fields()) {
            if (!comparable(f.type))
                continue;
            auto v = table.fieldString(f.name);
            EXPECT_TRUE(v.ok()) << v.status().message();
            std::string text = v.ok() ? *v : "?";
            // A date of blanks or zeros is no date; the script prints nothing for it, so it is
            // emptied here as well.
            if (f.type == 'D' && (text.find_first_not_of(" 0") == std::string::npos))
                text.clear();
            // Only the first character counts: T, t, Y and y give "T", F, f, N and n give "F", and
            // others, such as '?', give the empty text of an unknown value.
            if (f.type == 'L')
                text = text.empty()                                             ? ""
                       : std::string("TtYy").find(text[0]) != std::string::npos ? "T"
                       : std::string("FfNn").find(text[0]) != std::string::npos ? "F"
                                                                                : "";
            if (!first)
                row += '\x1f';
            // Escaped so that a record stays on one line, as in the script's output.
            for (char c : text)
                row += c == '\\'   ? std::string("\\\\")
                       : c == '\r' ? std::string("\\r")
                       : c == '\n' ? std::string("\\n")
                                   : std::string(1, c);
            first = false;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> dbfreadRows(const std::string& path, bool& ok, std::string& error)
{
    int code = 0;
    const std::string out = runPython(kDumpScript, {path}, code);
    ok = code == 0;
    if (!ok) {
        // On failure the output is the error text, not rows.
        error = out;
        return {};
    }
    std::vector<std::string> rows;
    std::istringstream in(out);
    std::string line;
    size_t count = 0;
    if (std::getline(in, line))
        count = std::stoul(line);
    // The count decides where to stop, so a record whose fields are all blank, an empty line, is
    // still taken as a row. Output that ends early gives fewer rows, which the comparison then
    // shows.
    while (rows.size() < count && std::getline(in, line))
        rows.push_back(line);
    return rows;
}

std::vector<std::string> column(Table& table, const std::string& name)
{
    std::vector<std::string> values;
    for (table.goTop(); !table.eof(); table.next()) {
        auto v = table.fieldString(name);
        // An unreadable value appears as its message in angle brackets, so it stands out in a
        // comparison and the later records are still listed.
        values.push_back(v.ok() ? *v : "<" + v.status().message() + ">");
    }
    return values;
}

} // namespace xbase::test
