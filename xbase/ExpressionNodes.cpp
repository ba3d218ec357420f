/*
 * Holds the nodes a compiled expression is made of and the make functions that build them. A node
 * answers through text(), number() or logical(), whichever suits its value type, and asks its
 * children for theirs, so one call on the root pulls the result up from the record bytes. Texts
 * travel as a pointer and a size that point into the record, a literal or a buffer allocated when
 * the node was built. Such a view holds only until the same node is evaluated again or the record
 * changes. Apart from makeField(), the make functions check nothing and rely on the caller for
 * matching operand types.
 */
#include "xbase/ExpressionNodes.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cmath>
#include <compare>

namespace xbase {
namespace {

class StringLiteral final : public ExpressionNode
{
public:
    // The base class is initialised before m_bytes, so size() is read before the text is moved
    // out. The nodes below that read a child's maxSize() and then move the child depend on the
    // same order.
    explicit StringLiteral(std::string bytes)
        : ExpressionNode(ValueType::String, bytes.size()), m_bytes(std::move(bytes))
    {
    }
    Bytes text(const uint8_t*) const override
    {
        return {reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size()};
    }

private:
    std::string m_bytes;
};

class NumberLiteral final : public ExpressionNode
{
public:
    explicit NumberLiteral(double v) : ExpressionNode(ValueType::Number, 0), m_value(v) {}
    double number(const uint8_t*) const override { return m_value; }

private:
    double m_value;
};

class LogicalLiteral final : public ExpressionNode
{
public:
    explicit LogicalLiteral(bool v) : ExpressionNode(ValueType::Logical, 0), m_value(v) {}
    bool logical(const uint8_t*) const override { return m_value; }

private:
    bool m_value;
};

// C and D fields: their stored bytes.
class RawField final : public ExpressionNode
{
public:
    RawField(ValueType type, uint32_t offset, uint8_t length)
        : ExpressionNode(type, length), m_offset(offset), m_length(length)
    {
    }
    // The view covers the whole field with its trailing blanks. In a 10-byte field holding SMITH,
    // = 'SMITH' holds but == 'SMITH' does not until the field goes through TRIM().
    Bytes text(const uint8_t* r) const override { return {r + m_offset, m_length}; }

private:
    uint32_t m_offset;
    uint8_t m_length;
};

// N and F fields: the number written in the field; blanks or garbage read as 0.
class NumericField final : public ExpressionNode
{
public:
    NumericField(uint32_t offset, uint8_t length)
        : ExpressionNode(ValueType::Number, 0), m_offset(offset), m_length(length)
    {
    }
    // Reads by hand because the field has no terminating zero, and a C library parser could run on
    // into the next field. "  -12.5" skips two blanks, notes the sign, builds 1 and then 12, adds
    // 5 * 0.1 and returns -12.5. Reading stops at the first character that does not fit, so 12A3
    // gives 12.
    double number(const uint8_t* r) const override
    {
        const uint8_t* p = r + m_offset;
        const uint8_t* end = p + m_length;
        while (p < end && *p == ' ')
            ++p;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+'))
            negative = *p++ == '-';
        double value = 0;
        while (p < end && *p >= '0' && *p <= '9')
            value = value * 10 + (*p++ - '0');
        // A comma counts as the decimal point too, so 1,234 reads as 1.234.
        if (p < end && (*p == '.' || *p == ',')) {
            ++p;
            double scale = 0.1;
            while (p < end && *p >= '0' && *p <= '9') {
                value += (*p++ - '0') * scale;
                scale /= 10;
            }
        }
        return negative ? -value : value;
    }

private:
    uint32_t m_offset;
    uint8_t m_length;
};

class IntegerField final : public ExpressionNode
{
public:
    explicit IntegerField(uint32_t offset) : ExpressionNode(ValueType::Number, 0), m_offset(offset)
    {
    }
    // Four bytes, lowest first, joined by shifts so that neither the host's byte order nor
    // alignment matters. FE FF FF FF becomes 4294967294 and, as a signed value, -2. A double holds
    // each 32-bit integer exactly.
    double number(const uint8_t* r) const override
    {
        const uint8_t* p = r + m_offset;
        const uint32_t u =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return double(int32_t(u));
    }

private:
    uint32_t m_offset;
};

class LogicalField final : public ExpressionNode
{
public:
    explicit LogicalField(uint32_t offset) : ExpressionNode(ValueType::Logical, 0), m_offset(offset)
    {
    }
    bool logical(const uint8_t* r) const override
    {
        const uint8_t c = r[m_offset];
        // Any other byte, a blank included, counts as false.
        return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }

private:
    uint32_t m_offset;
};

// DTOS(): the stored "yyyymmdd" (eight blanks for an empty date) as text.
class Dtos final : public ExpressionNode
{
public:
    // Only the type changes, which lets a date be compared with text. The size of 8 holds because
    // makeField() accepts no D field of another length.
    explicit Dtos(NodePtr date) : ExpressionNode(ValueType::String, 8), m_date(std::move(date)) {}
    Bytes text(const uint8_t* r) const override { return m_date->text(r); }

private:
    NodePtr m_date;
};

// Turns a count into 0 to limit and drops the fraction: 2.9 gives 2. The negated test also sends a
// NaN to 0, and the limit is tested before the cast because converting a double too large for
// size_t is undefined.
size_t clampCount(double value, size_t limit)
{
    if (!(value > 0))
        return 0;
    return value >= double(limit) ? limit : size_t(value);
}

class Substr final : public ExpressionNode
{
public:
    // The real length is known only at evaluation, so the full size of the source serves as the
    // upper bound.
    Substr(NodePtr text, NodePtr start, NodePtr count)
        : ExpressionNode(ValueType::String, text->maxSize()), m_text(std::move(text)),
          m_start(std::move(start)), m_count(std::move(count))
    {
    }
    Bytes text(const uint8_t* r) const override
    {
        const Bytes t = m_text->text(r);
        // The start counts from 1. SUBSTR('ABCDEF',3,2) gives from = 2, rest = 4, n = 2 and so CD.
        // A start of 10 is clamped to from = 6 and leaves an empty text; a start of 0 or less
        // works like 1. Without m_start, as for LEFT(), the text begins at its first byte.
        size_t from = 0;
        if (m_start) {
            const double s = m_start->number(r);
            from = s <= 1 ? 0 : clampCount(s - 1, t.size);
        }
        // Cannot wrap below zero, since from is at most t.size.
        const size_t rest = t.size - from;
        const size_t n = m_count ? clampCount(m_count->number(r), rest) : rest;
        return {t.data + from, n};
    }

private:
    NodePtr m_text, m_start, m_count;
};

class Upper final : public ExpressionNode
{
public:
    // The table is copied because the parser that lends it is gone after compiling. The buffer
    // gets its final size here, so evaluation allocates nothing.
    Upper(NodePtr text, const std::array<uint8_t, 256>& table)
        : ExpressionNode(ValueType::String, text->maxSize()), m_text(std::move(text)),
          m_table(table), m_buffer(maxSize() + 1, '\0')
    {
    }
    Bytes text(const uint8_t* r) const override
    {
        const Bytes t = m_text->text(r);
        uint8_t* out = reinterpret_cast<uint8_t*>(m_buffer.data());
        // Writes without a bounds check: this needs a child that returns no more than its
        // maxSize(), which sized the buffer.
        for (size_t i = 0; i < t.size; ++i)
            out[i] = m_table[t.data[i]];
        return {out, t.size};
    }

private:
    NodePtr m_text;
    std::array<uint8_t, 256> m_table;
    mutable std::string m_buffer;
};

class Trim final : public ExpressionNode
{
public:
    Trim(NodePtr text, TrimKind kind)
        : ExpressionNode(ValueType::String, text->maxSize()), m_text(std::move(text)), m_kind(kind)
    {
    }
    // Moves the ends of the view and leaves the bytes alone. Only blanks go, not tabs. An
    // all-blank text ends with size 0, and the size tests keep the loops from reading outside it.
    Bytes text(const uint8_t* r) const override
    {
        Bytes t = m_text->text(r);
        if (m_kind != TrimKind::Left)
            while (t.size > 0 && t.data[t.size - 1] == ' ')
                --t.size;
        if (m_kind != TrimKind::Right)
            while (t.size > 0 && t.data[0] == ' ') {
                ++t.data;
                --t.size;
            }
        return t;
    }

private:
    NodePtr m_text;
    TrimKind m_kind;
};

class Concat final : public ExpressionNode
{
public:
    Concat(NodePtr left, NodePtr right)
        : ExpressionNode(ValueType::String, left->maxSize() + right->maxSize()),
          m_left(std::move(left)), m_right(std::move(right)), m_buffer(maxSize() + 1, '\0')
    {
    }
    // Both views stay valid together because each node writes to its own buffer. Blanks at the end
    // of the left text are kept: a 5-byte field holding AB, joined with 'X', gives AB, three
    // blanks and X.
    Bytes text(const uint8_t* r) const override
    {
        const Bytes a = m_left->text(r);
        const Bytes b = m_right->text(r);
        uint8_t* out = reinterpret_cast<uint8_t*>(m_buffer.data());
        // memmove wants valid pointers even for zero bytes, so empty parts are skipped.
        if (a.size)
            std::memmove(out, a.data, a.size);
        if (b.size)
            std::memmove(out + a.size, b.data, b.size);
        return {out, a.size + b.size};
    }

private:
    NodePtr m_left, m_right;
    mutable std::string m_buffer;
};

class Arithmetic final : public ExpressionNode
{
public:
    Arithmetic(char op, NodePtr left, NodePtr right)
        : ExpressionNode(ValueType::Number, 0), m_op(op), m_left(std::move(left)),
          m_right(std::move(right))
    {
    }
    double number(const uint8_t* r) const override
    {
        // A missing left operand reads as 0, which makes the unary minus 0 - b.
        const double a = m_left ? m_left->number(r) : 0;
        const double b = m_right->number(r);
        return m_op == '+' ? a + b : a - b;
    }

private:
    char m_op;
    NodePtr m_left, m_right;
};

// SMITHSON against SMITH compares 5 bytes and gives 0, so = and >= hold and > does not. SM against
// SMITH gives -1, and an empty right side gives 0 for any left side. Swapping the operands can
// therefore change the result. memcmp takes bytes as unsigned, so those from 128 up sort after
// ASCII.
int compareOrder(Bytes l, Bytes r)
{
    const size_t n = std::min(l.size, r.size);
    const int c = n ? std::memcmp(l.data, r.data, n) : 0;
    if (c != 0)
        return c;
    return l.size >= r.size ? 0 : -1; // the right side's length decides
}

// Whether the comparison holds for the left operand's ordering against the right one. An
// unordered pair (a number that is no number) is equal to nothing and differs from
// everything. ExactEqual is Equal here; a text's exact equality is decided before.
bool holds(CompareOp op, std::partial_ordering order)
{
    switch (op) {
    case CompareOp::ExactEqual:
    case CompareOp::Equal:
        return order == 0;
    case CompareOp::NotEqual:
        return order != 0;
    case CompareOp::Less:
        return order < 0;
    case CompareOp::LessEqual:
        return order <= 0;
    case CompareOp::Greater:
        return order > 0;
    case CompareOp::GreaterEqual:
        return order >= 0;
    }
    return false;
}

// Texts and dates (DTOS and D fields give their stored bytes).
class TextCompare final : public ExpressionNode
{
public:
    TextCompare(CompareOp op, NodePtr left, NodePtr right)
        : ExpressionNode(ValueType::Logical, 0), m_op(op), m_left(std::move(left)),
          m_right(std::move(right))
    {
    }
    bool logical(const uint8_t* rec) const override
    {
        const Bytes l = m_left->text(rec);
        const Bytes r = m_right->text(rec);
        // Decided apart from compareOrder(), which calls a longer left side with the same
        // beginning equal.
        if (m_op == CompareOp::ExactEqual)
            return l.size == r.size && (l.size == 0 || std::memcmp(l.data, r.data, l.size) == 0);
        return holds(m_op, compareOrder(l, r) <=> 0);
    }

private:
    CompareOp m_op;
    NodePtr m_left, m_right;
};

class NumberCompare final : public ExpressionNode
{
public:
    NumberCompare(CompareOp op, NodePtr left, NodePtr right)
        : ExpressionNode(ValueType::Logical, 0), m_op(op), m_left(std::move(left)),
          m_right(std::move(right))
    {
    }
    // For numbers = and == mean the same, with no tolerance: 0.1 + 0.2 = 0.3 does not hold in
    // binary doubles.
    bool logical(const uint8_t* rec) const override
    {
        const double l = m_left->number(rec);
        const double r = m_right->number(rec);
        return holds(m_op, l <=> r);
    }

private:
    CompareOp m_op;
    NodePtr m_left, m_right;
};

class Contains final : public ExpressionNode
{
public:
    Contains(NodePtr needle, NodePtr haystack)
        : ExpressionNode(ValueType::Logical, 0), m_needle(std::move(needle)),
          m_haystack(std::move(haystack))
    {
    }
    bool logical(const uint8_t* rec) const override
    {
        const Bytes n = m_needle->text(rec);
        const Bytes h = m_haystack->text(rec);
        // The size test also guards the subtraction below, which would wrap for a needle longer
        // than the haystack.
        if (n.size == 0 || n.size > h.size)
            return false;
        // One past the last possible start: with 5 bytes and a needle of 2, the starts 0 to 3 are
        // tried.
        const uint8_t* end = h.data + (h.size - n.size) + 1;
        for (const uint8_t* p = h.data; p < end; ++p)
            if (*p == n.data[0] && std::memcmp(p, n.data, n.size) == 0)
                return true;
        return false;
    }

private:
    NodePtr m_needle, m_haystack;
};

class Logic final : public ExpressionNode
{
public:
    Logic(bool isAnd, NodePtr left, NodePtr right)
        : ExpressionNode(ValueType::Logical, 0), m_and(isAnd), m_left(std::move(left)),
          m_right(std::move(right))
    {
    }
    bool logical(const uint8_t* r) const override
    {
        // The right side is not evaluated when the left one already settles the result.
        return m_and ? m_left->logical(r) && m_right->logical(r)
                     : m_left->logical(r) || m_right->logical(r);
    }

private:
    bool m_and;
    NodePtr m_left, m_right;
};

class Not final : public ExpressionNode
{
public:
    explicit Not(NodePtr v) : ExpressionNode(ValueType::Logical, 0), m_value(std::move(v)) {}
    bool logical(const uint8_t* r) const override { return !m_value->logical(r); }

private:
    NodePtr m_value;
};

// Capital letter of a Latin, Greek or Cyrillic small letter; other characters unchanged.
char32_t upperOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 32;
    // Here small and capital letters lie 32 apart: 0xE9 becomes 0xC9. 0xF7 is the division sign,
    // and the final sigma 0x3C2 has no capital at that distance, so both stay.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 32;
    // The capital of this letter lies outside the Latin-1 block.
    if (c == 0xFF)
        return 0x178;
    // This Cyrillic row has its capitals 80 lower: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    // Capitals are even here and the small letter follows, so clearing the lowest bit is enough:
    // 0x101 becomes 0x100.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c & ~char32_t(1);
    // In these ranges the capitals are odd instead: 0x13A becomes 0x139, and 0x139 stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 0) ? c - 1 : c;
    return c;
}

} // namespace

