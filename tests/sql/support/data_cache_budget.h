#pragma once
// Each table file's data cache budget while the object lives: a table made
// larger than its cache is walked in windows that pass the cache by.
#include <cstdint>
#include <utility>

#include "engine/foundation/core/data_engine.h"

namespace zeltra::testing {

class TDataCacheBudget {
public:
    explicit TDataCacheBudget(int32_t bytes)
        : kept_(std::exchange(GetDataEngine().MaxTableDataBufferSize, bytes)) {}
    ~TDataCacheBudget() { GetDataEngine().MaxTableDataBufferSize = kept_; }
    TDataCacheBudget(const TDataCacheBudget&) = delete;
    TDataCacheBudget& operator=(const TDataCacheBudget&) = delete;

private:
    const int32_t kept_;
};

}  // namespace zeltra::testing
