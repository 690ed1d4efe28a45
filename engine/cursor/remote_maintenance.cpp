// The remote forms of a cursor's table maintenance, text transfer, streams
// and index changes: each is one request that the server runs on its own
// cursor, with the callbacks the caller asked for sent back to this one.
// The client checks what it can before sending (names, definitions, its
// cursor's state), so a refusal it can see costs no request.
//
// Invariants:
// - requests that leave the server's cursor positioned end in the position
//   state, which becomes the client's;
// - what a reply carries is outside input: the header and a stream are
//   taken only when exactly as long as they must be (15002 otherwise);
// - the client's copy of the index descriptors changes only after the
//   server answered without an error.
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/storage/files/data_header.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/wire_versions.h"

namespace zeltra {
namespace {

// The settings create and alter share, from the locale to the full-text parameters.
void WriteTableOptions(TMessageWriter& request, const TTableOptions& options) {
    request.WriteValue<int32_t>(options.LocaleID);
    request.WriteValue<uint16_t>(options.UserMajorVersion);
    request.WriteValue<uint16_t>(options.UserMinorVersion);
    request.WriteBool(options.Encrypted);
    request.WriteText(options.Password.view());
    request.WriteText(options.Description.view());
    request.WriteValue<int32_t>(options.IndexPageSize);
    request.WriteValue<int32_t>(options.BlobBlockSize);
    request.WriteValue<int32_t>(options.LastAutoIncValue);
    // -1: no list, the defaults (or the table's own words on an alter).
    const auto& words = options.TextIndexStopWords;
    request.WriteValue<int32_t>(words ? static_cast<int32_t>(words->size()) : -1);
    if (words)
        for (const std::string& word : *words) request.WriteText(word);
    request.WriteText(CharSetToText(options.TextIndexSpaceChars));
    request.WriteText(CharSetToText(options.TextIndexIncludeChars));
}

void WriteFieldDefinitions(TMessageWriter& request, std::span<const TFieldDefinition> fields) {
    request.WriteValue<uint16_t>(static_cast<uint16_t>(fields.size()));
    for (const TFieldDefinition& field : fields) request.WriteParam(field.bytes);
}

// The fields, the index count, the primary and secondary indexes, and the full-text index.
void WriteDefinitions(TMessageWriter& request, const TTableDesign& design) {
    WriteFieldDefinitions(request, design.Fields);
    request.WriteValue<uint8_t>(design.IndexCount);
    for (int slot = 0; slot <= design.IndexCount; ++slot) request.WriteParam(design.Indexes[slot].bytes);
    request.WriteParam(design.Indexes[kTextIndexSlot].bytes);
}

}  // namespace

void TDataCursor::ExchangeNamed(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                                const std::function<void(TMessageReader&)>& reply) {
    ExchangeRequest(
        code,
        [&](TMessageWriter& request) {
            request.WriteText(tableName_.view());
            if (params) params(request);
        },
        reply);
}

// ---- Definitions ------------------------------------------------------------------------------

void TDataCursor::RemoteCreateTable(const TTableDesign& design, bool openAfter) {
    ExchangeNamed(REQUEST_CREATETABLE, [&](TMessageWriter& request) {
        request.WriteBool(Temporary);
        WriteTableOptions(request, design.Options);
        request.WriteBool(design.Options.Overwrite);
        WriteDefinitions(request, design);
    });
    if (openAfter) OpenCursor();
}

void TDataCursor::RemoteAlterTable(const TTableDesign& design, bool noBackup, bool remoteProgress,
                                   bool remoteDataLost) {
    ExchangeNamed(REQUEST_ALTERTABLE, [&](TMessageWriter& request) {
        WriteTableOptions(request, design.Options);
        request.WriteBool(noBackup);
        request.WriteBool(remoteProgress);
        request.WriteBool(remoteDataLost);
        WriteDefinitions(request, design);
    });
}

void TDataCursor::RequestDataHeader(TDataHeader& header, rtl::ShortString& password, int32_t maxLength) {
    ExchangeNamed(REQUEST_GETDATAHEADER, nullptr, [&](TMessageReader& reply) {
        TDataHeader served;
        reply.ReadExact(served.bytes);
        const rtl::ShortString text = reply.ReadShortString();
        header = served;
        password = rtl::ShortString(text.view().substr(0, static_cast<std::size_t>(std::max(maxLength, 0))));
    });
}

// ---- Whole-table operations ---------------------------------------------------------------

void TDataCursor::RemoteOptimizeTable(const rtl::ShortString& indexName, bool noBackup, bool remoteProgress) {
    ExchangeNamed(REQUEST_OPTIMIZETABLE, [&](TMessageWriter& request) {
        request.WriteText(indexName.view());
        request.WriteBool(noBackup);
        request.WriteBool(remoteProgress);
    });
}

void TDataCursor::RemoteCopyTable(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                                  bool copyIndexes, bool remoteProgress) {
    RequestPosition(REQUEST_COPYTABLE, [&](TMessageWriter& request) {
        request.WriteText(targetDatabase.view());
        request.WriteText(targetTable.view());
        request.WriteBool(copyIndexes);
        request.WriteBool(remoteProgress);
    });
}

bool TDataCursor::RemoteRepairTable(bool verifyOnly, bool fixBlobStamps, bool remoteSteppedProgress,
                                    bool remoteLog, bool forceIndexRebuild) {
    bool sound = false;
    ExchangeNamed(
        REQUEST_REPAIRTABLE,
        [&](TMessageWriter& request) {
            request.WriteBool(verifyOnly);
            request.WriteBool(fixBlobStamps);
            request.WriteBool(remoteSteppedProgress);
            request.WriteBool(remoteLog);
            request.WriteBool(forceIndexRebuild);
        },
        [&](TMessageReader& reply) { sound = reply.ReadBool(); });
    return sound;
}

void TDataCursor::RemoteUpgradeTable(bool remoteSteppedProgress, bool remoteLog) {
    ExchangeNamed(REQUEST_UPGRADETABLE, [&](TMessageWriter& request) {
        request.WriteBool(remoteSteppedProgress);
        request.WriteBool(remoteLog);
    });
}

// ---- Text files and streams --------------------------------------------------------------------

void TDataCursor::RemoteTransferText(uint16_t code, const TTextFileOptions& options) {
    if (options.FieldDefs.size() > kMaxTransferFields) RaiseTableError(ZELTRA_OUTOFRANGE);
    // A column to skip travels as a definition without a name.
    std::vector<TFieldDefinition> columns;
    for (const TFieldDefinition* def : options.FieldDefs)
        columns.push_back(def != nullptr ? *def : TFieldDefinition{});
    RequestPosition(code, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteText(options.FileName.view());
        request.WriteValue<uint8_t>(static_cast<uint8_t>(options.Delimiter));
        WriteFieldDefinitions(request, columns);
        request.WriteText(options.DateFormat.view());
        request.WriteText(options.TimeFormat.view());
        request.WriteValue<uint8_t>(static_cast<uint8_t>(options.DecimalSeparator));
        request.WriteBool(options.WithHeaders);
        request.WriteBool(options.RemoteProgress);
    });
}