// Starts each byte as itself and replaces it only when its character has another capital that the
// code page can express; a negative answer from fromUnicode() leaves the byte unchanged. One byte
// thus always maps to one byte, which lets Upper keep the length of its text.
std::array<uint8_t, 256> upperCaseTable(int codePage)
{
    const platform::CodePage& cp = platform::CodePage::get(codePage);
    std::array<uint8_t, 256> table{};
    // The counter is an int because a uint8_t would wrap to 0 before reaching 256.
    for (int b = 0; b < 256; ++b) {
        table[b] = uint8_t(b);
        const char32_t u = upperOf(cp.toUnicode(uint8_t(b)));
        if (u != cp.toUnicode(uint8_t(b))) {
            const int capital = cp.fromUnicode(u);
            if (capital >= 0)
                table[b] = uint8_t(capital);
        }
    }
    return table;
}

NodePtr makeStringLiteral(std::string b)
{
    return std::make_unique<StringLiteral>(std::move(b));
}
NodePtr makeNumberLiteral(double v)
{
    return std::make_unique<NumberLiteral>(v);
}
NodePtr makeLogicalLiteral(bool v)
{
    return std::make_unique<LogicalLiteral>(v);
}

// Null means that the field cannot be used, and the caller must test for it. The decimals are not
// needed, as the digits in an N or F field carry their own point.
NodePtr makeField(char type, uint32_t offset, uint8_t length, uint8_t /*decimals*/)
{
    switch (type) {
    case 'C':
        return std::make_unique<RawField>(ValueType::String, offset, length);
    case 'D':
        // Dtos promises 8 bytes, so another length is refused.
        if (length != 8)
            return nullptr;
        return std::make_unique<RawField>(ValueType::Date, offset, length);
    case 'N':
    case 'F':
        return std::make_unique<NumericField>(offset, length);
    case 'I':
        // IntegerField reads four bytes whatever the field says, so a shorter field would let it
        // run into the next one.
        if (length != 4)
            return nullptr;
        return std::make_unique<IntegerField>(offset);
    case 'L':
        return std::make_unique<LogicalField>(offset);
    default:
        return nullptr;
    }
}

