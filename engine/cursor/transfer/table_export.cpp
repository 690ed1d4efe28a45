// Writing the records a cursor shows into a delimited text file: one line a
// record in the cursor's order, range and filters, string values in double
// quotes, null and BLOB values empty.
//
// Output collects in a buffer of 64 KB that goes to the file whenever the
// next piece would not fit, and at the end. An export that fails leaves the
// file with what had gone out before the failure.
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/transfer/field_text.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/storage/progress_report.h"

namespace zeltra {
namespace {

constexpr std::size_t kOutputBufferSize = 65535;
constexpr std::string_view kLineEnd = "\r\n";

class TTextFileWriter {
public:
    explicit TTextFileWriter(const rtl::ShortString& fileName) {
        file_.Name = fileName;
        file_.CreateFile();
        buffer_.reserve(kOutputBufferSize);
    }

    void Write(std::string_view piece) {
        if (buffer_.size() + piece.size() > kOutputBufferSize) Flush();
        buffer_.append(piece);
    }

    void Flush() {
        if (buffer_.empty()) return;
        file_.WriteBuffer(buffer_.data(), static_cast<int32_t>(buffer_.size()));
        buffer_.clear();
    }

private:
    TEngineFile file_;
    std::string buffer_;
};

// A string value between double quotes, each quote inside doubled.
std::string DoubleQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char ch : text) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

int32_t TDataCursor::ExportTable(const TTextFileOptions& options) {
    CheckOpen();
    if (IsRemote()) {
        RemoteTransferText(REQUEST_EXPORTTABLE, options);
        return 0;
    }
    const auto raise = [&](std::string_view detail, std::string_view fieldName = {}) {
        GetDataEngine().RaiseError(ZELTRA_EXPORTERROR, {.TableName = GetDisplayName(),
                                                        .FieldName = rtl::ShortString(fieldName),
                                                        .Detail = rtl::ShortString(detail)});
    };
    if (options.FieldDefs.empty()) raise("No fields specified for export data");
    std::vector<const TFieldDefinition*> columns;
    for (const TFieldDefinition* def : options.FieldDefs) {
        if (def == nullptr) RaiseTableError(ZELTRA_OUTOFRANGE);
        columns.push_back(&FindFieldDef(def->Name().view()));
    }

    TTextFileWriter writer(options.FileName);
    const std::string delimiter(1, options.Delimiter);
    SetToBegin();
    if (options.WithHeaders) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            writer.Write(columns[column]->Name().view());
            writer.Write(column + 1 < columns.size() ? std::string_view(delimiter) : kLineEnd);
        }
    }
    const int32_t count = GetRecordCount();
    TProgressReport progress(ProgressCallback(), GetProgressPercentStep());
    std::vector<uint8_t> record(RecordSize());
    int32_t written = 0;
    while (GetNextRecord(record.data()) == 0) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const TFieldDefinition& def = *columns[column];
            const bool isNull = record[def.Offset()] == 0;
            if (!isNull && def.FieldType() != fieldtype::Blob) {
                const std::optional<std::string> text =
                    ValueToFileText(def, &record[def.Offset() + 1u], options);
                if (!text) raise("Error exporting data value", def.Name().view());
                writer.Write(def.FieldType() == fieldtype::String ? DoubleQuoted(*text) : *text);
            }
            writer.Write(column + 1 < columns.size() ? std::string_view(delimiter) : kLineEnd);
        }
        ++written;
        if (count > 0) progress.Record(written, count);
    }
    writer.Flush();
    progress.Finish();
    return written;
}

}  // namespace zeltra
