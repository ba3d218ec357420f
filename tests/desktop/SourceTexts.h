#pragma once
// The texts written in the program's sources, as the checks of its wording and of the
// messages page read them: the string literals of a C++ or Python source and the texts of
// a Qt Designer form.

#include <QString>

#include <vector>

namespace sourcetext {

struct SourceText
{
    int line = 0;
    QString text;        // a literal, with the literals directly after it joined on; escapes kept
    QString statement;   // the code of its statement before it (from the last ";"), for a
                         // check that tells a call's arguments apart
    qsizetype start = 0; // where in the source it opens and, after the literals joined
    qsizetype end = 0;   // on, where it ends
};

enum class Language
{
    C,
    Python
};

// The string literals of a C++ or Python source, comments and character literals left out.
std::vector<SourceText> literalsOf(const QString& source, Language language);

// The texts of a form: its <string> elements, entities resolved.
std::vector<SourceText> formTextsOf(const QString& form);

} // namespace sourcetext
