/*
 * Compiles the text of a query expression into a tree of nodes and runs that tree on record bytes.
 * compile() checks the length and hands the text to a recursive-descent Parser, which pulls one
 * token at a time from the Lexer and keeps it as its lookahead. Each grammar level calls the next
 * tighter one, from .OR. down to literals, fields and calls, checks the operand types and builds
 * its node through the make functions. Because types are settled here, the nodes do not check them
 * again. A problem is thrown as CompileError and caught in compile(), which turns it into an error
 * result.
 */
#include "xbase/Expression.h"

#include "platform/CodePage.h"
#include "xbase/ExpressionNodes.h"

#include <cctype>
#include <cstdlib>

namespace xbase {
namespace {

constexpr size_t kMaxExpressionLength = 8192; // bounds the depth of the compiled tree
// Compared with the worst-case sizes of both sides when + joins texts, before the node allocates
// its buffer.
constexpr size_t kMaxTextLength = 65535;      // longest text an expression may build
// Limits the parser's recursion and so its stack use. Parentheses, calls, signs and .NOT. count; a
// chain such as A+B+C is parsed in a loop and does not.
constexpr int kMaxNesting = 200;

enum class Tok
{
    End,
    String,
    Number,
    Name,
    Dot,
    Op,
    LParen,
    RParen,
    Comma
};

struct Token
{
    Tok kind = Tok::End;
    std::string text; // name (upper case), operator, dot word (upper case, no dots), string
    double number = 0;
};

struct CompileError
{
    std::string detail;
};

// Only `a` is folded, so `upper` must already be in capitals; the lexer delivers names that way.
bool equalsUpper(std::string_view a, std::string_view upper)
{
    if (a.size() != upper.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != upper[i])
            return false;
    return true;
}

class Lexer
{
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    // At the end of the text this returns an End token, and does so again on each further call, so
    // the parser can look ahead without a check of its own.
    Token next()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        Token t;
        if (m_pos >= m_text.size())
            return t;
        const char c = m_text[m_pos];
        // A literal runs to the first matching close character and has no escapes, so a text
        // holding one kind of quote has to be written in another: "it's" or [it's].
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const size_t end = m_text.find(close, m_pos + 1);
            if (end == std::string_view::npos)
                throw CompileError{"unterminated text literal"};
            t.kind = Tok::String;
            t.text = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            return t;
        }
        // The number test comes before the dot words: .5 is a number, while .T. goes on to the
        // branch below.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && m_pos + 1 < m_text.size() &&
             std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1]))))
            return number();
        if (c == '.') {
            size_t end = m_pos + 1;
            while (end < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[end])))
                ++end;
            // A dot word needs at least one letter and its closing dot: .and. becomes AND, while
            // .. is refused.
            if (end >= m_text.size() || m_text[end] != '.' || end == m_pos + 1)
                throw CompileError{"stray '.'"};
            t.kind = Tok::Dot;
            for (size_t i = m_pos + 1; i < end; ++i)
                t.text += char(std::toupper(static_cast<unsigned char>(m_text[i])));
            m_pos = end + 1;
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t end = m_pos;
            while (end < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[end])) || m_text[end] == '_'))
                ++end;
            t.kind = Tok::Name;
            for (size_t i = m_pos; i < end; ++i)
                t.text += char(std::toupper(static_cast<unsigned char>(m_text[i])));
            m_pos = end;
            return t;
        }
        m_pos++;
        switch (c) {
        case '(':
            t.kind = Tok::LParen;
            return t;
        case ')':
            t.kind = Tok::RParen;
            return t;
        case ',':
            t.kind = Tok::Comma;
            return t;
        case '=':
        case '<':
        case '>':
        case '!': {
            t.kind = Tok::Op;
            t.text = c;
            // One character of lookahead joins ==, <=, >=, != and <>. A lone ! stays an operator
            // of its own, which notExpr() reads as .NOT.
            const char n = m_pos < m_text.size() ? m_text[m_pos] : '\0';
            if (n == '=' || (c == '<' && n == '>')) {
                t.text += n;
                ++m_pos;
            }
            return t;
        }
        case '#':
        case '$':
        case '+':
        case '-':
            t.kind = Tok::Op;
            t.text = c;
            return t;
        default:
            throw CompileError{std::string("unexpected character '") + c + "'"};
        }
    }

