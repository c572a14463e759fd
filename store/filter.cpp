#include "store/filter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>
#include <vector>

#include "store/field_text.h"
#include "store/table.h"

namespace store {

namespace {

// Types as the parser knows them; Unknown while checking syntax without a table.
enum class Type { Text, Number, Logical, Unknown };

const char* typeName(Type type) {
    switch (type) {
        case Type::Text:
            return "texto";
        case Type::Number:
            return "numérico";
        case Type::Logical:
            return "lógico";
        default:
            return "qualquer";
    }
}

enum class Tok {
    End,
    Ident,
    String,
    Number,
    True,
    False,
    And,
    Or,
    Not,
    LParen,
    RParen,
    Comma,
    Eq,
    EqEq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Plus,
    Minus,
    Dollar,
    Arrow
};

// The text stays empty for words written between dots, so .NOT. and "!" share a kind but can still
// be told apart in messages.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper case), string contents or number digits
    std::size_t column = 0;
};

[[noreturn]] void fail(std::size_t column, const std::string& what) {
    throw StoreError("filtro inválido na coluna " + std::to_string(column) + ": " + what);
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// The cast matters: a negative char, such as a byte of a UTF-8 sequence where char is signed, is
// not a valid argument for isalpha.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Symbol {
    const char* text;
    Tok kind;
};

// Longest first, so "<=" wins over "<".
constexpr Symbol kSymbols[] = {
    {"==", Tok::EqEq},  {"<>", Tok::Ne},    {"!=", Tok::Ne},    {"<=", Tok::Le},
    {">=", Tok::Ge},    {"->", Tok::Arrow}, {"=", Tok::Eq},     {"#", Tok::Ne},
    {"<", Tok::Lt},     {">", Tok::Gt},     {"+", Tok::Plus},   {"-", Tok::Minus},
    {"$", Tok::Dollar}, {"(", Tok::LParen}, {")", Tok::RParen}, {",", Tok::Comma},
    {"!", Tok::Not},
};

// Matched as whole upper-case words, so the order of the entries does not matter here, unlike in
// kSymbols.
constexpr Symbol kDotWords[] = {
    {"AND", Tok::And}, {"OR", Tok::Or},  {"NOT", Tok::Not}, {"T", Tok::True},
    {"F", Tok::False}, {"Y", Tok::True}, {"N", Tok::False},
};

// Parsing and evaluating recurse; these bounds keep both far from the end of the stack
// for any text, while real filters stay well below them.
constexpr std::size_t kMaxTokens = 1000;
// Parentheses and the like recurse in the parser and are counted here. A chain such as A .OR. B
// .OR. C is parsed in a loop and not counted, yet it adds a tree level per operator, so the depth
// of evaluation for chains is bounded by kMaxTokens.
constexpr int kMaxNesting = 64;

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        Token token;
        token.column = i + 1;
        if (tokens.size() >= kMaxTokens) {
            fail(token.column,
                 "filtro longo demais (mais de " + std::to_string(kMaxTokens) + " partes)");
        }
        if (i >= text.size()) {
            tokens.push_back(token);
            return tokens;
        }
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = text.find(close, i + 1);
            if (end == std::string_view::npos)
                fail(token.column, "um texto entre aspas não foi fechado");
            token.kind = Tok::String;
            token.text = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (digit(c) || (c == '.' && i + 1 < text.size() && digit(text[i + 1]))) {
            std::size_t end = i;
            while (end < text.size() && digit(text[end])) ++end;
            if (end < text.size() && text[end] == '.') {
                ++end;
                while (end < text.size() && digit(text[end])) ++end;
            }
            token.kind = Tok::Number;
            token.text = text.substr(i, end - i);
            i = end;
        } else if (c == '.') {
            const std::size_t end = text.find('.', i + 1);
            const std::string word =
                end == std::string_view::npos ? "" : upper(text.substr(i + 1, end - i - 1));
            const auto* found = std::find_if(std::begin(kDotWords), std::end(kDotWords),
                                             [&](const Symbol& s) { return word == s.text; });
            if (found == std::end(kDotWords))
                fail(token.column, "operador desconhecido depois de '.'");
            token.kind = found->kind;
            i = end + 1;
        } else if (identStart(c)) {
            std::size_t end = i;
            while (end < text.size() && identPart(text[end])) ++end;
            token.kind = Tok::Ident;
            token.text = upper(text.substr(i, end - i));
            i = end;
        } else {
            const auto* found =
                std::find_if(std::begin(kSymbols), std::end(kSymbols),
                             [&](const Symbol& s) { return text.substr(i).starts_with(s.text); });
            if (found == std::end(kSymbols)) {
                fail(token.column, "caractere inesperado '" + std::string(1, c) + "'");
            }
            token.kind = found->kind;
            token.text = found->text;
            i += std::string_view(found->text).size();
        }
        tokens.push_back(std::move(token));
    }
}

