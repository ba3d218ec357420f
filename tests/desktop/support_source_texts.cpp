/*
 * Finds texts by scanning characters and matching a pattern, without parsing the language. For C++
 * and Python a single forward pass decides at each position whether a comment, a literal or other
 * code starts there, and steps over comments and literals whole, so a "//" inside a string opens
 * no comment. The line number, the start of the statement and whether the next literal joins the
 * last one are carried along the pass. Forms need one regular expression instead.
 */
#include "SourceTexts.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace sourcetext {

std::vector<SourceText> literalsOf(const QString& source, Language language)
{
    std::vector<SourceText> found;
    bool joining = false; // only blanks since the last literal ended
    int line = 1;
    const qsizetype n = source.size();
    qsizetype i = 0;
    qsizetype statement = 0; // just after the last ";" outside comments and literals
    auto literal = [&](QChar quote, qsizetype from) {
        // from is just after the opening quote; returns the index after the closing one
        qsizetype j = from;
        while (j < n && source[j] != quote) {
            if (source[j] == u'\n')
                ++line;
            j += source[j] == u'\\' ? 2 : 1;
        }
        return std::min(j + 1, n);
    };
    auto add = [&](int at, const QString& text, qsizetype start, qsizetype end) {
        if (joining && !found.empty()) {
            found.back().text += text;
            found.back().end = end;
        } else {
            found.push_back({at, text, source.mid(statement, start - statement), start, end});
        }
        joining = true;
    };
    while (i < n) {
        const QChar c = source[i];
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const bool lineComment = language == Language::C ? source.mid(i, 2) == u"//" : c == u'#';
        if (lineComment) {
            i = source.indexOf(u'\n', i);
            if (i < 0)
                break;
            continue;
        }
        if (language == Language::C && source.mid(i, 2) == u"/*") {
            const qsizetype end = source.indexOf(u"*/", i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += static_cast<int>(source.mid(i, stop - i).count(u'\n'));
            i = stop;
            continue;
        }
        // The closing mark is built from the delimiter: R"x(ab)x" ends at )x" and yields ab.
        // Backslashes mean nothing here, so literal() can't be used.
        if (language == Language::C && source.mid(i, 2) == u"R\"") {
            const qsizetype open = source.indexOf(u'(', i);
            const QString close = u')' + source.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = source.indexOf(close, open);
            const qsizetype stop = end < 0 ? n : end;
            const int at = line;
            line += static_cast<int>(source.mid(i, stop - i).count(u'\n'));
            add(at, source.mid(open + 1, stop - open - 1), i, stop + close.size());
            i = stop + close.size();
            continue;
        }
        if (c == u'"' || (c == u'\'' && language == Language::Python)) {
            const int at = line;
            const qsizetype end = literal(c, i + 1);
            add(at, source.mid(i + 1, end - i - 2), i, end);
            i = end;
            continue;
        }
        joining = false;
        if (c == u';')
            statement = i + 1;
        if (c == u'\'') {
            // A digit separator (72'812'345) or a character literal.
            qsizetype token = i;
            while (token > 0 && (source[token - 1].isLetterOrNumber() || source[token - 1] == u'_'))
                --token;
            // A token that starts with a digit makes this a separator, and the scan goes on after
            // it. Otherwise, as in u'"', the character literal is skipped whole, or its quote
            // would open a string.
            i = token < i && source[token].isDigit() ? i + 1 : literal(c, i + 1);
            continue;
        }
        ++i;
    }
    return found;
}

std::vector<SourceText> formTextsOf(const QString& form)
{
    std::vector<SourceText> found;
    static const QRegularExpression element(QStringLiteral("<string[^>]*>([^<]*)</string>"));
    for (const QRegularExpressionMatch& m : element.globalMatch(form)) {
        QString text = m.captured(1);
        // "&amp;" must come last: "&amp;lt;" stands for the text "&lt;" and would become "<" if
        // the ampersand were resolved first.
        for (const auto& [entity, letter] : {std::pair{"&lt;", "<"},
                                             {"&gt;", ">"},
                                             {"&quot;", "\""},
                                             {"&apos;", "'"},
                                             {"&amp;", "&"}})
            text.replace(QLatin1String(entity), QLatin1String(letter));
        found.push_back({static_cast<int>(form.left(m.capturedStart()).count(u'\n')) + 1, text,
                         QString(), m.capturedStart(), m.capturedEnd()});
    }
    return found;
}

} // namespace sourcetext