std::vector<uint8_t> TDataCursor::RemoteSaveToStream(TStreamMode mode, bool remoteProgress) {
    std::vector<uint8_t> stream;
    ExchangeRequest(
        REQUEST_SAVETOSTREAM,
        [&](TMessageWriter& request) {
            WritePosition(request);
            if (GetServerVersion() >= wire_version::kStreamModes)
                request.WriteValue<uint8_t>(static_cast<uint8_t>(mode));
            request.WriteBool(remoteProgress);
        },
        [&](TMessageReader& reply) {
            const auto size = reply.ReadValue<int32_t>();
            const std::span<const uint8_t> bytes = reply.ReadParam();
            if (size < 0 || static_cast<std::size_t>(size) != bytes.size()) RaiseMalformedReply();
            ReadPositionReply(reply);
            stream.assign(bytes.begin(), bytes.end());
        });
    return stream;
}

void TDataCursor::RemoteLoadFromStream(std::span<const uint8_t> data, TStreamMode mode, bool remoteProgress,
                                       bool remoteRecordError) {
    // An older server has no modes: it appends the records of a plain stream.
    const bool withModes = GetServerVersion() >= wire_version::kStreamModes;
    RequestPosition(REQUEST_LOADFROMSTREAM, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteValue<int32_t>(static_cast<int32_t>(data.size()));
        request.WriteParam(data);
        if (withModes) request.WriteValue<uint8_t>(static_cast<uint8_t>(mode));
        request.WriteBool(remoteProgress);
        if (withModes) request.WriteBool(remoteRecordError);
    });
}

// ---- Indexes -------------------------------------------------------------------------------

void TDataCursor::RequestIndexAdd(const TIndexDescriptor& desc, bool primary,
                                  const std::function<void()>& mirror) {
    ExchangeRequest(
        primary ? REQUEST_ADDPRIMARYINDEX : REQUEST_ADDSECONDARYINDEX,
        [&](TMessageWriter& request) {
            WritePosition(request);
            request.WriteParam(desc.bytes);
            request.WriteBool(static_cast<bool>(ProgressCallback()));
            // An older server never asks about lost data.
            if (GetServerVersion() >= wire_version::kIndexDataLost)
                request.WriteBool(static_cast<bool>(DataLostCallback()));
        },
        [&](TMessageReader& reply) {
            mirror();
            ReadPositionReply(reply);
        });
}

void TDataCursor::RequestIndexDelete(const ShortString* name, const std::function<void()>& mirror) {
    ExchangeRequest(
        name != nullptr ? REQUEST_DELETEINDEX : REQUEST_DELETEALLINDEXES,
        [&](TMessageWriter& request) {
            WritePosition(request);
            if (name != nullptr) request.WriteText(name->view());
        },
        [&](TMessageReader& reply) {
            mirror();
            ReadPositionReply(reply);
        });
}

}  // namespace zeltra
