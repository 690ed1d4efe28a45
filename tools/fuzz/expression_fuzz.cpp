// Fuzzes the expression language end to end. The first input byte chooses
// the owner and the options; the rest is an expression text.
//
// A text is parsed, verified over a small record holding a column of every
// type, evaluated, written back as text and parsed again, prepared and
// evaluated as prepared, serialised and read back. With the wire flag the
// parsed tree's fields are scrambled (seeded by the input) before it is
// serialised and read, as a damaged or hostile peer's tree would arrive, and
// the read tree then goes the server's way: verified, prepared, evaluated.
//
// The engine's own exception, the run-time's math and conversion errors and
// a refused parse are expected outcomes; anything else aborts, and so does a
// verified tree that verifies again to another tree, or a written text that
// no longer parses or writes differently the second time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/expression_buffer.h"
#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/parse/statement_parse_host.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"

namespace zeltra::fuzz {

namespace {

namespace ft = fieldtype;
namespace st = fieldsubtype;

// Runs expression texts through parser, verifier, evaluator, preparation and wire form, and aborts
// when a round trip loses something. LLVMFuzzerTestOneInput turns the first byte into a Mode and
// gives the rest to FuzzText or FuzzWire. Each builds a Session, which sets up parser and verifier
// alike and owns the Record that answers for columns and the Statement that hands out query
// handles. Trees refer to those handles, so they must not outlive their Session. Column values
// come from one constant table, and the custom functions are declared once, before the first
// input.
struct Column {
    const char* name;
    uint8_t type;
    uint8_t subType;
    uint8_t scale;
    std::vector<uint8_t> value;  // the stored value, its size the column's data size
};

// Copies at most size - 1 bytes into a zeroed buffer, so the value always ends in a zero byte. "AB
// " with size 6 keeps its five characters and one zero. The size must be at least 1, since 0 - 1
// would wrap to a huge length.
std::vector<uint8_t> Text(std::string_view text, std::size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), size - 1));
    return bytes;
}

// The type argument decides the column's data size, so calls name it: Fixed<uint16_t>(1) gives two
// bytes, 1 and 0, where a deduced int would give four.
template <typename T>
std::vector<uint8_t> Fixed(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    rtl::StoreLE<T>(bytes.data(), value);
    return bytes;
}

std::vector<uint8_t> Bcd(int64_t raw, uint8_t scale) {
    std::vector<uint8_t> bytes(34);
    CurrencyToStoredBcd(scale, bytes.data(), rtl::Currency::FromRaw(raw));
    return bytes;
}

// Built on the first call and never changed afterwards, so pointers from FindColumn stay valid and
// positions stay fixed. Several numbers sit at the ends of their types, such as 2147483647 in QTY
// and INT64_MIN in BIG, so that simple arithmetic on them reaches overflow. NAME holds pattern
// characters and a trailing space for comparisons.
const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = {
        {"NAME", ft::String, 0, 0, Text("Smith*%_ ", 21)},
        {"CODE", ft::String, st::FixedChar, 0, Text("AB   ", 6)},
        {"WIDE", ft::String, st::WideChar, 0, Text("w", 21)},
        {"GUID", ft::String, st::GUID, 0, Text("{00000000-0000-0000-0000-000000000000}", 39)},
        {"NOTES", ft::Blob, st::Memo, 0, Text(std::string(700, 'n'), 701)},
        {"PHOTO", ft::Blob, st::Graphic, 0, {1, 2, 0, 4}},
        {"DATA", ft::Blob, 0, 0, {0xFF, 0, 0x7F}},
        {"ACTIVE", ft::Boolean, 0, 0, Fixed<uint16_t>(1)},
        {"SMALL", ft::SmallInt, 0, 0, Fixed<int16_t>(-32768)},
        {"QTY", ft::Integer, 0, 0, Fixed<int32_t>(2147483647)},
        {"ID", ft::Integer, st::AutoInc, 0, Fixed<int32_t>(-2147483647 - 1)},
        {"PRICE", ft::Float, st::Money, 0, Fixed<double>(12.5)},
        {"RATE", ft::Float, 0, 0, Fixed<double>(1e300)},
        {"AMOUNT", ft::BCD, 0, 2, Bcd(-9223372036854775807LL, 2)},
        {"RAW", ft::Bytes, 0, 0, std::vector<uint8_t>(16, 0xAB)},
        {"HIRED", ft::Date, 0, 0, Fixed<int32_t>(738000)},
        {"START", ft::Time, 0, 0, Fixed<int32_t>(86399999)},
        {"STAMP", ft::Timestamp, 0, 0, Fixed<double>(63800000000000.5)},
        {"UNITS", ft::Word, 0, 0, Fixed<uint16_t>(65535)},
        {"VAR", ft::VarBytes, 0, 0, std::vector<uint8_t>(16, 0x01)},
        {"BIG", ft::LargeInt, 0, 0, Fixed<int64_t>(INT64_MIN)},
    };
    return columns;
}

