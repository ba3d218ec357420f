// The layer check on a small source tree of its own: four folders with a table of what each
// may include and link, and one change to the tree per case, each of which the check must
// refuse with the line that names the breach (or, for the allowed ones, pass).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Runs the real check_layers.py with Python on a small project written to a temporary folder, and
// judges it by its exit code and printed lines. The table below becomes docs/layers.md in that
// project, and kTree holds the other files, keyed by path. CheckLayers::run lays a test's changes
// over a copy of kTree, writes the result to disk and starts the script. The folder is shared by
// all runs within one test, so a file that one run adds is still there for the next unless the
// test removes it.
const char* const kTable = R"(# Layers

<!-- layers:begin folders -->
| folder or files | may include | what it is |
|---|---|---|
| `low` | std | the bottom |
| `side` | std | beside the bottom |
| `mid` | `low`, std, QtCore | on the bottom |
| `mid/Window.cpp` | + QtWidgets | the one file of mid that sees widgets |
| `top` | `mid`, `low`, std | on both |
<!-- layers:end folders -->

<!-- layers:begin private -->
| header | why |
|---|---|
| `low/Inner.h` | low's own |
<!-- layers:end private -->

<!-- layers:begin families -->
| family | headers | link names |
|---|---|---|
| std | `string`, `vector` | |
| QtCore | Qt: `QtCore` | `Qt6::Core` |
| QtWidgets | Qt: `QtWidgets` | `Qt6::Widgets` |
<!-- layers:end families -->
)";

// Compiled sources include no Qt, so that the tree configures without it.
const std::map<std::string, std::string> kTree = {
    {"docs/layers.md", kTable},
    {"CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\n"
                       "project(layered LANGUAGES CXX)\n"
                       "foreach(folder low side mid top)\n"
                       "    add_subdirectory(${folder})\n"
                       "endforeach()\n"},
    {"low/CMakeLists.txt", "add_library(low STATIC Low.cpp)\n"
                           "target_include_directories(low PUBLIC ${PROJECT_SOURCE_DIR})\n"},
    {"side/CMakeLists.txt", "add_library(side STATIC Side.cpp)\n"},
    {"mid/CMakeLists.txt", "add_library(mid STATIC Mid.cpp)\n"
                           "target_link_libraries(mid PUBLIC low)\n"},
    {"top/CMakeLists.txt", "add_executable(top main.cpp)\n"
                           "target_link_libraries(top PRIVATE mid)\n"},
    {"low/Low.h", "#pragma once\n#include <string>\nstd::string low();\n"},
    {"low/Inner.h", "#pragma once\n"},
    {"low/Low.cpp", "#include \"low/Low.h\"\n#include \"low/Inner.h\"\n"
                    "std::string low() { return {}; }\n"},
    {"side/Side.cpp", "int side() { return 0; }\n"},
    {"mid/Mid.h", "#pragma once\n#include \"low/Low.h\"\n#include <QString>\n"},
    {"mid/Mid.cpp", "#include \"low/Low.h\"\nint mid() { return 0; }\n"},
    {"mid/Window.h", "#pragma once\n"},
    {"top/main.cpp", "#include \"mid/Mid.h\"\nint main() { return 0; }\n"},
};

// `text` with its one `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced. A text that is not found is reported as a failure, because
    // an unchanged table would hold no breach and the case would then test nothing.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct Outcome
{
    // Stays apart from the script's own results, 0 for a pass and 1 for a breach.
    int exitCode = -1;
    QString output;
};

class CheckLayers : public ::testing::Test
{
protected:
    // Writes the tree with `changes` over it (an empty text removes the file) and runs the
    // check on it.
    Outcome run(const std::map<std::string, std::string>& changes, bool links)
    {
        // Changes go into a copy, so that each run starts again from the allowed tree.
        std::map<std::string, std::string> tree = kTree;
        for (const auto& [path, text] : changes) {
            if (text.empty())
                tree.erase(path);
            else
                tree[path] = text;
        }
        // Every file of the tree is written over, which also undoes an earlier run's change to a
        // file of kTree. Nothing is deleted from disk here.
        for (const auto& [path, text] : tree) {
            const QString file = m_dir.filePath(QString::fromStdString(path));
            EXPECT_TRUE(QDir().mkpath(QFileInfo(file).path()));
            // Closed at the end of each turn of the loop, so the whole text is on disk before the
            // script starts.
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.data(), qint64(text.size()));
        }
        // TOVO_SOURCE_DIR must be defined by the build as a string literal, since it is joined to
        // the script's path at compile time. The script comes from the real source tree, while
        // --root points it at the temporary one.
        QStringList arguments{QStringLiteral(TOVO_SOURCE_DIR "/scripts/lib/check_layers.py"),
                              QStringLiteral("--root"), m_dir.path()};
        if (!links)
            arguments << QStringLiteral("--no-links");
        QProcess check;
        // Errors and normal output arrive in one stream, so a test finds the expected line
        // whichever of the two the script prints it to.
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(QStringLiteral("/usr/bin/python3"), arguments);
        // Two minutes in place of the 30 seconds that QProcess waits by default.
        EXPECT_TRUE(check.waitForFinished(120000)) << "the check did not end";
        // A script that crashed gives -1, so a crash cannot be taken for the exit code 1 that the
        // breach cases expect.
        return {check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1,
                QString::fromUtf8(check.readAll())};
    }

    // The fixture is made anew for each test, so files never carry over from one test to another.
    QTemporaryDir m_dir;
};

