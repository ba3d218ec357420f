#pragma once
// The operator of the tests: records everything a run shows to the person (message boxes,
// error reports, the progress list, the bars, the retry announcements) and answers the
// end-date prompt and the settings command from values the test sets. Only the calls that a
// run cannot do without and the retry announcement are overridden; what the interface
// gives a default keeps it.

#include "tovo/core/RunOperator.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace testsupport {

// One position of a bar, with the length of the progress list when it was set.
struct BarEvent
{
    int bar;
    qint64 position;
    qsizetype progressLines;
};

class RecordingRunOperator : public tovo::RunOperator
{
public:
    // Every call, in order: "message:<text>", "error:<text>", "settings", "ask:<today>"
    // (yyyy-MM-dd), "clear", "visible:<0|1>", "line:<text>", "dot", "events",
    // "barVisible:<bar>:<0|1>", "barMax:<bar>:<maximum>", "barPos:<bar>:<position>",
    // "retry:<line>".
    QStringList calls;
    QStringList messages; // the message boxes
    QStringList errors;   // the error reports
    QStringList lines;    // the progress list as it would stand, dots appended to their lines
    QStringList retries;  // the announcements of waits before a new try (not in `lines`)
    std::vector<BarEvent> bars;
    std::map<int, bool> barVisible;
    std::map<int, qint64> barMaximum;
    std::map<int, qint64> barPosition; // the last position of each bar
    bool progressVisible = true;
    int events = 0; // processEvents() calls

    // The answer of the end-date prompt (closed without a date unless set).
    std::optional<QDate> endDateAnswer;
    // What the settings command does (nothing unless set), and what it answers.
    std::function<void()> onOpenSettings;
    bool settingsSaved = true;

    void showMessage(const QString& text) override
    {
        calls << QStringLiteral("message:") + text;
        messages << text;
    }
    void reportError(const QString& text) override
    {
        calls << QStringLiteral("error:") + text;
        errors << text;
    }
    bool openSettings() override
    {
        calls << QStringLiteral("settings");
        if (onOpenSettings)
            onOpenSettings();
        return settingsSaved;
    }
    std::optional<QDate> askEndDate(QDate today) override
    {
        calls << QStringLiteral("ask:%1").arg(today.toString(Qt::ISODate));
        return endDateAnswer;
    }
    void clearProgress() override
    {
        calls << QStringLiteral("clear");
        lines.clear();
    }
    void setProgressVisible(bool visible) override
    {
        calls << QStringLiteral("visible:%1").arg(visible ? 1 : 0);
        progressVisible = visible;
    }
    void addProgressLine(const QString& line) override
    {
        calls << QStringLiteral("line:") + line;
        lines << line;
    }
    void appendToLastProgressLine(const QString& text) override
    {
        calls << QStringLiteral("dot");
        if (lines.isEmpty())
            lines << QString();
        lines.last() += text;
    }
    void setBarVisible(int bar, bool visible) override
    {
        calls << QStringLiteral("barVisible:%1:%2").arg(bar).arg(visible ? 1 : 0);
        barVisible[bar] = visible;
    }
    void setBarMaximum(int bar, qint64 maximum) override
    {
        calls << QStringLiteral("barMax:%1:%2").arg(bar).arg(maximum);
        barMaximum[bar] = maximum;
    }
    void setBarPosition(int bar, qint64 position) override
    {
        calls << QStringLiteral("barPos:%1:%2").arg(bar).arg(position);
        bars.push_back({bar, position, lines.size()});
        barPosition[bar] = position;
    }
    void processEvents() override
    {
        calls << QStringLiteral("events");
        ++events;
    }
    void announceRetry(const QString& line) override
    {
        calls << QStringLiteral("retry:") + line;
        retries << line;
    }

    // The calls that show, hide or size a bar, in order ("barVisible:1:0", "barMax:1:300").
    QStringList barSettings() const
    {
        QStringList out;
        for (const QString& call : calls) {
            if (call.startsWith(QLatin1String("barVisible:")) ||
                call.startsWith(QLatin1String("barMax:")))
                out << call;
        }
        return out;
    }

    // Everything the person could read, one item a line.
    QString everything() const
    {
        return (lines + messages + errors + barSettings() + retries).join(u'\n');
    }
};

} // namespace testsupport