// Ignores case and returns null for an unknown name. LookupColumn turns that null into a refusal,
// Fetch into a null value.
const Column* FindColumn(std::string_view name) {
    for (const Column& column : Columns())
        if (rtl::AnsiSameText(column.name, name)) return &column;
    return nullptr;
}

// One object answers the verifier's column questions and the evaluator's context calls, so both
// steps see the same columns.
class Record : public TColumnLookup, public TExpressionContext {
public:
    // Set once by the Session. Fetch still copies the column's bytes when this is true, but marks
    // the node null.
    bool AllNull = false;

    bool LookupColumn(TExpToken& column) override {
        if (column.ColumnName.empty()) {  // the result column of an IN sub-query
            column.DataType = ft::Integer;
            column.SetDataSize(4);
            return true;
        }
        const Column* found = FindColumn(std::string_view(column.ColumnName));
        if (found == nullptr) return false;
        // Field numbers start at 1 and follow the table's order: NAME is 0 + 1 = 1 and BIG, the
        // last, is 20 + 1 = 21. The subtraction is valid only because found points into that same
        // vector.
        column.FieldNo = static_cast<int16_t>(found - Columns().data() + 1);
        column.DataType = found->type;
        column.SubType = found->subType;
        column.Scale = found->scale;
        column.SetDataSize(static_cast<uint32_t>(found->value.size()));
        return true;
    }

    // A plain, case-sensitive substring test; an empty search text is found in any column.
    std::optional<bool> TextSearch(const TExpToken&, std::string_view column,
                                   std::string_view search) override {
        return column.find(search) != std::string_view::npos;
    }
    // Answers with the length of the search text, not a count of matches, so the result varies
    // with the input yet repeats exactly: "abc" gives 3.
    std::optional<int32_t> TextOccurs(const TExpToken&, std::string_view, std::string_view search) override {
        return static_cast<int32_t>(search.size());
    }
    // Without a source table there is no value, so both the empty and the filled answer can occur.
    std::optional<int32_t> LastAutoIncValue(const TExpToken& node) override {
        if (node.SourceTable == nullptr) return std::nullopt;
        return 41;
    }
    int64_t SubQueryRecordCount(TExpToken&) override { return 1; }
    std::optional<rtl::ShortString> ColumnTableName(const TExpToken&) override {
        return rtl::ShortString("Employee");
    }

    // Evaluation installs this as a plain function pointer and passes its own object as the
    // context, which is what makes the cast back to Record valid. The static_cast also adjusts the
    // address, as TExpressionContext is the second base.
    static void Fetch(TExpressionContext* context, const uint8_t*, TExpToken& column) {
        const auto* record = static_cast<Record*>(context);
        const Column* found = FindColumn(std::string_view(column.ColumnName));
        if (found == nullptr) {
            // An unverified tree names anything; such a column holds nothing.
            column.IsNull = true;
            return;
        }
        // The node is sized before the copy because a tree from the wire may carry another size: a
        // NOTES node scrambled to 2 bytes is about to receive 701.
        column.SetDataSize(static_cast<uint32_t>(found->value.size()));
        std::memcpy(column.Value(), found->value.data(), found->value.size());
        column.IsNull = record->AllNull;
    }

    // The result points back to this object, which must outlive its use. Record can be null
    // because Fetch ignores the record buffer and reads the column table.
    TEvaluation Evaluation(int32_t locale) {
        return TEvaluation{
            .Record = nullptr, .Context = this, .Locale = locale, .FetchColumn = &Record::Fetch};
    }
};