// --- values and nodes ----------------------------------------------------------------

struct Value {
    // There is no tag saying which member counts: the reader goes by the type of the node that
    // made the value, and the other members keep their defaults.
    double number = 0;
    bool logical = false;
    std::string_view view;
    std::string owned;
    bool isOwned = false;

    // The view of owned text is made on request rather than stored, because a view kept in the
    // object would still point at the old buffer after the Value is copied or moved.
    std::string_view text() const { return isOwned ? std::string_view(owned) : view; }
    static Value ofText(std::string_view v) {
        Value value;
        value.view = v;
        return value;
    }
    static Value ofOwned(std::string v) {
        Value value;
        value.owned = std::move(v);
        value.isOwned = true;
        return value;
    }
    static Value ofNumber(double n) {
        Value value;
        value.number = n;
        return value;
    }
    static Value ofLogical(bool b) {
        Value value;
        value.logical = b;
        return value;
    }
};

}  // namespace

// The base of the tree. The type is fixed when a node is built, and the parser uses it to reject
// mismatches. eval works for every node; test and view are shortcuts that spare a Value or a copy
// where a node can offer them.
struct Filter::Node {
    explicit Node(Type t) : type(t) {}
    virtual ~Node() = default;
    virtual Value eval(const FilterRow& row) const = 0;
    // Logical nodes answer directly, without building a Value.
    virtual bool test(const FilterRow& row) const { return eval(row).logical; }
    // Text nodes that can point at their bytes without copying them.
    virtual bool view(const FilterRow&, std::string_view&) const { return false; }
    Type type;
};

