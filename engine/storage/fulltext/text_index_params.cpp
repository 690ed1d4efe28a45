// The parameters of the full-text index and the chain of pages that stores
// them. The chain starts at slot 31's second root and follows the pages'
// next links; their payloads hold one stream:
//   int32 n, then n times int32 L and the L bytes of a stop word,
//   int32 32 and the 32-byte space set, int32 32 and the 32-byte include set.
// An integer stands whole on one page, and so do a value's bytes: what does
// not fit in the rest of a page starts the next page's payload. Integers are
// little-endian. A longer chain left by an earlier write keeps its later
// pages; readers stop after the include set.
//
// Every length and link read from the chain is outside input: a length
// below 0 or beyond a payload, a set of another size, a value that needs a
// page after the chain's end, a link to no page of the file or to a page
// met before, and a page that is no parameter page raise 8965 before
// anything is read out of bounds, so a damaged count or a looping chain
// ends instead of running on.
#include <algorithm>
#include <set>
#include <span>
#include <string_view>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/storage_cursor.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

constexpr int32_t kIntSize = 4;
constexpr int32_t kCharSetSize = static_cast<int32_t>(sizeof(TCharSet));

}  // namespace

class TStorageCursor::TParamPageChain {
public:
    explicit TParamPageChain(TStorageCursor& cursor) : cursor_(cursor), page_(cursor.Index()) {}

    // The first page to read; False when the index stores no parameters.
    bool OpenForRead() {
        if (!cursor_.GetTextParamsPage(page_)) return false;
        Enter(page_);
        return true;
    }

    // The first page to write, made when there is none.
    void OpenForWrite() {
        const int32_t root = cursor_.GetTextParamsRoot();
        if (root == 0) {
            cursor_.NewTextIndexPage(page_);
            MakeParamPage(*page_);
            cursor_.SetTextParamsRoot(page_.PageNo());
        } else {
            FetchForWrite(root, page_);
        }
        Enter(page_);
        page_->SetModified(true);
    }

    int32_t Payload() const { return page_->PayloadSize(); }

    int32_t ReadInt() { return rtl::LoadLE<int32_t>(Read(kIntSize).data()); }
    std::span<const uint8_t> ReadValue() { return Read(ReadInt()); }
    void ReadSet(TCharSet& set) {
        const std::span<const uint8_t> bytes = ReadValue();
        if (static_cast<int32_t>(bytes.size()) != kCharSetSize) cursor_.RaiseIndexCorrupt();
        std::copy(bytes.begin(), bytes.end(), set.begin());
    }

    void WriteInt(int32_t value) {
        uint8_t bytes[kIntSize];
        rtl::StoreLE<int32_t>(bytes, value);
        Write(bytes);
    }
    void WriteValue(std::span<const uint8_t> bytes) {
        WriteInt(static_cast<int32_t>(bytes.size()));
        Write(bytes);
    }

private:
    std::span<const uint8_t> Read(int32_t length) {
        if (length < 0 || length > Payload()) cursor_.RaiseIndexCorrupt();
        if (length > Payload() - at_) NextPageToRead();
        const std::span<const uint8_t> bytes(page_->Data() + at_, static_cast<std::size_t>(length));
        at_ += length;
        return bytes;
    }

    void Write(std::span<const uint8_t> bytes) {
        const auto length = static_cast<int32_t>(bytes.size());
        if (length > Payload() - at_) NextPageToWrite();
        std::copy(bytes.begin(), bytes.end(), page_->Data() + at_);
        at_ += length;
    }

    // The page the current one links to; a link out of the file, back into
    // the chain or to nowhere when more is needed is damage.
    int32_t NextLink() const {
        const int32_t next = page_->GetNextPage();
        if (next != 0 && (!cursor_.Index().IsValidPage(next) || met_.contains(next)))
            cursor_.RaiseIndexCorrupt();
        return next;
    }

    void NextPageToRead() {
        const int32_t next = NextLink();
        if (next == 0) cursor_.RaiseIndexCorrupt();
        TPagePin page(cursor_.Index());
        cursor_.Restarting([&](bool& retry) {
            retry = !cursor_.GetTextIndexPage(next, page);
            return !retry;
        });
        Enter(page);
    }

    void NextPageToWrite() {
        const int32_t next = NextLink();
        TPagePin page(cursor_.Index());
        if (next == 0) {
            cursor_.NewTextIndexPage(page);
            MakeParamPage(*page);
            page_->SetNextPage(page.PageNo());
        } else {
            FetchForWrite(next, page);
        }
        Enter(page);
        page_->SetModified(true);
    }

