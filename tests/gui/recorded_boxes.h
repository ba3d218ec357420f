#pragma once
// Message boxes that answer without showing anything, and remember what they were asked.

#include "tovo/gui/MessageBoxes.h"

#include <QString>
#include <QStringList>

namespace programtest {

class RecordedBoxes final : public tovo::MessageBoxes
{
public:
    void message(QWidget*, const QString& text) override { messages.append(text); }
    void error(QWidget*, const QString& text) override { errors.append(text); }
    void failure(QWidget*, const QString& text) override { failures.append(text); }
    bool askYesNo(QWidget*, const QString& caption, const QString& text) override
    {
        questions.append(caption + QLatin1Char('|') + text);
        return answerYes;
    }

    QStringList messages;
    QStringList errors;
    QStringList failures; // the whole text of each failure box

    // The first line of each failure box: the fixed message above its cause and advice.
    QStringList failureHeads() const
    {
        QStringList heads;
        for (const QString& text : failures)
            heads.append(text.section(QLatin1Char('\n'), 0, 0));
        return heads;
    }
    QStringList questions; // caption|text
    bool answerYes = false;
};

} // namespace programtest
