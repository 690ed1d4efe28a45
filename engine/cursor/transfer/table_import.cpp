// Appending the lines of a delimited text file to a table: a record for
// every line that holds a value or a delimiter, its columns given by the
// caller or by the file's first line of field names.
//
// The tokenizer only ever sees whole lines (import_text_reader.h) and counts
// them across the runs, so every complaint names the line of the file and
// the column in it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/transfer/field_text.h"
#include "engine/cursor/transfer/import_text_reader.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/foundation/text/import_parser.h"
#include "engine/foundation/values/conversion_text.h"
#include "engine/storage/progress_report.h"

namespace zeltra {
namespace {

class TTextImport {
public:
    TTextImport(TDataCursor& cursor, const TTextFileOptions& options)
        : cursor_(cursor), options_(options), parser_(&cursor), record_(cursor.RecordSize()) {
        parser_.Delimiter = options.Delimiter;
        parser_.ErrorCode = ZELTRA_IMPORTERROR;
        parser_.TableName = cursor.TableName();
        parser_.Context = "import data";
        headerLine_ = options.WithHeaders;
        for (const TFieldDefinition* def : options.FieldDefs)
            columns_.push_back(def == nullptr ? nullptr : &cursor.FindFieldDef(def->Name().view()));
        if (columns_.size() > kMaxTransferFields) parser_.RaiseError("Invalid number of fields");
    }

    int32_t Run() {
        TEngineFile file;
        file.Name = options_.FileName;
        file.ReadOnly = true;
        file.OpenFile();
        if (columns_.empty() && !headerLine_) parser_.RaiseError("No fields specified");
        TImportTextReader reader(file);
        TProgressReport progress(cursor_.ProgressCallback(), cursor_.GetProgressPercentStep());
        cursor_.InitRecord(record_.data());
        int32_t line = 1;
        for (;;) {
            const TImportTextReader::TLines lines = reader.Next();
            if (lines.LineTooLong) {
                parser_.SetText({}, line);
                parser_.RaiseError("Line " + std::to_string(line) + " is longer than " +
                                   std::to_string(TImportTextReader::kMaxLineLength) + " characters");
            }
            // A 0 byte ends the tokenizer's text before the end of the file.
            const bool endsEarly = lines.Text.find('\0') != std::string_view::npos;
            parser_.SetText(lines.Text, line);
            ReadLines(lines.Last, endsEarly);
            line = parser_.Line();
            if (reader.FileSize() > 0)
                progress.Record(static_cast<int32_t>(reader.BytesRead() * 100 / reader.FileSize()), 100);
            if (lines.Last) break;
        }
        progress.Finish();
        return appended_;
    }

private:
    void ReadLines(bool last, bool endsEarly) {
        for (;;) {
            const uint8_t kind = parser_.NextToken();
            if (kind == kImportEndOfText) {
                if (endsEarly) parser_.RaiseInvalidToken();
                if (last && lineHasContent_) EndLine();
                return;
            }
            if (kind == kImportCarriageReturn) {
                if (parser_.NextToken() != kImportLineFeed)
                    parser_.RaiseError("Expected a line feed after a carriage return");
                EndLine();
            } else if (kind == kImportLineFeed) {
                EndLine();
            } else if (kind == static_cast<uint8_t>(options_.Delimiter)) {
                lineHasContent_ = true;
                columnHasValue_ = false;
                ++column_;
            } else {
                // A second value with no delimiter before it would replace the column's first.
                if (columnHasValue_) parser_.RaiseInvalidToken();
                lineHasContent_ = true;
                columnHasValue_ = true;
                Value();
            }
        }
    }

    void Value() {
        std::string text = parser_.GetTokenValue();
        // Blanks after an unquoted value are no part of it, as those before it.
        if (parser_.IsToken(kImportValue)) text = std::string(TrimBlanks(text));
        if (headerLine_) {
            const TFieldDefinition& def = cursor_.FindFieldDef(text);
            if (column_ >= kMaxTransferFields) parser_.RaiseError("Invalid number of fields");
            if (columns_.size() <= column_) columns_.resize(column_ + 1, nullptr);
            columns_[column_] = &def;
            headerNamed_ = true;
            return;
        }
        if (column_ >= columns_.size()) parser_.RaiseError("Invalid number of fields");
        const TFieldDefinition* def = columns_[column_];
        if (def == nullptr) return;
        const int16_t position = FieldPosition(cursor_, *def);
        if (def->FieldType() == fieldtype::Blob) {
            cursor_.SetFieldValue(position, record_.data(), false, false, nullptr);
            return;
        }
        const std::optional<std::vector<uint8_t>> value = FileTextToValue(*def, text, options_);
        if (!value) parser_.RaiseInvalidToken();
        cursor_.SetFieldValue(position, record_.data(), false, false, value->data());
    }

    void EndLine() {
        if (headerLine_) {
            if (!headerNamed_) parser_.RaiseError("No fields specified");
            headerLine_ = false;
        } else if (lineHasContent_) {
            cursor_.AppendRecord(record_.data(), {.Reposition = false});
            ++appended_;
        }
        cursor_.InitRecord(record_.data());
        column_ = 0;
        lineHasContent_ = false;
        columnHasValue_ = false;
        parser_.NextLine();
    }

    TDataCursor& cursor_;
    const TTextFileOptions& options_;
    TImportParser parser_;
    // The cursor's definitions of the columns; an empty entry is skipped.
    std::vector<const TFieldDefinition*> columns_;
    std::vector<uint8_t> record_;
    bool headerLine_ = false;
    bool headerNamed_ = false;
    std::size_t column_ = 0;
    bool lineHasContent_ = false;
    bool columnHasValue_ = false;
    int32_t appended_ = 0;
};

}  // namespace

int32_t TDataCursor::ImportTable(const TTextFileOptions& options) {
    CheckOpen();
    if (IsRemote()) {
        RemoteTransferText(REQUEST_IMPORTTABLE, options);
        return 0;
    }
    int32_t appended = 0;
    // The records appended before an error stay, and the cursor shows them.
    RunThenFinish([&] { appended = TTextImport(*this, options).Run(); }, [this] { ResyncCursor(); });
    return appended;
}

}  // namespace zeltra