// Sub-queries are read as tokens up to their closing parenthesis.
class Statement : public TStatementParseHost {
public:
    void AddParameter(TExpToken&) override {}
    TDataQuery* CreateSubQuery(TDataQuery*) override { return NewHandle<TDataQuery>(); }
    // Collects tokens, each followed by a space, and leaves the closing parenthesis as the current
    // token for the caller. For a ( b ) c ) the depth goes 0, 1, 1, 0, 0 and the loop stops at the
    // last parenthesis, returning "a ( b ) c ". The check for the end token stops the loop when a
    // parenthesis is never closed.
    std::string ParseSubQuery(TExpressionParser& parser, TDataQuery&, TDataQuery*) override {
        int depth = 0;
        std::string text;
        while (!parser.TokenIs(tokenkind::End) && !(depth == 0 && parser.TokenIs(')'))) {
            depth += parser.TokenIs('(') ? 1 : parser.TokenIs(')') ? -1 : 0;
            text += parser.GetTokenText() + " ";
            parser.NextToken();
        }
        return text;
    }
    TSourceTable* AddSourceTable(TDataQuery&, std::string_view) override { return NewHandle<TSourceTable>(); }

    // Made on first use and the same from then on, so the parser and the verifier of one Session
    // are given an identical query handle.
    TDataQuery* MainQuery() {
        if (main_ == nullptr) main_ = NewHandle<TDataQuery>();
        return main_;
    }

private:
    // Queries and tables are only compared, never looked into.
    template <typename T>
    T* NewHandle() {
        // A one-byte allocation gives each handle an address of its own. It is held through a
        // unique_ptr, so that address stays put when the vector grows, until the Statement is
        // destroyed.
        handles_.push_back(std::make_unique<char>());
        return reinterpret_cast<T*>(handles_.back().get());
    }
    std::vector<std::unique_ptr<char>> handles_;
    TDataQuery* main_ = nullptr;
};

struct Mode {
    bool filter;
    bool predicate;
    bool allowNull;
    bool noPartialCompare;
    bool caseInsensitive;
    bool allNull;
    bool wire;
    int32_t locale;
};

// One bit for each choice, so all 256 values are valid. For example 65 (64 + 1) is a filter sent
// through the wire with locale 0, and 128 is an SQL expression with locale 1033 and the other
// choices off.
Mode ModeOf(uint8_t flags) {
    return Mode{.filter = (flags & 1) != 0,
                .predicate = (flags & 2) != 0,
                .allowNull = (flags & 4) != 0,
                .noPartialCompare = (flags & 8) != 0,
                .caseInsensitive = (flags & 16) != 0,
                .allNull = (flags & 32) != 0,
                .wire = (flags & 64) != 0,
                .locale = (flags & 128) != 0 ? 1033 : 0};
}