TEST_F(CheckLayers, TheTreeAsTheTableAllowsItPasses)
{
    // The unchanged tree has to pass in both modes; otherwise the failures in the cases below
    // could come from the tree itself and not from the change.
    for (const bool links : {false, true}) {
        SCOPED_TRACE(links ? "with the link graph" : "includes alone");
        const Outcome outcome = run({}, links);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    }
}

// Each case breaks the rule once; the check fails and names the breach.
TEST_F(CheckLayers, EachBreachFailsWithItsLine)
{
    const struct
    {
        const char* what;
        // Each entry is the full new text of a file, not a patch. The cases that change one row or
        // add one command build that text from kTable or kTree.
        std::map<std::string, std::string> changes;
        // Set only for the two cases whose breach lies in what the CMake targets link. The others
        // show in the includes or the table, so they run with --no-links.
        bool links;
        const char* told;
    } cases[] = {
        {"a new folder without a row, including the top",
         {{"extra/X.cpp", "#include \"mid/Mid.h\"\n"}},
         false,
         "extra/X.cpp: the folder extra has no row in docs/layers.md"},
        {"a widget header where the row allows Qt Core alone",
         {{"mid/Mid.h", "#pragma once\n#include <QWidget>\n"}},
         false,
         "mid/Mid.h:2: #include <QWidget>: mid may not include QtWidgets"},
        {"the same in the form that names the module",
         {{"mid/Mid.h", "#pragma once\n#include <QtWidgets/QDialog>\n"}},
         false,
         "mid/Mid.h:2: #include <QtWidgets/QDialog>: mid may not include QtWidgets"},
        {"an include that points back up",
         {{"low/Low.h", "#pragma once\n#include \"mid/Mid.h\"\n"}},
         false,
         "low/Low.h:2: #include \"mid/Mid.h\": low may not include mid"},
        {"a header private to its folder used above it",
         {{"top/main.cpp", "#include \"low/Inner.h\"\nint main() { return 0; }\n"}},
         false,
         "low/Inner.h is for low alone"},
        {"a header that is neither ours nor of a family",
         {{"side/Side.cpp", "#include <nonesuch.h>\nint side() { return 0; }\n"}},
         false,
         "side/Side.cpp:1: #include <nonesuch.h>: neither a project header nor a library family"},
        {"a header of a folder that does not exist",
         {{"top/main.cpp", "#include \"gone/Gone.h\"\nint main() { return 0; }\n"}},
         false,
         "neither a project header nor a library family"},
        {"rows that include in a circle",
         {{"docs/layers.md", replaced(kTable, "| `low` | std |", "| `low` | `top`, std |")}},
         false,
         "the rows include in a circle: low -> top -> low"},
        {"a row that allows a name that is neither a folder nor a family",
         {{"docs/layers.md", replaced(kTable, "| `side` | std |", "| `side` | std, curl |")}},
         false,
         "side allows curl, neither a folder of the table nor a library family"},
        {"a link that the row does not allow",
         {{"mid/CMakeLists.txt",
           kTree.at("mid/CMakeLists.txt") + "target_link_libraries(mid PUBLIC side)\n"}},
         true,
         "target mid (mid) links side (side), which its row does not allow"},
        {"an include of a library that is not linked",
         {{"mid/CMakeLists.txt", "add_library(mid STATIC Mid.cpp)\n"
                                 "target_include_directories(mid PUBLIC ${PROJECT_SOURCE_DIR})\n"}},
         true,
         "mid/Mid.cpp: target mid includes low but does not link it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run(c.changes, c.links);
        // Exactly 1, so that a crash of the script does not count as a refusal.
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.told)))
            << outcome.output.toStdString();
        // The tree is written anew for the next case.
        for (const auto& [path, text] : c.changes) {
            // Files of kTree are written over by the next run, but an added one such as
            // extra/X.cpp would stay and put its own breach into the output of every later case.
            if (!kTree.count(path))
                QFile::remove(m_dir.filePath(QString::fromStdString(path)));
        }
    }
}

// A file row widens its folder's row for that file alone.
TEST_F(CheckLayers, AFileRowAllowsItsFileAlone)
{
    const std::string widgets = "#include <QWidget>\n";
    // The row for mid/Window.cpp adds QtWidgets to what mid may include, so the same line that is
    // refused elsewhere in mid passes here.
    const Outcome allowed = run({{"mid/Window.cpp", widgets}}, false);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.output.toStdString();
    // mid/Window.cpp is still on disk from the first run, but its include is allowed, so the exit
    // code 1 comes from mid/Other.cpp, which has only the row of its folder.
    const Outcome refused = run({{"mid/Other.cpp", widgets}}, false);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.output.contains(
        QStringLiteral("mid/Other.cpp:1: #include <QWidget>: mid may not include QtWidgets")))
        << refused.output.toStdString();
}

} // namespace