private:
    // A dot belongs to the number only when a digit follows and no dot was taken before. So
    // A=1.AND.B=2 gives the number 1 and then the word .AND., and 1.2.3 gives 1.2 and .3, which
    // the parser then refuses.
    Token number()
    {
        size_t end = m_pos;
        bool dot = false;
        while (end < m_text.size()) {
            const char c = m_text[end];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                ++end;
            } else if (c == '.' && !dot && end + 1 < m_text.size() &&
                       std::isdigit(static_cast<unsigned char>(m_text[end + 1]))) {
                dot = true;
                ++end;
            } else {
                break;
            }
        }
        Token t;
        t.kind = Tok::Number;
        t.text = std::string(m_text.substr(m_pos, end - m_pos));
        t.number = std::strtod(t.text.c_str(), nullptr);
        m_pos = end;
        return t;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

class Parser
{
public:
    // Loads the first token, so a parse method starts with its first token already in m_tok and
    // leaves m_tok on the first one it did not use. `fields` is kept by reference but needed only
    // while parsing, as makeField() gets plain values.
    Parser(std::string_view text, const std::vector<Field>& fields)
        : m_lexer(text), m_fields(fields)
    {
        advance();
    }

    NodePtr parse()
    {
        NodePtr root = orExpr();
        // The grammar stops quietly at what it cannot continue: in A=1 B=2 it ends before B, and
        // only this test notices the rest.
        if (m_tok.kind != Tok::End)
            throw CompileError{"unexpected '" + m_tok.text + "' after the expression"};
        if (root->type() != ValueType::Logical)
            throw CompileError{"the expression is not a logical expression"};
        return root;
    }

private:
    void advance() { m_tok = m_lexer.next(); }
    bool isDot(std::string_view word) const { return m_tok.kind == Tok::Dot && m_tok.text == word; }
    bool isOp(std::string_view op) const { return m_tok.kind == Tok::Op && m_tok.text == op; }

    static void need(const NodePtr& n, ValueType type, const char* what)
    {
        if (n->type() != type)
            throw CompileError{std::string("operand type mismatch: ") + what};
    }

