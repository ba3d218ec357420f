#pragma once
// The compiled form of a query expression: a tree of typed nodes evaluated on raw record
// bytes. Nodes that build text (UPPER, +) own a buffer sized at compile time to the
// longest text they can produce, so evaluation never allocates.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace xbase {

enum class ValueType
{
    String,
    Number,
    Logical,
    Date
};

struct Bytes
{
    const uint8_t* data;
    size_t size;
};

class ExpressionNode
{
public:
    ExpressionNode(ValueType type, size_t maxSize) : m_type(type), m_maxSize(maxSize) {}
    virtual ~ExpressionNode() = default;
    ValueType type() const { return m_type; }
    // Longest text a String or Date node can give.
    size_t maxSize() const { return m_maxSize; }
    // `record` points at the first field byte (after the deletion flag). Each node answers
    // only the call of its type.
    virtual Bytes text(const uint8_t*) const { return {nullptr, 0}; }
    virtual double number(const uint8_t*) const { return 0; }
    virtual bool logical(const uint8_t*) const { return false; }

private:
    ValueType m_type;
    size_t m_maxSize;
};

using NodePtr = std::unique_ptr<ExpressionNode>;

enum class CompareOp
{
    Equal,
    ExactEqual,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual
};

NodePtr makeStringLiteral(std::string oemBytes);
NodePtr makeNumberLiteral(double value);
NodePtr makeLogicalLiteral(bool value);
// A field of the record; nullptr for a type that expressions cannot use.
NodePtr makeField(char type, uint32_t offset, uint8_t length, uint8_t decimals);
NodePtr makeDtos(NodePtr date);
NodePtr makeLeft(NodePtr text, NodePtr count);
NodePtr makeSubstr(NodePtr text, NodePtr start, NodePtr count); // count may be null
NodePtr makeUpper(NodePtr text, const std::array<uint8_t, 256>& upper);
enum class TrimKind
{
    Right,
    Left,
    Both
};
NodePtr makeTrim(NodePtr text, TrimKind kind);
NodePtr makeConcat(NodePtr left, NodePtr right);
NodePtr makeArithmetic(char op, NodePtr left, NodePtr right); // '+' or '-'
NodePtr makeNegate(NodePtr value);
NodePtr makeCompare(CompareOp op, NodePtr left, NodePtr right);
NodePtr makeContains(NodePtr needle, NodePtr haystack);
NodePtr makeAnd(NodePtr left, NodePtr right);
NodePtr makeOr(NodePtr left, NodePtr right);
NodePtr makeNot(NodePtr value);

// Upper-case table of a single-byte code page: byte -> byte of its capital letter.
std::array<uint8_t, 256> upperCaseTable(int codePage);

} // namespace xbase