// The lengths are passed along because a string_view need not end in a zero byte; a zero inside
// the text still cuts the printout short. The abort is what makes the fuzzer keep the input.
[[noreturn]] void Fail(const char* what, std::string_view text, std::string_view detail = {}) {
    std::fprintf(stderr, "FAULT: %s\n  text: %.*s\n  detail: %.*s\n", what, static_cast<int>(text.size()),
                 text.data(), static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// With EXPR_FUZZ_TRACE set, each step's outcome is printed, to see how far an input gets.
void Trace(const char* outcome) {
    // The environment is read once per process, on the first call.
    static const bool tracing = std::getenv("EXPR_FUZZ_TRACE") != nullptr;
    if (!tracing) return;
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    // The second number in statm counts resident pages, taken here as 4 KiB each: 25600 pages
    // print as 100 MiB. If the file cannot be read, 0 is printed.
    std::fprintf(stderr, "  %s (resident %ld MiB, %.2f s)\n", outcome, resident * 4 / 1024,
                 static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
}

// The outcomes a bad expression may have; anything else escapes and aborts.
template <typename F>
bool Expected(F&& step) {
    // True means the step ran to its end, false that it raised one of the listed exceptions. Any
    // other exception passes through to the fuzzer and ends the run, so widening this list hides
    // faults.
    try {
        step();
        Trace("done");
        return true;
    } catch (const EZELTRAEngineError& e) {
        Trace(e.what());
    } catch (const rtl::EMathError& e) {
        Trace(e.what());
    } catch (const rtl::EConvertError& e) {
        Trace(e.what());
    }
    return false;
}

class Session {
public:
    explicit Session(const Mode& mode) : mode_(mode) { record_.AllNull = mode.allNull; }

    // The parser may stop after a valid beginning, so complete reports whether the text was used
    // up: "QTY + 1 )" can yield a tree and still be incomplete. When parsing raises, complete is
    // not touched, so callers must start it as false.
    ExpressionHolder Parse(std::string_view text, bool& complete) {
        TExpressionParser parser(nullptr);
        SetContext(parser);
        parser.SetText(text, 1, 1);
        parser.NextToken();
        // A filter allows fewer forms than an SQL expression, so text written from a tree has to
        // be parsed again by a Session of the same mode.
        ExpressionHolder tree =
            parser.ParseExpression(mode_.filter ? parseoption::Predicates
                                                : uint8_t(parseoption::Predicates | parseoption::Parameters |
                                                          parseoption::SubQueries | parseoption::Qualifiers |
                                                          parseoption::Aggregates));
        complete = parser.TokenIs(tokenkind::End);
        return tree;
    }

    // Works on the tree in place: LookupColumn writes field number, type and size into its column
    // nodes.
    void Verify(TExpToken& tree) {
        TExpressionVerifier verifier(nullptr);
        SetContext(verifier);
        verifier.SetColumnLookup(&record_);
        verifier.Verify(tree, mode_.predicate, mode_.allowNull);
    }

    void Evaluate(TExpToken& tree) { EvaluateExpression(tree, record_.Evaluation(mode_.locale)); }

    ExpressionHolder Prepare(TExpToken& tree) {
        return PrepareExpressionTree(tree, record_.Evaluation(mode_.locale),
                                     TPrepareOptions{.NoPartialCompare = mode_.noPartialCompare,
                                                     .CaseInsensitive = mode_.caseInsensitive});
    }

private:
    template <typename Owner>
    void SetContext(Owner& owner) {
        // Parser and verifier share these member names, hence the template. In filter mode
        // Statement and Query are left as the owner's constructor set them.
        if (mode_.filter) {
            owner.ErrorCode = ZELTRA_INVALIDFILTER;
            owner.ContextPhrase = "filter expression";
        } else {
            owner.ErrorCode = ZELTRA_SQLPARSE;
            owner.ContextPhrase = "SQL statement";
            owner.Statement = &statement_;
            owner.Query = statement_.MainQuery();
        }
    }

    Mode mode_;
    Record record_;
    Statement statement_;
};

// Expects a verified tree. Its text comes from the engine itself, so a refusal that would be
// normal for fuzzer input counts as a fault here.
void CheckWrittenText(Session& session, const TExpToken& tree, std::string_view source) {
    const std::string written = ExpressionToText(&tree);
    bool complete = false;
    ExpressionHolder again;
    std::string error;
    try {
        // An engine error is caught only to add its detail to the report; again then stays empty
        // and the next check fails.
        again = session.Parse(written, complete);
    } catch (const EZELTRAEngineError& e) {
        error = e.Detail;
    }
    if (!again || !complete) Fail("written text does not parse", source, written + " | " + error);
    if (!Expected([&] { session.Verify(*again); })) Fail("written text does not verify", source, written);
    // Written forms that read back as another tree are listed on request (CAST
    // writes its type, not its length and scale arguments, so some differ by design).
    static const bool listDifferences = std::getenv("EXPR_FUZZ_SAME") != nullptr;
    static const bool showing = std::getenv("EXPR_FUZZ_SHOW") != nullptr;
    if (showing) std::fprintf(stderr, "WRITTEN: %s\n", written.c_str());
    if (listDifferences && !SameExpression(&tree, again.get()))
        std::fprintf(stderr, "DIFFERENT: %.*s\n  written: %s\n", static_cast<int>(source.size()),
                     source.data(), written.c_str());
    // Comparing the two texts catches a form that parses but changes meaning, for instance by
    // losing a parenthesis, even where the trees are not compared.
    const std::string rewritten = ExpressionToText(again.get());
    if (rewritten != written)
        Fail("written text changes when written again", source, written + " | " + rewritten);
}

// The wire form carries no qualifiers, so a tree is compared with its read copy without them.
void ClearQualifiers(TExpToken* token) {
    if (token == nullptr) return;
    token->Qualifier = rtl::ShortString();
    ClearQualifiers(token->Operand1);
    ClearQualifiers(token->Operand2);
    for (std::size_t i = 0; i < token->ArgumentCount(); ++i) ClearQualifiers(token->GetArgument(i));
}

// Reading is not wrapped in Expected: a tree just written by the engine must be readable, so an
// exception here ends the run.
void SerialiseAndRead(Session& session, const TExpToken& tree, std::string_view source) {
    std::vector<uint8_t> buffer;
    const std::size_t written = WriteExpressionToBuffer(&tree, buffer);
    TExpToken* read = nullptr;
    // The reader sees exactly the bytes written and must use them all; taking fewer would misplace
    // whatever follows a tree in a message.
    const std::size_t taken = ReadExpressionFromBuffer(std::span(buffer).first(written), read);
    ExpressionHolder held(read);
    if (taken != written) Fail("a written tree reads back a different length", source);
    // The qualifiers are cleared on a copy because the caller goes on to prepare the original
    // tree.
    ExpressionHolder unqualified(CopyExpression(&tree));
    ClearQualifiers(unqualified.get());
    if (!SameExpression(unqualified.get(), read)) Fail("a written tree reads back differently", source);
    // The read copy is evaluated without being verified again; its result is ignored, and only an
    // unlisted exception matters.
    Expected([&] { session.Evaluate(*read); });
}

// With EXPR_FUZZ_DIFF set, conditions whose prepared form decides otherwise
// than the verified tree are listed. Preparation may change an outcome by
// design (clamped constants, prefixes, ignored case), so this only lists.
void CompareOutcomes(const TExpToken& verified, const TExpToken& prepared, std::string_view text) {
    static const bool listing = std::getenv("EXPR_FUZZ_DIFF") != nullptr;
    // Truth values can be compared only when both roots are Boolean, as preparation may leave a
    // root of another type.
    if (!listing || verified.DataType != ft::Boolean || prepared.DataType != ft::Boolean) return;
    const auto truth = [](const TExpToken& node) {
        // A Boolean is stored as a 16-bit little-endian number, so 1, 0 reads as true. A missing
        // value counts as false, and IsNull is not looked at.
        return node.Value() != nullptr && rtl::LoadLE<uint16_t>(node.Value()) != 0;
    };
    if (truth(verified) != truth(prepared))
        std::fprintf(stderr, "OUTCOME: %.*s  verified %d prepared %d\n", static_cast<int>(text.size()),
                     text.data(), truth(verified), truth(prepared));
}

// The verified tree is kept as the reference: checks that would change it run on copies, so
// Prepare starts from a tree that has not been evaluated.
void FuzzText(const Mode& mode, std::string_view text) {
    Session session(mode);
    bool complete = false;
    ExpressionHolder tree;
    // Unlike FuzzWire, this path drops a text with anything left over, because the written form is
    // later required to parse completely.
    if (!Expected([&] { tree = session.Parse(text, complete); }) || !complete) return;
    if (!Expected([&] { session.Verify(*tree); })) return;
    {
        // Verification must be repeatable, since a tree may be verified by its sender and again by
        // its receiver.
        ExpressionHolder again(CopyExpression(tree.get()));
        if (!Expected([&] { session.Verify(*again); })) Fail("a verified tree does not verify again", text);
        if (!SameExpression(tree.get(), again.get()))
            Fail("a verified tree verifies again to another tree", text);
    }
    CheckWrittenText(session, *tree, text);
    SerialiseAndRead(session, *tree, text);
    ExpressionHolder copy(CopyExpression(tree.get()));
    Expected([&] { session.Evaluate(*copy); });
    // The second run starts with nodes that already hold results from the first, which shows up
    // state left behind by evaluation. Only this run's outcome is used for the comparison below.
    const bool evaluated = Expected([&] { session.Evaluate(*copy); });
    ExpressionHolder prepared;
    if (!Expected([&] { prepared = session.Prepare(*tree); })) return;
    // The outcomes are compared only if both evaluations finished; after an exception the root's
    // value means nothing.
    if (Expected([&] { session.Evaluate(*prepared); }) && evaluated) CompareOutcomes(*copy, *prepared, text);
    (void)ExpressionToText(prepared.get());
}

// Changes node fields the way a damaged or hostile peer could, before the
// tree is written: every field the wire carries may hold any value.
class Scrambler {
public:
    // Seeding from the text alone makes a run repeatable: the same input gets the same changes
    // with the same standard library.
    explicit Scrambler(std::string_view seed) : random_(std::hash<std::string_view>{}(seed)) {}

    // Each Chance and each Pick takes numbers from one sequence, so adding, removing or moving a
    // line here changes what saved inputs do from that point on.
    void Scramble(TExpToken* token) {
        if (token == nullptr) return;
        if (Chance(8)) token->TokenClass = Pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        if (Chance(8)) token->Opcode = static_cast<uint8_t>(random_() % 112);
        if (Chance(6)) token->DataType = Pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18, 20});
        if (Chance(8)) token->SubType = Pick({0, 21, 22, 26, 29, 31, 32, 50});
        if (Chance(6)) token->SetDataSize(Pick32({0, 1, 2, 3, 4, 8, 33, 34, 39, 513, 1025, 70000}));
        if (Chance(8)) token->Scale = static_cast<uint8_t>(random_() % 256);
        if (Chance(8)) token->IsNull = !token->IsNull;
        if (Chance(10)) token->PartialLength = Pick32({0, 1, 5, 600, 70000});
        if (Chance(10)) token->CaseInsensitive = !token->CaseInsensitive;
        if (Chance(12)) token->FieldNo = static_cast<int16_t>(random_());
        // The first four names are those declared in DeclareCustomFunctions, so a function node
        // can end up naming one whose arguments do not match.
        if (Chance(12)) token->Text = Pick({"TWICE", "NOARGS", "JOIN3", "ODDSIZE", "", "IS NULL", "|"});
        if (Chance(12)) token->ColumnName = Pick({"NAME", "NOTES", "AMOUNT", "STAMP", "*", "", "MISSING"});
        if (Chance(6)) {
            // Taken after the size change above, so the span covers the node's present value and
            // no byte outside it is written.
            std::span<const uint8_t> bytes = token->ValueBytes();
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (Chance(3)) token->Value()[i] = static_cast<uint8_t>(random_());
        }
        // Scramble visits the operand again below and relies on FreeExpression having set the
        // pointer to null.
        if (Chance(12)) FreeExpression(token->Operand1);
        if (Chance(12)) FreeExpression(token->Operand2);
        if (token->ArgumentCount() > 0 && Chance(10)) DropLastArgument(*token);
        Scramble(token->Operand1);
        Scramble(token->Operand2);
        for (std::size_t i = 0; i < token->ArgumentCount(); ++i) Scramble(token->GetArgument(i));
    }

private:
    bool Chance(unsigned oneIn) { return random_() % oneIn == 0; }
    uint8_t Pick(std::initializer_list<uint8_t> values) { return values.begin()[random_() % values.size()]; }
    const char* Pick(std::initializer_list<const char*> values) {
        return values.begin()[random_() % values.size()];
    }
    // Has a name of its own because a braced list of plain integers would fit both the uint8_t and
    // the uint32_t form, making the call ambiguous.
    uint32_t Pick32(std::initializer_list<uint32_t> values) {
        return values.begin()[random_() % values.size()];
    }
    // Needs at least one argument, which the caller checks; with none, the count minus 1 would
    // wrap. Of three arguments a, b and c, the first two are remembered, c is freed, the list is
    // cleared, and a and b go back to positions 0 and 1.
    static void DropLastArgument(TExpToken& token) {
        std::vector<TExpToken*> kept;
        for (std::size_t i = 0; i + 1 < token.ArgumentCount(); ++i) kept.push_back(token.GetArgument(i));
        TExpToken* last = token.GetArgument(token.ArgumentCount() - 1);
        FreeExpression(last);
        token.ClearArguments();
        for (std::size_t i = 0; i < kept.size(); ++i) token.SetArgument(i, kept[i]);
    }

    std::mt19937_64 random_;
};

// A tree as a peer sends it: parsed elsewhere, scrambled, written and read
// here; the server verifies it before it prepares and evaluates it.
void FuzzWire(const Mode& mode, std::string_view text) {
    Session session(mode);
    bool complete = false;
    ExpressionHolder parsed;
    // Leftover text is accepted here: the parser only supplies a tree to damage, and the text is
    // not used for comparison.
    if (!Expected([&] { parsed = session.Parse(text, complete); }) || !parsed) return;
    Scrambler(text).Scramble(parsed.get());
    std::vector<uint8_t> buffer;
    const std::size_t written = WriteExpressionToBuffer(parsed.get(), buffer);
    TExpToken* read = nullptr;
    // The reader may refuse a scrambled tree, so this read is wrapped in Expected, while the
    // writing above is not and must cope with any field values.
    if (!Expected([&] { ReadExpressionFromBuffer(std::span(buffer).first(written), read); })) return;
    ExpressionHolder tree(read);
    if (!tree) return;
    (void)ExpressionToText(tree.get());
    // A tree that fails verification goes no further, so preparation and evaluation below meet
    // only verified trees.
    if (!Expected([&] { session.Verify(*tree); })) return;
    (void)ExpressionToText(tree.get());
    {
        // Evaluation stores results in the nodes, so it gets a copy and Prepare still starts from
        // the tree as verified.
        ExpressionHolder copy(CopyExpression(tree.get()));
        Expected([&] { session.Evaluate(*copy); });
    }
    ExpressionHolder prepared;
    if (Expected([&] { prepared = session.Prepare(*tree); }) && prepared) {
        Expected([&] { session.Evaluate(*prepared); });
        (void)ExpressionToText(prepared.get());
    }
}

// Both hooks are set before LoadCustomFunctions, which needs the list hook to learn what the
// functions are.
void DeclareCustomFunctions() {
    TDataEngine& engine = GetDataEngine();
    engine.SetFunctionListHook([](TCustomFunctionList& list, std::size_t) {
        auto add = [&](const char* name, uint8_t resultType, std::vector<std::pair<uint8_t, uint8_t>> args) {
            auto declaration = std::make_unique<TCustomFunctionDeclaration>();
            declaration->Name = name;
            declaration->ResultType = resultType;
            declaration->ArgumentCount = static_cast<uint8_t>(args.size());
            for (std::size_t i = 0; i < args.size(); ++i) declaration->ArgumentTypes[i] = args[i];
            list.push_back(std::move(declaration));
        };
        add("TWICE", ft::Integer, {{ft::Integer, 0}});
        add("NOARGS", ft::String, {});
        add("JOIN3", ft::String, {{ft::String, 0}, {ft::Blob, st::Memo}, {ft::Float, 0}});
        add("ODDSIZE", ft::BCD, {{ft::String, 0}});
    });
    // Results of every size, so that the node takes what the hook gives.
    engine.SetCustomFunctionHook([](const TCustomFunctionCall& call) -> TCustomFunctionResult {
        // TWICE computes nothing: it falls through to the last line and gets as many 0x41 bytes as
        // the call's record holds. NOARGS and ODDSIZE answer with three bytes whatever that size
        // is.
        std::size_t size = call.Record.size();
        if (call.Name == "NOARGS") return std::vector<uint8_t>{'o', 'k', 0};
        if (call.Name == "ODDSIZE") size = 3;
        // This type is not in the list Expected accepts, so the run survives only if the engine
        // turns a failing function into an error of its own.
        if (call.Name == "JOIN3") throw std::runtime_error("the application failed");
        return std::vector<uint8_t>(size, 0x41);
    });
    engine.LoadCustomFunctions();
}

}  // namespace

}  // namespace zeltra::fuzz

// libFuzzer calls this once before any input, so the declarations are in place for the first parse
// and stay for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zeltra::fuzz::DeclareCustomFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace zeltra::fuzz;
    // The flag byte must exist, and inputs above 1048576 bytes are skipped. An input of one byte
    // is valid and stands for an empty text.
    if (size < 1 || size > (1u << 20)) return 0;
    const Mode mode = ModeOf(data[0]);
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (mode.wire)
        FuzzWire(mode, text);
    else
        FuzzText(mode, text);
    return 0;
}
