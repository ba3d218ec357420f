// The dbfcopy command: counts on success, the engine's error text and a non-zero exit on
// bad input.
#include "support_xbase.h"

#include "SampleGenerator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace xbase::test {
namespace {

namespace fs = std::filesystem;

// Runs the built dbfcopy through the shell and returns what it printed, with stdout and stderr in
// one string. exitCode gets the tool's own exit status, or -1 when the pipe could not be opened or
// the process ended by a signal.
std::string run(const std::vector<std::string>& args, int& exitCode)
{
    std::string command = std::string(TOVO_BINARY_DIR) + "/tools/dbfcopy/dbfcopy";
    // The single quotes keep the shell from acting on the parentheses, double quotes and blanks of
    // an expression, so no argument may hold an apostrophe.
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    // fread gives 0 at the end of the output; without a pipe the loop is skipped and -1 becomes
    // the status below.
    while (pipe && (n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        output.append(buf.data(), n);
    const int status = pipe ? pclose(pipe) : -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(Dbfcopy, CountsErrorsAndExitCodes)
{
    TempDir dir;
    karven::SampleOptions options;
    options.root = dir.file("root");
    options.dataSets = 1;
    options.tables = {"PERS", "PTXT"};
    ASSERT_TRUE(karven::generateSample(options).ok());
    const std::string pers = dir.file("root/FIRMA24.P/PERS.DBF");
    const std::string ptxt = dir.file("root/FIRMA24.P/PTXT.DBF");
    const std::string out = dir.file("out.dbf");
    // An existing directory given as the source must bring its own message, not the general one
    // for a table that cannot be opened.
    fs::create_directories(dir.file("folder"));
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string output; // expected start of the output
    };
    // The order matters: the first three cases each overwrite out and the PTXT copy comes last.
    // The later cases that name out fail, so its 19 records must survive them. "Read" counts
    // deleted records too: without an expression PERS gives 21 of 22.
    const Case cases[] = {
        {{pers, out, R"(PERSCTRL="9999")"}, 0, "1 records kept of 22 read\n"},
        {{pers, out}, 0, "21 records kept of 22 read\n"},
        {{ptxt, out,
          R"((PTXTOZNA="PERS".AND.PTXTOZN1="999".AND.LEFT(PTXTCTRL,3)="ZIR").OR.(PTXTOZNA="STRA"))"},
         0,
         "19 records kept of 40 read\n"},
        {{pers, out, "PERSCTRL="}, 1, "Invalid Query Expression\n\nPERSCTRL=\n"},
        {{dir.file("none.dbf"), out}, 1, dir.file("none.dbf") + ": tabele ni mogoče odpreti ("},
        {{dir.file("folder"), out}, 1, dir.file("folder") + ": to je mapa, ne tabela\n"},
        {{pers, dir.file("no/such/folder/x.dbf")},
         1,
         dir.file("no/such/folder/x.dbf") + ": kopije tabele " + pers + " ni mogoče zapisati ("},
        {{pers}, 2, "usage: dbfcopy SOURCE DEST [EXPRESSION]"},
    };
    for (const Case& c : cases) {
        int code = -1;
        const std::string output = run(c.args, code);
        EXPECT_EQ(code, c.exitCode) << output;
        // Only the start is compared, because some messages go on after "(" with text not fixed
        // here.
        EXPECT_EQ(output.substr(0, c.output.size()), c.output);
    }
    auto copy = Table::open(out);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ((*copy)->recordCount(), 19u) << "the last good copy stays";
}

} // namespace
} // namespace xbase::test
