// A call of a function the application declared. The arguments reach the
// application's hook as a record image described by field definitions, the
// form in which the engine describes table rows: per argument a null byte
// and its value. Offsets in the image are 16-bit, so an image of 65,536
// bytes or more is refused with an engine error instead of wrapping. A BLOB
// value (and a text too long to pass inline) is passed as a length and a
// handle of this call, never as an address.
//
// The declaration found for a node is kept with the engine's declaration
// generation, so a declaration list that was freed or reloaded since is never
// read through the kept reference; a function no longer declared is NULL.
// Whatever fails inside the hook makes the function NULL; errors while the
// arguments are evaluated pass to the caller.
#include <string>
#include <vector>

#include "engine/expr/evaluate/evaluator_messages.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/text_result_size.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

constexpr uint64_t kMaxImageSize = 65535;

const TCustomFunctionDeclaration* Declaration(TExpToken& node) {
    const TDataEngine& engine = GetDataEngine();
    const uint64_t generation = engine.CustomFunctionGeneration();
    if (node.CustomFunctionGeneration != generation) {
        node.CustomFunction = engine.FindCustomFunction(node.Text);
        node.CustomFunctionGeneration = generation;
    }
    return node.CustomFunction;
}

std::string ArgumentName(const TExpToken& argument, std::size_t position, const TEvaluation& evaluation) {
    const std::string number = std::to_string(position);
    if (argument.TokenClass != tokenclass::Column) return "Param_" + number;
    std::optional<rtl::ShortString> table;
    if (evaluation.Context != nullptr) table = evaluation.Context->ColumnTableName(argument);
    return std::string(table.value_or(argument.Qualifier)) + "_" + std::string(argument.ColumnName) + "_" +
           number;
}

struct ArgumentImage {
    std::vector<TFieldDefinition> descriptions;
    std::vector<uint8_t> record;
    std::vector<std::span<const uint8_t>> blobs;
};

// A BLOB reference: the length (of a memo its text, which may end before its
// data size) and this call's handle.
void WriteBlobReference(const TExpToken& argument, uint8_t* block, ArgumentImage& image) {
    std::span<const uint8_t> value = argument.ValueBytes();
    const bool memo = argument.GetStorageSubType() == fieldsubtype::Memo;
    const std::size_t length = memo ? TextValue(argument).size() : value.size();
    image.blobs.push_back(value.first(length));
    rtl::StoreLE<uint32_t>(block, static_cast<uint32_t>(length));
    rtl::StoreLE<uint32_t>(block + 4, static_cast<uint32_t>(image.blobs.size()));
}

// Trailing blanks of a text are not part of its value, except in fixed characters.
bool TextHasValue(const TExpToken& argument, uint8_t* block, std::size_t size) {
    auto* text = reinterpret_cast<char*>(block);
    std::size_t length = std::string_view(text, size).find('\0');
    if (length == std::string_view::npos) length = size;
    if (argument.GetStorageSubType() != fieldsubtype::FixedChar) {
        while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
    }
    return length > 0;
}

void AddArgument(const TExpToken& argument, std::size_t position, std::size_t offset, ArgumentImage& image,
                 const TEvaluation& evaluation) {
    TFieldDefinition& description = image.descriptions.emplace_back();
    description.SetFieldNumber(static_cast<int16_t>(position));
    description.SetName(ArgumentName(argument, position, evaluation));
    description.SetFieldType(argument.GetStorageType());
    description.SetSubType(argument.GetStorageSubType());
    description.SetStorageSize(static_cast<uint16_t>(argument.GetStorageSize()));
    description.SetDecimalsCopy(argument.Scale);
    description.SetOffset(static_cast<uint16_t>(offset));

    uint8_t* block = image.record.data() + offset + 1;
    const std::size_t size = argument.GetStorageSize();
    if (argument.GetStorageType() == fieldtype::Blob) {
        WriteBlobReference(argument, block, image);
    } else {
        std::span<const uint8_t> value = argument.ValueBytes();
        std::copy_n(value.begin(), std::min(value.size(), size), block);
    }
    if (argument.IsNull) return;
    const bool hasValue =
        argument.GetStorageType() != fieldtype::String || TextHasValue(argument, block, size);
    image.record[offset] = hasValue ? 1 : 0;
}

ArgumentImage BuildImage(const TExpToken& node, std::size_t count, const TEvaluation& evaluation) {
    uint64_t imageSize = 0;
    for (std::size_t i = 0; i < count; ++i) imageSize += uint64_t{Argument(node, i).GetStorageSize()} + 1;
    if (imageSize > kMaxImageSize)
        GetDataEngine().RaiseError(ZELTRA_SQLEXEC,
                                   TErrorContext{.Detail = evalmsg::ArgumentsTooLarge(node.Text)});
    ArgumentImage image;
    image.record.assign(imageSize, 0);
    image.descriptions.reserve(count);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TExpToken& argument = Argument(node, i);
        AddArgument(argument, i + 1, offset, image, evaluation);
        offset += argument.GetStorageSize() + 1;
    }
    return image;
}

void CallHook(TExpToken& node, const ArgumentImage& image) {
    const TCustomFunctionCall call{.Name = rtl::AnsiUpperCase(node.Text),
                                   .ArgumentCount = static_cast<uint8_t>(image.descriptions.size()),
                                   .Arguments = image.descriptions,
                                   .Record = image.record,
                                   .Blobs = image.blobs,
                                   .ResultType = node.DataType,
                                   .ResultSubType = node.SubType};
    TCustomFunctionResult result = GetDataEngine().DoCustomFunction(call);
    // A value of no bytes has no meaning in any type, so it counts as none,
    // and the node keeps a buffer of its own size.
    if (!result || result->empty() || !FitsTextResult(result->size())) return MakeNull(node);
    node.SetDataSize(static_cast<uint32_t>(result->size()));
    std::span<uint8_t> bytes = WritableBytes(node);
    std::copy_n(result->begin(), std::min(bytes.size(), result->size()), bytes.begin());
}

}  // namespace

void EvaluateCustomFunction(TExpToken& node, const TEvaluation& evaluation) {
    const TCustomFunctionDeclaration* declaration = Declaration(node);
    if (declaration == nullptr || node.ArgumentCount() < declaration->ArgumentCount) return MakeNull(node);
    const std::size_t count = declaration->ArgumentCount;
    for (std::size_t i = 0; i < count; ++i) EvaluatedArgument(node, i, evaluation);
    const ArgumentImage image = BuildImage(node, count, evaluation);
    try {
        CallHook(node, image);
    } catch (...) {
        // The application's failure is its own: the function is NULL and the evaluation goes on.
        MakeNull(node);
    }
}

}  // namespace zeltra