namespace {

using NodePtr = std::unique_ptr<Filter::Node>;

struct TextLiteral : Filter::Node {
    explicit TextLiteral(std::string v) : Node(Type::Text), value(std::move(v)) {}
    // The result points into this node, so it stays good while the tree lives.
    Value eval(const FilterRow&) const override { return Value::ofText(value); }
    bool view(const FilterRow&, std::string_view& out) const override {
        out = value;
        return true;
    }
    std::string value;
};

struct NumberLiteral : Filter::Node {
    explicit NumberLiteral(double v) : Node(Type::Number), value(v) {}
    Value eval(const FilterRow&) const override { return Value::ofNumber(value); }
    double value;
};

struct LogicalLiteral : Filter::Node {
    explicit LogicalLiteral(bool v) : Node(Type::Logical), value(v) {}
    Value eval(const FilterRow&) const override { return Value::ofLogical(value); }
    bool value;
};

// A field name while only the syntax is checked.
struct UnboundField : Filter::Node {
    // expectType lets Unknown pass anywhere, so a syntax check does not complain about the type of
    // a field it cannot know.
    UnboundField() : Node(Type::Unknown) {}
    Value eval(const FilterRow&) const override { return {}; }
};

// Character fields are compared as stored, trailing blanks included, straight from the
// record: the common case, kept free of copies.
struct CharField : Filter::Node {
    // Offset and length are copied, so this node keeps no reference to the FieldDef, unlike
    // OtherField.
    explicit CharField(const FieldDef& f) : Node(Type::Text), offset(f.offset), length(f.length) {}
    Value eval(const FilterRow& row) const override {
        std::string_view text;
        view(row, text);
        return Value::ofText(text);
    }
    bool view(const FilterRow& row, std::string_view& out) const override {
        // The record has to cover offset + length bytes, and the view is good only as long as
        // those bytes are.
        out = {reinterpret_cast<const char*>(row.record.data() + offset), length};
        return true;
    }
    std::uint32_t offset, length;
};

// Fields that need decoding before they can be compared. The node keeps references to the layout
// and the field definition, so both must outlive the filter.
struct OtherField : Filter::Node {
    OtherField(const TableLayout& l, const FieldDef& f, Type t) : Node(t), layout(l), field(f) {}
    Value eval(const FilterRow& row) const override {
        switch (type) {
            case Type::Number:
                return Value::ofNumber(numberOf(layout, field, row.record));
            case Type::Logical:
                return Value::ofLogical(logicalOf(field, row.record));
            default:
                break;
        }
        FieldValue value = decodeField(layout, field, row.record);
        if (value.inMemo) {
            // Without a reader the memo counts as empty text. The reader returns a new string,
            // hence the owned value.
            return Value::ofOwned(row.readMemo ? (*row.readMemo)(field, value.memoBlock) : "");
        }
        return Value::ofOwned(std::move(value.stored));
    }
    const TableLayout& layout;
    const FieldDef& field;
};

struct Not : Filter::Node {
    explicit Not(NodePtr a) : Node(Type::Logical), arg(std::move(a)) {}
    // eval relies on the override of test below: the base version of test calls eval, and the two
    // would then call each other without end.
    Value eval(const FilterRow& row) const override { return Value::ofLogical(test(row)); }
    bool test(const FilterRow& row) const override { return !arg->test(row); }
    NodePtr arg;
};

struct Negate : Filter::Node {
    explicit Negate(NodePtr a) : Node(Type::Number), arg(std::move(a)) {}
    Value eval(const FilterRow& row) const override {
        return Value::ofNumber(-arg->eval(row).number);
    }
    NodePtr arg;
};

// Covers .AND., .OR., the comparisons, + and -. For + and - the work is in eval, for the others in
// test, and each hands the remaining operators to its counterpart.
struct Binary : Filter::Node {
    Binary(Type t, Tok o, NodePtr l, NodePtr r)
        : Node(t), op(o), left(std::move(l)), right(std::move(r)) {}
    Value eval(const FilterRow& row) const override;
    bool test(const FilterRow& row) const override;
    Tok op;
    NodePtr left, right;
};

// SET EXACT OFF: the left side, padded with blanks, compared up to the right side's length.
int compareUpToRight(std::string_view left, std::string_view right) {
    // With right "AB", a left of "ABC" gives 0, since the C is never looked at. With left "AB" and
    // right "ABC", a blank meets C and the result is -1. So swapping the sides can change the
    // answer, and an empty right side equals everything. Bytes compare as unsigned, which puts
    // those above 127 after ASCII.
    for (std::size_t i = 0; i < right.size(); ++i) {
        const auto l = static_cast<unsigned char>(i < left.size() ? left[i] : ' ');
        const auto r = static_cast<unsigned char>(right[i]);
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

// The order is negative, zero or positive as the left side is less than, equal to or greater than
// the right. This is the one place where operators get their meaning, shared by the general and
// the direct comparison.
bool holds(Tok op, int order) {
    switch (op) {
        case Tok::Eq:
        case Tok::EqEq:
            return order == 0;
        case Tok::Ne:
            return order != 0;
        case Tok::Lt:
            return order < 0;
        case Tok::Le:
            return order <= 0;
        case Tok::Gt:
            return order > 0;
        case Tok::Ge:
            return order >= 0;
        default:
            return false;
    }
}

int compareText(Tok op, std::string_view left, std::string_view right) {
    // "==" wants the same length and the same bytes. The 1 for a difference says nothing about
    // which side is greater, which is enough because holds only asks "==" whether the order is
    // zero.
    if (op == Tok::EqEq) return left == right ? 0 : 1;
    return compareUpToRight(left, right);
}

bool Binary::test(const FilterRow& row) const {
    switch (op) {
        case Tok::And:
            // The right side is evaluated only when the left has not settled the answer, so
            // putting a cheap test first can save a memo read.
            return left->test(row) && right->test(row);
        case Tok::Or:
            return left->test(row) || right->test(row);
        case Tok::Plus:
        case Tok::Minus:
            // eval computes + and - itself, so this call does not come back here.
            return eval(row).logical;
        default:
            break;
    }
    std::string_view l, r;
    // Looking at the left type is enough, as the parser has already refused operands of different
    // types. If either side cannot give a view, both are evaluated below.
    if (left->type == Type::Text && op != Tok::Dollar && left->view(row, l) &&
        right->view(row, r)) {
        return holds(op, compareText(op, l, r));  // the common case: no copies
    }
    // Both values must stay alive until the comparison is done, because text() may point into
    // them.
    const Value lv = left->eval(row);
    const Value rv = right->eval(row);
    // The left side is searched for in the right, and an empty left side is found in anything.
    // Padding counts: a five-byte field holding "AB" is searched for with its three blanks.
    if (op == Tok::Dollar) return rv.text().find(lv.text()) != std::string_view::npos;
    int order = 0;
    switch (left->type) {
        case Type::Text:
            order = compareText(op, lv.text(), rv.text());
            break;
        case Type::Number:
            order = lv.number < rv.number ? -1 : (lv.number > rv.number ? 1 : 0);
            break;
        default:
            // Logical values have no less or greater; the parser allows them only =, == and the
            // not-equal operators, for which 0 or 1 is enough.
            order = lv.logical == rv.logical ? 0 : 1;
            break;
    }
    return holds(op, order);
}

// A character field compared with a text literal, " STATUS <> 'E'  " and the like: the test
// most queue filters are, made on the record's bytes without any value in between. The
// blanks that pad a short field (SET EXACT OFF) are compared once, when the filter is built.
struct FieldVersusLiteral : Filter::Node {
    // With "=" a field of 10 and the literal 'E' compare 1 byte, so "EXTRA" matches. With a field
    // of 1 and 'E  ', 1 byte is compared and the two blanks left over equal the padding, so
    // beyondField is 0. With a field of 1 and 'EX', the blank sorts before X and beyondField is
    // -1. With "==" and differing lengths no byte is compared, and whenEqual gives the answer.
    FieldVersusLiteral(Tok o, const CharField& field, std::string literal)
        : Node(Type::Logical),
          op(o),
          offset(field.offset),
          length(field.length),
          text(std::move(literal)),
          compared(op != Tok::EqEq         ? std::min<std::size_t>(length, text.size())
                   : length == text.size() ? length
                                           : 0),
          beyondField(compared < text.size()
                          ? compareUpToRight({}, std::string_view(text).substr(compared))
                          : 0) {}
    Value eval(const FilterRow& row) const override { return Value::ofLogical(test(row)); }
    bool test(const FilterRow& row) const override { return holdsFor(row.record.data()); }

    // Not virtual and free of FilterRow, so firstMatch can call it straight in its loop. The
    // record has to cover offset + length bytes, as nothing is checked here.
    bool holdsFor(const std::uint8_t* record) const {
        const std::uint8_t* bytes = record + offset;
        for (std::size_t i = 0; i < compared; ++i) {
            // Unsigned bytes, as in compareUpToRight, so that the direct and the general test
            // order text the same way.
            const auto r = static_cast<std::uint8_t>(text[i]);
            if (bytes[i] != r) return bytes[i] < r ? whenLess : whenGreater;
        }
        // Also reached when compared is 0: "=" with an empty literal then matches each record, and
        // "==" with a literal of another length matches none.
        return whenEqual;
    }

    // The order of these members matters, since they are initialised as declared: compared reads
    // op, length and text, beyondField reads compared, and the three outcomes read what stands
    // before them.
    Tok op;
    std::uint32_t offset, length;
    std::string text;
    std::size_t compared;  // bytes of the field compared with the literal
    int beyondField;       // the order when those bytes are equal
    // The outcome for each order of field and literal, worked out once.
    bool whenLess = holds(op, -1);
    // The length check is needed for "==" with a literal that is empty or all blanks: beyondField
    // is then 0, and holds alone would report a match for a field of another length.
    bool whenEqual = op == Tok::EqEq && length != text.size() ? false : holds(op, beyondField);
    bool whenGreater = holds(op, 1);
};

// The direct test when the comparison is one of a character field with a text literal.
NodePtr directComparison(Tok op, const NodePtr& left, const NodePtr& right) {
    // Only the form field, operator, literal qualifies. With the literal on the left the
    // comparison cannot just be turned round, because "=" stops at the length of its right side.
    const auto* field = dynamic_cast<const CharField*>(left.get());
    const auto* literal = dynamic_cast<const TextLiteral*>(right.get());
    if (!field || !literal || op == Tok::Dollar) return nullptr;
    // The operands are only looked at and the literal is copied, so after a null result the caller
    // can still move both into a Binary.
    return std::make_unique<FieldVersusLiteral>(op, *field, literal->value);
}

Value Binary::eval(const FilterRow& row) const {
    if (op != Tok::Plus && op != Tok::Minus) return Value::ofLogical(test(row));
    const Value l = left->eval(row);
    const Value r = right->eval(row);
    // No look at the type is needed, as the parser refuses "-" for text.
    if (op == Tok::Minus) return Value::ofNumber(l.number - r.number);
    if (type == Type::Number) return Value::ofNumber(l.number + r.number);
    // The operands end with this function, so the joined text must be owned. Padding is kept: a
    // five-byte field holding "AB" plus 'X' gives "AB   X".
    return Value::ofOwned(std::string(l.text()) + std::string(r.text()));
}

enum class Function { Upper, Lower, Trim, LTrim, AllTrim, Empty, Deleted };

struct FunctionInfo {
    const char* name;
    Function function;
    int arguments;
};

// Names are in upper case to match what the tokenizer produces. An entry with 0 arguments gets a
// null arg in its Call node, so eval must handle that function before touching arg.
constexpr FunctionInfo kFunctions[] = {
    {"UPPER", Function::Upper, 1}, {"LOWER", Function::Lower, 1},
    {"TRIM", Function::Trim, 1},   {"RTRIM", Function::Trim, 1},
    {"LTRIM", Function::LTrim, 1}, {"ALLTRIM", Function::AllTrim, 1},
    {"EMPTY", Function::Empty, 1}, {"DELETED", Function::Deleted, 0},
};

// Strips blanks only, not tabs or other white space, and returns a part of the text it was given.
// Text of nothing but blanks becomes empty from either end.
std::string_view trimmed(std::string_view text, bool front, bool back) {
    while (back && !text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (front && !text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// Keeps a pointer to the code page, which therefore has to outlive the filter. The pointer is null
// in a syntax check, whose tree is dropped without being evaluated.
struct Call : Filter::Node {
    Call(Type t, Function f, NodePtr a, const CodePage* cp)
        : Node(t), function(f), arg(std::move(a)), codePage(cp) {}
    Value eval(const FilterRow& row) const override {
        // Has to come first: DELETED() takes no argument, so arg is null here. The mark is the
        // first byte of the record.
        if (function == Function::Deleted) {
            return Value::ofLogical(!row.record.empty() && row.record[0] == kDeletedMark);
        }
        Value value = arg->eval(row);
        switch (function) {
            case Function::Upper:
            case Function::Lower: {
                const auto& map =
                    function == Function::Upper ? codePage->upperMap() : codePage->lowerMap();
                std::string out(value.text());
                // Each byte is replaced by one byte, so the length stays the same. The cast keeps
                // bytes above 127 from becoming negative indexes.
                for (char& c : out) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
                return Value::ofOwned(std::move(out));
            }
            case Function::Trim:
                // Copied because the trimmed view may point into value, which is gone after the
                // return. The flags stand for front and back.
                return Value::ofOwned(std::string(trimmed(value.text(), 0, 1)));
            case Function::LTrim:
                return Value::ofOwned(std::string(trimmed(value.text(), 1, 0)));
            case Function::AllTrim:
                return Value::ofOwned(std::string(trimmed(value.text(), 1, 1)));
            default:
                break;
        }
        // What counts as empty depends on the argument: zero for a number, .F. for a logical, and
        // nothing but blanks for text.
        switch (arg->type) {  // EMPTY()
            case Type::Number:
                return Value::ofLogical(value.number == 0);
            case Type::Logical:
                return Value::ofLogical(!value.logical);
            default:
                return Value::ofLogical(trimmed(value.text(), 0, 1).empty());
        }
    }
    Function function;
    NodePtr arg;
    const CodePage* codePage;
};

// --- parser --------------------------------------------------------------------------

class Parser {
public:
    // Without a layout and a code page the parser checks syntax only. Each level calls the next
    // tighter one: .OR., .AND., .NOT., comparisons, + and -, unary minus, then single values. The
    // tokens are made right here, so a bad character is reported before any parsing starts.
    Parser(std::string_view text, const TableLayout* layout, const CodePage* codePage)
        : tokens_(tokenize(text)), layout_(layout), codePage_(codePage) {}

    NodePtr parseAll() {
        if (peek().kind == Tok::End) return nullptr;
        NodePtr root = parseOr();
        if (peek().kind != Tok::End) fail(peek().column, "inesperado: " + describe(peek()));
        expectType(*root, Type::Logical, tokens_.front().column, "o filtro");
        return root;
    }

private:
    // Counts one level of nesting (parentheses, .NOT., unary minus) while it lives.
    class Nested {
    public:
        Nested(Parser& parser, std::size_t column) : parser_(parser) {
            if (++parser_.nesting_ > kMaxNesting) {
                fail(column,
                     "filtro com mais de " + std::to_string(kMaxNesting) + " níveis de parênteses");
            }
        }
        ~Nested() { --parser_.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& parser_;
    };

    const Token& peek() const { return tokens_[pos_]; }
    // The position never moves past the closing End token, so peek stays in range however often
    // take is called at the end of the text.
    const Token& take() { return tokens_[pos_ == tokens_.size() - 1 ? pos_ : pos_++]; }
    bool accept(Tok kind) {
        if (peek().kind != kind) return false;
        take();
        return true;
    }

    static std::string describe(const Token& token) {
        switch (token.kind) {
            case Tok::End:
                return "o fim do texto";
            case Tok::Ident:
                return "o nome " + token.text;
            case Tok::String:
                return "o texto '" + token.text + "'";
            case Tok::Number:
                return "o número " + token.text;
            case Tok::And:
                return ".AND.";
            case Tok::Or:
                return ".OR.";
            case Tok::True:
                return ".T.";
            case Tok::False:
                return ".F.";
            case Tok::Not:
                return token.text.empty() ? ".NOT." : "'" + token.text + "'";
            default:
                return "'" + token.text + "'";
        }
    }

    void expectType(const Filter::Node& node, Type wanted, std::size_t column,
                    const std::string& what) const {
        if (node.type == Type::Unknown || node.type == wanted) return;
        fail(column, what + " pede um valor " + typeName(wanted) + ", não " + typeName(node.type));
    }

    NodePtr parseOr() { return parseChain(Tok::Or, &Parser::parseAnd); }
    NodePtr parseAnd() { return parseChain(Tok::And, &Parser::parseNot); }

    // Builds the tree from left to right: A .OR. B .OR. C becomes (A .OR. B) .OR. C. Operands must
    // be logical only once an operator is seen. A lone operand passes through with whatever type
    // it has, which is what lets (A + 1) > 3 put a number in parentheses.
    NodePtr parseChain(Tok op, NodePtr (Parser::*next)()) {
        std::size_t column = peek().column;
        NodePtr left = (this->*next)();
        while (peek().kind == op) {
            const std::string opName = describe(take());
            expectType(*left, Type::Logical, column, opName);
            column = peek().column;
            NodePtr right = (this->*next)();
            expectType(*right, Type::Logical, column, opName);
            left = std::make_unique<Binary>(Type::Logical, op, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parseNot() {
        if (peek().kind == Tok::Not) {
            // take must come before the peek on the next line, so that a type error points at the
            // operand and a nesting error at the operator.
            const Nested nested(*this, take().column);
            const std::size_t column = peek().column;
            // Recursing here and not into parsePrimary makes .NOT. cover a whole comparison: .NOT.
            // A = 1 means .NOT. (A = 1).
            NodePtr arg = parseNot();
            expectType(*arg, Type::Logical, column, ".NOT.");
            return std::make_unique<Not>(std::move(arg));
        }
        return parseComparison();
    }

    static bool isComparison(Tok kind) {
        return kind == Tok::Eq || kind == Tok::EqEq || kind == Tok::Ne || kind == Tok::Lt ||
               kind == Tok::Le || kind == Tok::Gt || kind == Tok::Ge || kind == Tok::Dollar;
    }

    NodePtr parseComparison() {
        NodePtr left = parseAdditive();
        if (!isComparison(peek().kind)) return left;
        const Token op = take();
        NodePtr right = parseAdditive();
        const Type l = left->type, r = right->type;
        if (op.kind == Tok::Dollar) {
            expectType(*left, Type::Text, op.column, "'$'");
            expectType(*right, Type::Text, op.column, "'$'");
        } else if (l != Type::Unknown && r != Type::Unknown) {
            if (l != r) {
                fail(op.column, std::string("não se compara um valor ") + typeName(l) + " com um " +
                                    typeName(r));
            }
            if (l == Type::Logical && op.kind != Tok::Eq && op.kind != Tok::EqEq &&
                op.kind != Tok::Ne) {
                fail(op.column, "valores lógicos só podem ser comparados por igualdade");
            }
        }
        if (NodePtr direct = directComparison(op.kind, left, right)) return direct;
        return std::make_unique<Binary>(Type::Logical, op.kind, std::move(left), std::move(right));
    }

    NodePtr parseAdditive() {
        NodePtr left = parseUnary();
        while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
            const Token op = take();
            NodePtr right = parseUnary();
            Type type = left->type == Type::Unknown ? right->type : left->type;
            if (left->type != Type::Unknown && right->type != Type::Unknown &&
                left->type != right->type) {
                fail(op.column, std::string("não se soma um valor ") + typeName(right->type) +
                                    " a um " + typeName(left->type));
            }
            if (type == Type::Logical || (op.kind == Tok::Minus && type == Type::Text)) {
                fail(op.column,
                     "'" + op.text + "' não se aplica a valores do tipo " + typeName(type));
            }
            left = std::make_unique<Binary>(type, op.kind, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parseUnary() {
        if (peek().kind == Tok::Minus) {
            const std::size_t column = take().column;
            const Nested nested(*this, column);
            NodePtr arg = parseUnary();
            expectType(*arg, Type::Number, column, "'-'");
            return std::make_unique<Negate>(std::move(arg));
        }
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        const Token token = take();
        switch (token.kind) {
            case Tok::String:
                return textLiteral(token);
            case Tok::Number:
                return std::make_unique<NumberLiteral>(std::strtod(token.text.c_str(), nullptr));
            case Tok::True:
                return std::make_unique<LogicalLiteral>(true);
            case Tok::False:
                return std::make_unique<LogicalLiteral>(false);
            case Tok::LParen: {
                const Nested nested(*this, token.column);
                NodePtr inner = parseOr();
                if (!accept(Tok::RParen)) {
                    fail(peek().column, "esperado ')', mas veio " + describe(peek()));
                }
                return inner;
            }
            case Tok::Ident:
                if (peek().kind == Tok::LParen) return call(token);
                if (accept(Tok::Arrow)) {  // alias->FIELD: the alias is this table
                    const Token field = take();
                    if (field.kind != Tok::Ident) {
                        fail(field.column,
                             "esperado o nome de um campo, mas veio " + describe(field));
                    }
                    return fieldRef(field);
                }
                return fieldRef(token);
            default:
                fail(token.column, "esperado um valor, mas veio " + describe(token));
        }
    }

    NodePtr textLiteral(const Token& token) {
        if (!codePage_) return std::make_unique<TextLiteral>(token.text);
        auto stored = codePage_->fromUtf8(token.text);
        if (!stored) {
            fail(token.column,
                 "o texto '" + token.text + "' não cabe na página de código " + codePage_->name());
        }
        return std::make_unique<TextLiteral>(std::move(*stored));
    }

    NodePtr fieldRef(const Token& token) {
        if (!layout_) return std::make_unique<UnboundField>();
        const FieldDef* field = layout_->find(token.text);
        if (!field) fail(token.column, "a tabela não tem o campo " + token.text);
        if (field->type == 'C') return std::make_unique<CharField>(*field);
        Type type = Type::Text;
        try {
            switch (valueTypeOf(*layout_, *field)) {
                case ValueType::Number:
                    type = Type::Number;
                    break;
                case ValueType::Logical:
                    type = Type::Logical;
                    break;
                default:
                    break;
            }
        } catch (const StoreError& e) {
            fail(token.column, e.what());
        }
        return std::make_unique<OtherField>(*layout_, *field, type);
    }

    NodePtr call(const Token& name) {
        const auto* info = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                        [&](const FunctionInfo& f) { return name.text == f.name; });
        if (info == std::end(kFunctions)) fail(name.column, "função desconhecida " + name.text);
        const Nested nested(*this, take().column);  // '('
        NodePtr arg;
        if (info->arguments == 1) {
            const std::size_t column = peek().column;
            if (peek().kind == Tok::RParen) fail(column, name.text + "() pede um argumento");
            arg = parseOr();
            if (info->function != Function::Empty) {
                expectType(*arg, Type::Text, column, name.text + "()");
            }
        }
        if (!accept(Tok::RParen)) {
            fail(peek().column, "esperado ')' depois do argumento de " + name.text +
                                    "(), mas veio " + describe(peek()));
        }
        const Type type = (info->function == Function::Empty || info->function == Function::Deleted)
                              ? Type::Logical
                              : Type::Text;
        return std::make_unique<Call>(type, info->function, std::move(arg), codePage_);
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    int nesting_ = 0;
    // Null in a syntax check: fieldRef then makes an UnboundField, and for a null code page
    // textLiteral keeps the text as written.
    const TableLayout* layout_;
    const CodePage* codePage_;
};

}  // namespace

Filter::Filter() = default;
// Defined here and not in the header because deleting root_ needs the full Node type.
Filter::~Filter() = default;
// The node itself stays where it is in memory, so direct_ remains valid along with root_. Clearing
// it in the source matters: that filter has no tree any more and must not go on pointing at this
// one's.
Filter::Filter(Filter&& other) noexcept
    : root_(std::move(other.root_)), direct_(std::exchange(other.direct_, nullptr)) {}

Filter& Filter::operator=(Filter&& other) noexcept {
    root_ = std::move(other.root_);
    // direct_ has to change together with root_, or firstMatch would go on using a node that the
    // line above has deleted.
    direct_ = std::exchange(other.direct_, nullptr);
    return *this;
}

// The tree is thrown away; the only result is whether an exception comes out.
void Filter::checkSyntax(std::string_view text) { Parser(text, nullptr, nullptr).parseAll(); }

// Nodes may keep references to the layout and the code page, so both must outlive the returned
// filter.
Filter Filter::compile(std::string_view text, const TableLayout& layout, const CodePage& codePage) {
    Filter filter;
    filter.root_ = Parser(text, &layout, &codePage).parseAll();
    // Only the root counts. With two such comparisons joined by .AND. the root is a Binary, and
    // firstMatch takes its general loop.
    if (dynamic_cast<const FieldVersusLiteral*>(filter.root_.get()))
        filter.direct_ = filter.root_.get();
    return filter;
}

bool Filter::matches(const FilterRow& row) const { return root_ == nullptr || root_->test(row); }

std::size_t Filter::firstMatch(
    std::span<const std::uint8_t> records, std::uint32_t recordLength, bool skipDeleted,
    const std::function<std::string(const FieldDef&, std::uint32_t)>* readMemo) const {
    // The record length must not be zero. Bytes that do not fill a whole record are ignored: 35
    // bytes at length 10 make 3 records, and 3 is returned when none of them matches.
    const std::size_t count = records.size() / recordLength;
    const std::uint8_t* record = records.data();
    // The queue's own filter: a tight loop over the bytes, nothing called per record.
    if (direct_) {
        // The cast needs no check, because compile sets direct_ only after a dynamic_cast to this
        // very type, and moving a filter carries both pointers along.
        const auto& direct = static_cast<const FieldVersusLiteral&>(*direct_);
        for (std::size_t i = 0; i < count; ++i, record += recordLength) {
            // The deletion mark is the first byte of each record and is tested before the filter,
            // so a skipped record costs no evaluation.
            if (skipDeleted && record[0] == kDeletedMark) continue;
            if (direct.holdsFor(record)) return i;
        }
        return count;
    }
    for (std::size_t i = 0; i < count; ++i, record += recordLength) {
        if (skipDeleted && record[0] == kDeletedMark) continue;
        // Each record is wrapped in a FilterRow that points into the buffer without copying it. A
        // filter without a tree ends up here as well and returns the first record that is not
        // skipped.
        if (matches({{record, recordLength}, readMemo})) return i;
    }
    return count;
}

}  // namespace store
