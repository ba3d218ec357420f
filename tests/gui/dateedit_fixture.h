#pragma once
// What the date field's tests share: a fixed today, recorded error reports and beeps, and
// the program-wide formats restored afterwards.

#include "tovo/core/DateValue.h"
#include "tovo/core/ProgramFormats.h"
#include "tovo/gui/DateEdit.h"

#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>

namespace dateedittest {

using tovo::DateEdit;

inline QDate day(int y, int m, int d)
{
    return QDate(y, m, d);
}

// Fixes today's date, records error reports and beeps, and restores the program-wide
// formats afterwards.
class DateEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedFormats = tovo::programFormats();
        DateEdit::setClock([this] { return m_today; });
        DateEdit::setErrorReport([this](QWidget*, const QString& text) { errors << text; });
        DateEdit::setBeep([this] { ++beeps; });
    }
    void TearDown() override
    {
        DateEdit::setClock({});
        DateEdit::setErrorReport({});
        DateEdit::setBeep({});
        tovo::programFormats() = m_savedFormats;
    }

    QDate m_today{2025, 6, 15};
    QStringList errors;
    int beeps = 0;

private:
    tovo::ProgramFormats m_savedFormats;
};

} // namespace dateedittest