    // An existing page is written only when it is a parameter page: a
    // damaged link must not overwrite a page of another index.
    void FetchForWrite(int32_t pageNo, TPagePin& page) {
        if (!cursor_.Index().IsValidPage(pageNo)) cursor_.RaiseIndexCorrupt();
        cursor_.GetPageForWrite(kTextIndexSlot, pageNo, page);
    }

    static void MakeParamPage(TPage& page) {
        page.SetPageType(pagetype::TextParams);
        page.ResetEntries();
        std::fill_n(page.Data(), page.Size(), uint8_t{0});
    }

    void Enter(TPagePin& page) {
        if (page->GetPageType() != pagetype::TextParams || page->Size() < page->PayloadSize() ||
            !met_.insert(page.PageNo()).second)
            cursor_.RaiseIndexCorrupt();
        if (&page != &page_) page_ = std::move(page);
        at_ = 0;
    }

    TStorageCursor& cursor_;
    TPagePin page_;
    int32_t at_ = 0;
    std::set<int32_t> met_;
};

void TStorageCursor::LoadTextIndexParams() {
    if (textParams_.Loaded) return;
    if (served_)
        RequestTextIndexParams(textParams_);
    else
        ReadTextIndexParamPages();
    textParams_.Loaded = true;
}

void TStorageCursor::ReadTextIndexParamPages() {
    TReadUnlockGuard unlock(*this);
    TTextIndexParams& params = textParams_;
    params.StopWords.SetLocaleID(GetLocaleID());
    params.StopWords.Clear();
    params.SpaceChars = {};
    params.IncludeChars = {};
    TParamPageChain chain(*this);
    if (!chain.OpenForRead()) {
        GetDataEngine().GetTextIndexDefaults(params.StopWords, params.SpaceChars, params.IncludeChars);
    } else {
        const int32_t count = chain.ReadInt();
        if (count < 0) RaiseIndexCorrupt();
        for (int32_t n = 0; n < count; ++n) {
            const std::span<const uint8_t> word = chain.ReadValue();
            params.StopWords.Add({reinterpret_cast<const char*>(word.data()), word.size()});
        }
        chain.ReadSet(params.SpaceChars);
        chain.ReadSet(params.IncludeChars);
    }
    params.Changed = false;
}

const TLocaleStringList& TStorageCursor::GetTextIndexStopWords() {
    LoadTextIndexParams();
    return textParams_.StopWords;
}

TCharSet TStorageCursor::GetTextIndexSpaceChars() {
    LoadTextIndexParams();
    return textParams_.SpaceChars;
}

TCharSet TStorageCursor::GetTextIndexIncludeChars() {
    LoadTextIndexParams();
    return textParams_.IncludeChars;
}

void TStorageCursor::SetTextIndexParams(const TLocaleStringList* stopWords, const TCharSet& spaceChars,
                                        const TCharSet& includeChars) {
    TTextIndexParams& params = textParams_;
    params.StopWords.SetLocaleID(GetLocaleID());
    params.StopWords.Clear();
    if (stopWords != nullptr)
        for (int32_t n = 0; n < stopWords->Count(); ++n) params.StopWords.Add(stopWords->Strings(n));
    params.SpaceChars = spaceChars;
    params.IncludeChars = includeChars;
    // The cursor holds parameters of its own now: reading the pages must not replace them.
    params.Loaded = true;
    params.Changed = true;
}

void TStorageCursor::KeepTextIndexParams() {
    try {
        LoadTextIndexParams();
    } catch (const EZELTRAEngineError&) {
        return;
    }
    textParams_.Changed = true;
}

void TStorageCursor::WriteTextIndexParams() {
    if (!textParams_.Changed) return;
    TParamPageChain chain(*this);
    chain.OpenForWrite();
    const TLocaleStringList& words = textParams_.StopWords;
    chain.WriteInt(words.Count());
    for (int32_t n = 0; n < words.Count(); ++n) {
        const std::string& word = words.Strings(n);
        const auto length = std::min<std::size_t>(word.size(), static_cast<std::size_t>(chain.Payload()));
        chain.WriteValue({reinterpret_cast<const uint8_t*>(word.data()), length});
    }
    chain.WriteValue(textParams_.SpaceChars);
    chain.WriteValue(textParams_.IncludeChars);
    textParams_.Changed = false;
}

}  // namespace zeltra
