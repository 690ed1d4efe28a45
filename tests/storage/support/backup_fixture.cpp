/*
 * Serves a backup from the plain files of a folder, and keeps a database's messages and progress
 * reports for a test to look at. OpenForBackup joins the database's folder and the table name with
 * no separator between them, and the table made from that path opens its files at once. The
 * reporting database opens its folder in a session of its own and frees that session when it is
 * destroyed.
 */
#include "storage/support/backup_fixture.h"

#include "engine/foundation/core/data_engine.h"

namespace zeltra::fixtures {

namespace {

class TFolderTable : public IBackupTable {
public:
    TFolderTable(const std::string& base, int32_t blobFields) : blobFields_(blobFields) {
        const TDataEngine& engine = GetDataEngine();
        // File casts a TTableFileKind to an index into files_, so this order must match the
        // enumerators' values.
        const rtl::ShortString extensions[] = {engine.TableDataExtension, engine.TableIndexExtension,
                                               engine.TableBlobExtension};
        for (int kind = 0; kind < (blobFields > 0 ? 3 : 2); ++kind) {
            files_[kind].Name = base + extensions[kind].str();
            files_[kind].OpenFile();
        }
    }
    int32_t BlobFieldCount() const override { return blobFields_; }
    TEngineFile& File(TTableFileKind kind) override { return files_[static_cast<int>(kind)]; }

private:
    int32_t blobFields_;
    std::array<TEngineFile, 3> files_;
};

}  // namespace

std::unique_ptr<IBackupTable> TFolderTables::OpenForBackup(const rtl::ShortString& name) {
    auto blobs = BlobFields.find(name.str());
    return std::make_unique<TFolderTable>(database_.Directory().str() + name.str(),
                                          blobs == BlobFields.end() ? 0 : blobs->second);
}

TReportingDatabase::TReportingDatabase(const std::string& folder)
    : session_(*GetDataEngine().CreateSession()),
      database_(session_.OpenDataDirectory("Holvane", folder, false, false)) {
    database_.SetMessageCallback({[this](void*, const std::string& text) { Lines.push_back(text); }});
    database_.SetProgressCallback({[this](void*, const rtl::ShortString& label, uint16_t percent) {
        Progress.emplace_back(label.str(), percent);
    }});
}

TReportingDatabase::~TReportingDatabase() {
    // Lines and Progress still exist while this runs, so a report made as the session closes has
    // somewhere to go.
    GetDataEngine().FreeSession(&session_);
}

std::string PatternBytes(std::size_t count, uint32_t seed) {
    std::string bytes(count, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles. Seed 0 gives 60 as its first byte.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace zeltra::fixtures
