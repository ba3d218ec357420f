#pragma once
// xBase query expressions, compiled once against a table's fields and then evaluated on
// the raw bytes of each record without allocating.
//
// Supported: string literals ("..", '..', [..]), numbers, .T./.F., field names in any
// case (C, D, N, F, I, L fields), DTOS(), LEFT(), SUBSTR(), UPPER(), TRIM(), RTRIM(),
// LTRIM(), ALLTRIM() (function names also by their first four letters), the operators
// = == <> # != < <= > >= $ + - and .AND. .OR. .NOT. ! with parentheses. Blanks between
// tokens are free.
//
// Semantics are those of the FoxPro family with SET EXACT OFF:
// - `a = b` holds when a begins with b (the right side's length decides; "" matches
//   anything); `<>`, `#` and `!=` are its negation; `==` needs the same length and bytes.
// - `<`, `<=`, `>`, `>=` compare the stored bytes (machine collation) over the length of
//   the right side; a left side that is a shorter prefix of the right side sorts first.
// - DTOS() of an empty date gives eight blanks, so empty dates sort before every date.
// - `a $ b` holds when a non-empty a occurs in b.
// Text is compared as stored (OEM code page); literals are converted to it at compile time.
//
// Evaluation uses buffers owned by the compiled expression, so one Expression must not be
// evaluated by two threads at once.

#include "platform/Status.h"
#include "xbase/Table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

// The first line of the error of an expression that is not a valid logical expression.
// The full text is this, two line breaks ("\n\n", which every message box of the program
// shows as one empty line) and the expression as given.
inline constexpr std::string_view kInvalidQueryExpression = "Invalid Query Expression";

class ExpressionNode;

class Expression
{
public:
    // Compiles `text` for records with `fields`. Fails with the invalid-expression text;
    // `detail` (when given) then receives what the compiler found wrong, for tools.
    static platform::Result<Expression>
    compile(std::string_view text, const std::vector<Field>& fields, std::string* detail = nullptr);

    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    ~Expression();

    // `record` points at the deletion flag of a whole record of the compiled structure.
    bool matches(const uint8_t* record) const;
    const std::string& text() const { return m_text; }

private:
    Expression() = default;
    std::string m_text;
    std::unique_ptr<ExpressionNode> m_root;
};

std::string invalidExpressionMessage(std::string_view text);

} // namespace xbase