NodePtr makeDtos(NodePtr d)
{
    return std::make_unique<Dtos>(std::move(d));
}
// LEFT(t, n) is a Substr without a start.
NodePtr makeLeft(NodePtr t, NodePtr n)
{
    return std::make_unique<Substr>(std::move(t), nullptr, std::move(n));
}
// The count may be null, which takes everything from the start position on.
NodePtr makeSubstr(NodePtr t, NodePtr s, NodePtr n)
{
    return std::make_unique<Substr>(std::move(t), std::move(s), std::move(n));
}
NodePtr makeUpper(NodePtr t, const std::array<uint8_t, 256>& u)
{
    return std::make_unique<Upper>(std::move(t), u);
}
NodePtr makeTrim(NodePtr t, TrimKind k)
{
    return std::make_unique<Trim>(std::move(t), k);
}
NodePtr makeConcat(NodePtr l, NodePtr r)
{
    return std::make_unique<Concat>(std::move(l), std::move(r));
}
NodePtr makeArithmetic(char op, NodePtr l, NodePtr r)
{
    return std::make_unique<Arithmetic>(op, std::move(l), std::move(r));
}
NodePtr makeNegate(NodePtr v)
{
    return std::make_unique<Arithmetic>('-', nullptr, std::move(v));
}
// Looks at the left type only, so both sides must already agree. Dates go the text way: stored as
// yyyymmdd, their byte order is their calendar order.
NodePtr makeCompare(CompareOp op, NodePtr l, NodePtr r)
{
    if (l->type() == ValueType::Number)
        return std::make_unique<NumberCompare>(op, std::move(l), std::move(r));
    return std::make_unique<TextCompare>(op, std::move(l), std::move(r));
}
NodePtr makeContains(NodePtr n, NodePtr h)
{
    return std::make_unique<Contains>(std::move(n), std::move(h));
}
NodePtr makeAnd(NodePtr l, NodePtr r)
{
    return std::make_unique<Logic>(true, std::move(l), std::move(r));
}
NodePtr makeOr(NodePtr l, NodePtr r)
{
    return std::make_unique<Logic>(false, std::move(l), std::move(r));
}
NodePtr makeNot(NodePtr v)
{
    return std::make_unique<Not>(std::move(v));
}

} // namespace xbase
