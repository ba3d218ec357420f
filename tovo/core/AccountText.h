#pragma once
// The plain text of the accounts that the maker's web service hands out: fields separated by
// one character, numbers written in decimal. Nothing of a field is ever put into a message.

#include "platform/Status.h"

#include <QChar>
#include <QString>

namespace tovo {

// Field `position` (from 1) of a text whose fields end at every `separator`; empty when the
// text has fewer fields. Two separators in a row give an empty field.
QString accountField(const QString& text, QChar separator, int position);

// A decimal integer as the account texts write it (blanks around it and a sign allowed).
// A failed Status names `what` and never the value, which belongs to the account.
platform::Result<qint32> accountInteger(const QString& text, const QString& what);

// The TCP ports an account may name.
inline constexpr int kLowestPort = 1;
inline constexpr int kHighestPort = 65535;

// The port that `text` writes, a decimal integer from 1 to 65535 (blanks around it and a sign
// allowed, as in every number of an account). A failed Result names `what` and never the
// value: "<what> ni veljavno celo število." for no integer, "<what> ni veljavna." for one
// outside the range.
platform::Result<int> parsePort(const QString& text, const QString& what);

} // namespace tovo
