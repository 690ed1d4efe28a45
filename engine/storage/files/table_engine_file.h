#pragma once
// The engine file under a table's data, index or BLOB file. Its errors name
// the table as its users know it rather than the path on disk.
#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/files/engine_file.h"

namespace zeltra {

class TTableEngineFile : public TEngineFile {
public:
    explicit TTableEngineFile(const IBufferedFileTable& table) : table_(table) {}
    ShortString GetFileName() const override { return table_.TableName(); }

private:
    const IBufferedFileTable& table_;
};

// A private base of the table files: constructed before the buffered file,
// which keeps a reference to the engine file under it.
class TTableEngineFileHolder {
protected:
    explicit TTableEngineFileHolder(const IBufferedFileTable& table) : tableFile_(table) {}
    TTableEngineFile tableFile_;
};

}  // namespace zeltra
