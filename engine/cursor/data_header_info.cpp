// The header information of a table, read from the open table or, for a
// closed cursor, from the data file itself, which may be of an older format.
#include <algorithm>
#include <array>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/files/blob_header.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file_header.h"
#include "engine/storage/legacy/old_table_format.h"
#include "engine/storage/legacy/old_table_reader.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/table_password.h"

namespace zeltra {
// Hands out the headers of a table's files, the index and BLOB headers from an open table only.
// For the data header an open cursor copies what its table holds, a closed local one reads the
// start of the data file and converts an older version to the current layout, and a remote one
// passes the question on as a request. The data header comes with a password, which on the local
// paths stays empty unless the table is encrypted.
void TDataCursor::GetDataHeader(TDataHeader& header, rtl::ShortString& password, int32_t maxLength) {
    password = {};
    TDataSession& session = GetSession();
    const TErrorContext names{.DatabaseName = GetDatabaseName(), .TableName = GetDisplayName()};
    if (active_) {
        header = table_->DataFile().Header();
        if (header.Encrypted()) {
            // A password the session does not hold is no failure here: it stays empty and the
            // header still goes out.
            if (const TDataPassword* found = session.FindPasswordByCheckValue(header.CheckValue()))
                password = found->Password();
        }
    } else if (IsRemote()) {
        RequestDataHeader(header, password, maxLength);
        return;
    } else {
        // Other users may have the table open meanwhile.
        TOldTableReader files(database_, tableName_, names, false);
        files.Open(TOldTableReader::kData);
        std::array<uint8_t, TDataHeader::kSize> bytes{};
        const int32_t read = files.ReadSome(TOldTableReader::kData, 0, bytes);
        // The read may bring fewer bytes than asked, and the version byte must be among them
        // before it can choose a format.
        if (read <= static_cast<int32_t>(oldformat::kVersionOffset)) files.Raise(ZELTRA_HEADERCORRUPT);
        // A version that is not known takes the other branch as well, where FormatError judges it.
        if (TDataEngine::IsKnownTableVersion(bytes[oldformat::kVersionOffset]) &&
            bytes[oldformat::kVersionOffset] < kCurrentTableVersion) {
            if (read < static_cast<int32_t>(oldformat::kDataHeaderSize)) files.Raise(ZELTRA_HEADERCORRUPT);
            const oldformat::TDataHeaderValues old =
                oldformat::ReadDataHeader(std::span(bytes).first<oldformat::kDataHeaderSize>());
            header = oldformat::ToCurrentHeader(old);
            if (old.Encrypted) password = RequireSessionPassword(session, old.Password, names).Password();
        } else {
            if (read < static_cast<int32_t>(bytes.size())) files.Raise(ZELTRA_HEADERCORRUPT);
            std::copy(bytes.begin(), bytes.end(), header.bytes.begin());
            if (const uint16_t error = header.FormatError(); error != ZELTRA_NONE) files.Raise(error);
            if (header.Encrypted()) {
                TDataPassword found(session);
                CheckTablePassword(session, found, header.CheckValue(), names);
                password = found.Password();
            }
        }
    }
    // A negative maxLength counts as 0 and gives an empty password; with 4, a password of six
    // characters keeps its first four.
    password = password.view().substr(0, static_cast<std::size_t>(std::max(maxLength, 0)));
}

void TDataCursor::GetIndexHeader(TIndexFileHeader& header) const {
    if (active_) header = table_->IndexFile().CopyHeader();
}

void TDataCursor::GetBlobHeader(TBlobHeader& header) const {
    if (active_ && table_->HasBlobFields()) header = table_->BlobFile().Header();
}

}  // namespace zeltra