    // Loosest binding level: A .OR. B .AND. C groups as A .OR. (B .AND. C). Types are checked only
    // when an operator is found, so a plain number or text passes through unchanged; call() relies
    // on that to parse its arguments with this method.
    NodePtr orExpr()
    {
        NodePtr left = andExpr();
        while (isDot("OR")) {
            advance();
            NodePtr right = andExpr();
            need(left, ValueType::Logical, ".OR.");
            need(right, ValueType::Logical, ".OR.");
            left = makeOr(std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr andExpr()
    {
        NodePtr left = notExpr();
        // Looping instead of recursing makes the chain lean left and adds nothing to the nesting
        // count.
        while (isDot("AND")) {
            advance();
            NodePtr right = notExpr();
            need(left, ValueType::Logical, ".AND.");
            need(right, ValueType::Logical, ".AND.");
            left = makeAnd(std::move(left), std::move(right));
        }
        return left;
    }

    // Binds looser than a comparison, so .NOT. A = 1 negates the whole comparison, and tighter
    // than .AND., so .NOT. A .AND. B negates A alone.
    NodePtr notExpr()
    {
        if (isDot("NOT") || isOp("!")) {
            advance();
            Nesting guard(*this);
            NodePtr value = notExpr();
            need(value, ValueType::Logical, ".NOT.");
            return makeNot(std::move(value));
        }
        return relation();
    }

    NodePtr relation()
    {
        NodePtr left = sum();
        // sum() has already used up any + or -, so a ! is what can still stop here; it is left for
        // the caller to report. There is no loop either: in A = B = C the second = stays unread
        // and ends in an error.
        if (m_tok.kind != Tok::Op || m_tok.text == "+" || m_tok.text == "-" || m_tok.text == "!")
            return left;
        // Copied because advance() overwrites m_tok.
        const std::string op = m_tok.text;
        advance();
        NodePtr right = sum();
        if (op == "$") {
            need(left, ValueType::String, "$");
            need(right, ValueType::String, "$");
            return makeContains(std::move(left), std::move(right));
        }
        CompareOp cmp;
        if (op == "=")
            cmp = CompareOp::Equal;
        else if (op == "==")
            cmp = CompareOp::ExactEqual;
        else if (op == "<>" || op == "#" || op == "!=")
            cmp = CompareOp::NotEqual;
        else if (op == "<")
            cmp = CompareOp::Less;
        else if (op == "<=")
            cmp = CompareOp::LessEqual;
        else if (op == ">")
            cmp = CompareOp::Greater;
        else if (op == ">=")
            cmp = CompareOp::GreaterEqual;
        else
            throw CompileError{"unknown operator '" + op + "'"};
        // makeCompare() relies on both sides having one type. A date against a text is refused, so
        // the date side needs DTOS(), and logical values are not compared at all: instead of PAID
        // = .T. one writes PAID.
        if (left->type() != right->type() || left->type() == ValueType::Logical)
            throw CompileError{"operand type mismatch: " + op};
        return makeCompare(cmp, std::move(left), std::move(right));
    }

    // Groups from the left: 10-3-2 is (10-3)-2 = 5. Texts can be joined with + only, and a number
    // is not converted to text.
    NodePtr sum()
    {
        NodePtr left = unary();
        while (isOp("+") || isOp("-")) {
            const char op = m_tok.text[0];
            advance();
            NodePtr right = unary();
            if (left->type() == ValueType::Number && right->type() == ValueType::Number) {
                left = makeArithmetic(op, std::move(left), std::move(right));
            } else if (op == '+' && left->type() == ValueType::String &&
                       right->type() == ValueType::String) {
                // Uses the largest size each side can reach, not that of a given record. Joining a
                // 254-byte field to itself works up to 258 times (65532 bytes); the 259th would
                // reach 65786 and is refused.
                if (left->maxSize() + right->maxSize() > kMaxTextLength)
                    throw CompileError{"the text grows too long"};
                left = makeConcat(std::move(left), std::move(right));
            } else {
                throw CompileError{std::string("operand type mismatch: ") + op};
            }
        }
        return left;
    }

    // A sign applies to the operand right after it: -A+B is (-A)+B. A plus sign checks the type
    // and adds no node.
    NodePtr unary()
    {
        if (isOp("-") || isOp("+")) {
            const bool negate = m_tok.text == "-";
            advance();
            Nesting guard(*this);
            NodePtr value = unary();
            need(value, ValueType::Number, "sign");
            return negate ? makeNegate(std::move(value)) : std::move(value);
        }
        return primary();
    }

    NodePtr primary()
    {
        switch (m_tok.kind) {
        case Tok::String: {
            bool lossless = true;
            std::string bytes = platform::CodePage::oem().fromUtf8(m_tok.text, &lossless);
            advance();
            return makeStringLiteral(std::move(bytes));
        }
        case Tok::Number: {
            const double v = m_tok.number;
            advance();
            return makeNumberLiteral(v);
        }
        case Tok::Dot: {
            const std::string w = m_tok.text;
            if (w == "T" || w == "Y" || w == "F" || w == "N") {
                advance();
                return makeLogicalLiteral(w == "T" || w == "Y");
            }
            // Operator words end up here when an operand is missing, as in A=1 .OR. .AND. B=2.
            throw CompileError{"unexpected ." + w + "."};
        }
        case Tok::LParen: {
            advance();
            // Counts for as long as the inner expression is being parsed. The parentheses get no
            // node, since the shape of the tree holds the grouping.
            Nesting guard(*this);
            NodePtr inner = orExpr();
            expect(Tok::RParen, "')'");
            return inner;
        }
        case Tok::Name: {
            const std::string name = m_tok.text;
            advance();
            // The parenthesis alone makes a name a function, so a field named LEFT stays usable,
            // as in LEFT = 'x'.
            if (m_tok.kind == Tok::LParen)
                return call(name);
            return field(name);
        }
        default:
            throw CompileError{m_tok.kind == Tok::End ? "the expression ends too early"
                                                      : "unexpected '" + m_tok.text + "'"};
        }
    }

    // The first field of that name wins. makeField() gives null for a type or length it has no
    // node for; that must stop the compile, or evaluation would later go through a null child.
    NodePtr field(const std::string& name)
    {
        for (const Field& f : m_fields) {
            if (equalsUpper(f.name, name)) {
                NodePtr n = makeField(f.type, f.offset, f.length, f.decimals);
                if (!n)
                    throw CompileError{"field " + name + " of type " + f.type +
                                       " cannot be used in an expression"};
                return n;
            }
        }
        throw CompileError{"unknown field " + name};
    }

    // A function name matches in full or by at least its first four letters.
    static bool isFunction(const std::string& name, std::string_view function)
    {
        // SUBS and SUBST both match SUBSTR; SUB is too short and SUBSTRX too long.
        return name.size() >= 4 && name.size() <= function.size() &&
               function.compare(0, name.size(), name) == 0;
    }

    // Parses the arguments before looking at the function name, so an error inside an argument is
    // reported ahead of an unknown name. Empty parentheses give no arguments, which arity()
    // refuses for the functions known here.
    NodePtr call(const std::string& name)
    {
        advance(); // '('
        Nesting guard(*this);
        std::vector<NodePtr> args;
        if (m_tok.kind != Tok::RParen) {
            args.push_back(orExpr());
            while (m_tok.kind == Tok::Comma) {
                advance();
                args.push_back(orExpr());
            }
        }
        expect(Tok::RParen, "')'");
        auto arity = [&](size_t lo, size_t hi) {
            if (args.size() < lo || args.size() > hi)
                throw CompileError{"wrong number of arguments to " + name};
        };
        if (isFunction(name, "DTOS")) {
            arity(1, 1);
            need(args[0], ValueType::Date, "DTOS() needs a date");
            return makeDtos(std::move(args[0]));
        }
        if (isFunction(name, "LEFT")) {
            arity(2, 2);
            need(args[0], ValueType::String, "LEFT()");
            need(args[1], ValueType::Number, "LEFT()");
            return makeLeft(std::move(args[0]), std::move(args[1]));
        }
        if (isFunction(name, "SUBSTR")) {
            arity(2, 3);
            need(args[0], ValueType::String, "SUBSTR()");
            need(args[1], ValueType::Number, "SUBSTR()");
            if (args.size() == 3)
                need(args[2], ValueType::Number, "SUBSTR()");
            // A null count tells the node to take the rest of the text.
            NodePtr count = args.size() == 3 ? std::move(args[2]) : nullptr;
            return makeSubstr(std::move(args[0]), std::move(args[1]), std::move(count));
        }
        if (isFunction(name, "UPPER")) {
            arity(1, 1);
            need(args[0], ValueType::String, "UPPER()");
            return makeUpper(std::move(args[0]), upperTable());
        }
        TrimKind kind;
        if (isFunction(name, "TRIM") || isFunction(name, "RTRIM"))
            kind = TrimKind::Right;
        else if (isFunction(name, "LTRIM"))
            kind = TrimKind::Left;
        else if (isFunction(name, "ALLTRIM"))
            kind = TrimKind::Both;
        else
            throw CompileError{"unknown function " + name + "()"};
        arity(1, 1);
        need(args[0], ValueType::String, "TRIM()");
        return makeTrim(std::move(args[0]), kind);
    }

    // Built at the first UPPER() and reused for later ones in the same expression. Each Upper node
    // takes its own copy, so the table may go away with the parser.
    const std::array<uint8_t, 256>& upperTable()
    {
        if (!m_upperReady) {
            m_upper = upperCaseTable(platform::CodePage::oem().number());
            m_upperReady = true;
        }
        return m_upper;
    }

    void expect(Tok kind, const char* what)
    {
        if (m_tok.kind != kind)
            throw CompileError{std::string("expected ") + what};
        advance();
    }

    // Holds one nesting level while it lives: level 200 passes, level 201 throws. The destructor
    // does not run when the constructor throws, so m_depth then stays one too high, but that throw
    // already ends the parse.
    struct Nesting
    {
        explicit Nesting(Parser& p) : parser(p)
        {
            if (++parser.m_depth > kMaxNesting)
                throw CompileError{"the expression is nested too deeply"};
        }
        ~Nesting() { --parser.m_depth; }
        Parser& parser;
    };

    Lexer m_lexer;
    const std::vector<Field>& m_fields;
    Token m_tok;
    int m_depth = 0;
    std::array<uint8_t, 256> m_upper{};
    bool m_upperReady = false;
};

} // namespace

std::string invalidExpressionMessage(std::string_view text)
{
    std::string message(kInvalidQueryExpression);
    message += "\n\n";
    message += text;
    return message;
}

platform::Result<Expression>
Expression::compile(std::string_view text, const std::vector<Field>& fields, std::string* detail)
{
    try {
        // Must come before the Parser is built, whose constructor already reads a token. The
        // length is in bytes, and exactly 8192 passes.
        if (text.size() > kMaxExpressionLength)
            throw CompileError{"the expression is too long"};
        Parser parser(text, fields);
        Expression e;
        // The tree keeps no view of `text` and no reference to `fields`, so the caller may drop
        // both after the call.
        e.m_root = parser.parse();
        e.m_text = std::string(text);
        return e;
    } catch (const CompileError& error) {
        // Written only on failure; after a success the caller's string is as it was.
        if (detail)
            *detail = error.detail;
        return platform::Status::error(invalidExpressionMessage(text));
    }
}

// Defined here because the header only declares ExpressionNode, and unique_ptr needs the complete
// type to delete it. A moved-from Expression has no tree, so matches() must not be called on it.
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

bool Expression::matches(const uint8_t* record) const
{
    // Nodes count field offsets from the byte after the deletion flag. The flag itself is not
    // looked at, so a deleted record can match too. parse() has made sure that the root is
    // logical.
    return m_root->logical(record + 1);
}

} // namespace xbase
