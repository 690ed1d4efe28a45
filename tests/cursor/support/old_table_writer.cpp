/*
 * Builds a table of an old format version in memory and saves it as a data file and, where called
 * for, an index file and a BLOB file. One writer object does this in a fixed order: field offsets
 * first, then the BLOB blocks, then the records, and the data header last, because each step uses
 * what the earlier ones left in shared members. The version selects between a small and a large
 * layout and decides how BLOB references and decimals are stored. With a password, the parts are
 * scrambled piece by piece as they are joined.
 */
#include "cursor/support/old_table_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/legacy/old_table_format.h"
#include "platform/rtl/endian.h"

namespace zeltra::cursortest {
namespace {

using Bytes = std::vector<uint8_t>;

// Deleted flag, link and ID of a record take 1 + 4 + 4 bytes; a block header takes 4 + 4 + 2 + 4 +
// 4 = 18, which is why its size is not a multiple of 4.
constexpr std::size_t kHeaderSize = 127;
constexpr std::size_t kBlobHeaderSize = 512;
constexpr std::size_t kBlockHeaderSize = 18;
constexpr std::size_t kParamPageSize = 4096;
constexpr std::size_t kParamPageHeaderSize = 13;
constexpr uint32_t kFirstRecordID = 100;
constexpr uint32_t kFirstStamp = 500;

// Stores the value little-endian at the offset; the buffer must already reach to offset +
// sizeof(T), as nothing grows it here.
template <typename T>
void Put(Bytes& bytes, std::size_t offset, T value) {
    rtl::StoreLE<T>(&bytes[offset], value);
}

// A length byte, then the characters, so the slot takes maxLength + 1 bytes and the rest of it
// keeps its zeros. Longer text throws rather than run into the next slot.
void PutText(Bytes& bytes, std::size_t offset, std::size_t maxLength, const std::string& text) {
    if (text.size() > maxLength) throw std::invalid_argument("old text too long: " + text);
    bytes[offset] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

void Save(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, since the stream keeps its fail state through the write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Serves for a single Write: the offsets, the BLOB field count and the chains only grow, so a
// second call would add to the first one's. It refers to the caller's table, which must outlive
// it.
class TWriter {
public:
    explicit TWriter(const TOldTable& table) : table_(table), large_(table.Version >= 3) {}

    void Write(const std::string& base) {
        PlaceFields();
        // Must come before the records, which take their BLOB references from the chains it
        // collects. Without BLOB fields it still runs, but its result is not saved.
        Bytes blob = BlobFile();
        Bytes data(kHeaderSize, 0);
        for (std::size_t i = 0; i < table_.Fields.size(); ++i) Append(data, FieldDefinition(i), true);
        for (std::size_t n = 0; n < table_.Rows.size(); ++n) Append(data, Record(n), true);
        // Fills the 127 bytes reserved at the front. They do not go through Append, so apart from
        // the two texts the header stays readable in an encrypted table.
        Header(data);
        Save(base + ".dat", data);
        if (table_.WithIndexFile) Save(base + ".idx", IndexFile());
        if (blobFields_ > 0) Save(base + ".blb", blob);
    }

private:
    bool Encrypted() const { return !table_.Password.empty(); }
    bool BlobOffsets() const { return table_.Version <= 4; }
    bool LegacyDecimals() const { return table_.Version <= 4; }
    // Payload of one block: 82 bytes with the default block size of 100. The block size must be
    // larger than 18, because this is an unsigned subtraction and also a divisor in BlobFile.
    std::size_t BlockData() const { return table_.BlobBlockSize - kBlockHeaderSize; }

    // Takes the part by value, so scrambling leaves the caller's bytes alone. Each call scrambles
    // its part separately, so the way bytes are split into calls shapes the file.
    void Append(Bytes& to, Bytes part, bool scrambled) const {
        if (scrambled && Encrypted()) oldformat::Scramble(part, oldformat::kContentSeed);
        to.insert(to.end(), part.begin(), part.end());
    }

    static bool IsAutoInc(const TOldField& field) {
        return field.Type == fieldtype::Integer && field.SubType == fieldsubtype::AutoInc;
    }

    // Bytes of the value alone, without its null flag. A string has one byte more than its Size; a
    // BLOB has a 4-byte reference, followed from version 4 by a 4-byte stamp.
    std::size_t ValueSize(const TOldField& field) const {
        switch (field.Type) {
            case fieldtype::String:
                return field.Size + 1u;
            case fieldtype::Integer:
            case fieldtype::Date:
                return 4;
            case fieldtype::Float:
            case fieldtype::Timestamp:
                return 8;
            case fieldtype::BCD:
                return LegacyDecimals() ? 8 : 34;
            case fieldtype::Blob:
                return table_.Version <= 3 ? 4 : 8;
            default:
                throw std::invalid_argument("no old layout for this type");
        }
    }

    // Fields lie one after the other from offset 9, a null flag before each
    // value but the auto-increment ones; the record ends on a multiple of 4.
    void PlaceFields() {
        std::size_t offset = 9;
        for (const TOldField& field : table_.Fields) {
            // Points at the null flag, or at the value itself for an auto-increment field. A
            // String of Size 20 at 9 takes 1 + 21 bytes, so the next field starts at 31.
            offsets_.push_back(offset);
            offset += (IsAutoInc(field) ? 0 : 1) + ValueSize(field);
            if (field.Type == fieldtype::Blob) ++blobFields_;
        }
        // Rounds up: 37 becomes 40, and 40 stays 40.
        recordSize_ = (offset + 3) / 4 * 4;
    }

    Bytes FieldDefinition(std::size_t i) const {
        const TOldField& field = table_.Fields[i];
        // In the large layout everything from the second decimals byte on lies two bytes further.
        const std::size_t shift = large_ ? 2 : 0;
        Bytes bytes(large_ ? 768 : 265, 0);
        Put<int16_t>(bytes, 0, static_cast<int16_t>(i + 1));
        PutText(bytes, 2, 30, field.Name);
        bytes[84] = field.Type;
        bytes[85] = field.SubType;
        bytes[86] = field.Size;
        bytes[87] = field.Decimals;
        // The large layout holds the decimals at both 87 and 89; in the small one this writes byte
        // 87 again.
        bytes[87 + shift] = field.Decimals;
        Put<uint16_t>(bytes, 88 + shift, static_cast<uint16_t>(offsets_[i]));
        PutText(bytes, 92 + shift, 50, field.Min);
        PutText(bytes, 143 + shift, 50, field.Max);
        PutText(bytes, 194 + shift, 50, field.Default);
        return bytes;
    }

    // Moves nextChain_ on, so records must be built once each and in row order, deleted rows
    // included.
    Bytes Record(std::size_t n) {
        const TOldRow& row = table_.Rows[n];
        Bytes bytes(recordSize_, 0);
        bytes[0] = row.Deleted ? 1 : 0;
        Put<int32_t>(bytes, 1, row.FreeLink);
        Put<uint32_t>(bytes, 5, kFirstRecordID + static_cast<uint32_t>(n));
        for (std::size_t i = 0; i < table_.Fields.size(); ++i) {
            const TOldField& field = table_.Fields[i];
            const TOldValue& value = row.Values.at(i);
            std::size_t at = offsets_[i];
            if (IsAutoInc(field)) {
                // With no null flag there is no NULL here: a value that is not an integer makes
                // std::get throw.
                Put<int32_t>(bytes, at, std::get<int32_t>(value));
                continue;
            }
            if (field.Type == fieldtype::Blob) {
                PutBlobReference(bytes, at, value);
                continue;
            }
            // NULL leaves the flag and the value bytes zero.
            if (std::holds_alternative<std::monostate>(value)) continue;
            bytes[at++] = 1;
            if (const auto* text = std::get_if<std::string>(&value)) {
                // No length is stored; the zeroed record ends the text, provided it is no longer
                // than the field's Size.
                std::copy(text->begin(), text->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (const auto* number = std::get_if<int32_t>(&value)) {
                Put<int32_t>(bytes, at, *number);
            } else if (LegacyDecimals()) {
                // The value's digits, then the number of decimals as the last digit: 7.50 is 7502.
                Put<int64_t>(bytes, at, std::get<TCents>(value).Value * 10 + 2);
            } else {
                // Hundredths times 100 give the raw currency value in ten-thousandths: 7.50 is 750
                // here and 75000 there.
                CurrencyToStoredBcd(field.Decimals, &bytes[at],
                                    Currency::FromRaw(std::get<TCents>(value).Value * 100));
            }
        }
        return bytes;
    }

    // A BLOB value lies in the BLOB file already (BlobFile runs first).
    void PutBlobReference(Bytes& bytes, std::size_t at, const TOldValue& value) {
        const auto* text = std::get_if<std::string>(&value);
        // NULL takes no chain, just as BlobFile adds none for it; this keeps nextChain_ in step.
        if (text == nullptr) return;
        const TChain& chain = chains_.at(nextChain_++);
        // An empty BLOB is flagged like NULL and has reference 0, but from version 4 it still
        // carries a stamp of its own.
        bytes[at] = text->empty() ? 0 : 1;
        Put<int32_t>(bytes, at + 1, chain.Reference);
        if (table_.Version >= 4) Put<uint32_t>(bytes, at + 5, chain.Stamp);
    }

    // Up to version 4 a reference is a byte offset in the file, later the 1-based block number.
    // Block 3 of 100-byte blocks is 512 + 2 * 100 = 712, or simply 3. Zero means no block in both.
    int32_t BlockReference(int32_t blockNo) const {
        if (blockNo == 0 || !BlobOffsets()) return blockNo;
        return static_cast<int32_t>(kBlobHeaderSize + (blockNo - 1) * std::size_t{table_.BlobBlockSize});
    }

    // Every BLOB value in record order, each a chain of blocks.
    Bytes BlobFile() {
        Bytes blocks;
        int32_t blockCount = 0;
        uint32_t stamp = kFirstStamp;
        for (const TOldRow& row : table_.Rows) {
            for (std::size_t i = 0; i < table_.Fields.size(); ++i) {
                if (table_.Fields[i].Type != fieldtype::Blob) continue;
                const auto* text = std::get_if<std::string>(&row.Values.at(i));
                if (text == nullptr) continue;
                // Rounds up: 200 bytes in blocks of 82 need 281 / 82 = 3 blocks.
                const std::size_t count =
                    std::max<std::size_t>(1, (text->size() + BlockData() - 1) / BlockData());
                const int32_t first = blockCount + 1;
                // Counted up before use, so the first value gets 501. An empty value uses up a
                // stamp but no block.
                const uint32_t chainStamp = table_.Version >= 4 ? ++stamp : 0;
                chains_.push_back({text->empty() ? 0 : BlockReference(first), chainStamp});
                if (text->empty()) continue;
                for (std::size_t b = 0; b < count; ++b) {
                    const int32_t blockNo = first + static_cast<int32_t>(b);
                    Bytes header(kBlockHeaderSize, 0);
                    Bytes data(BlockData(), 0);
                    // Links to the previous and the next block; 0 marks either end of the chain.
                    Put<int32_t>(header, 0, b == 0 ? 0 : BlockReference(blockNo - 1));
                    Put<int32_t>(header, 4, b + 1 == count ? 0 : BlockReference(blockNo + 1));
                    const std::size_t from = b * BlockData();
                    // The last block may be part full: of 200 bytes, 200 - 164 = 36 are left for
                    // the third.
                    const std::size_t length = std::min(BlockData(), text->size() - from);
                    std::copy_n(text->begin() + static_cast<std::ptrdiff_t>(from), length, data.begin());
                    Put<uint16_t>(header, 8, static_cast<uint16_t>(length));
                    // Only the first block of a chain carries the stamp and the length of the
                    // whole value.
                    if (b == 0) {
                        Put<uint32_t>(header, 10, chainStamp);
                        Put<uint32_t>(header, 14, static_cast<uint32_t>(text->size()));
                    }
                    // The block header and its data are scrambled apart.
                    Append(blocks, header, true);
                    Append(blocks, data, true);
                }
                blockCount += static_cast<int32_t>(count);
            }
        }
        lastStamp_ = stamp;
        Bytes header(kBlobHeaderSize, 0);
        // The reference just past the last block: after three 100-byte blocks, 812 as an offset or
        // 4 as a number.
        Put<int32_t>(header, 13, BlockReference(blockCount + 1));
        Bytes file;
        Append(file, header, true);
        // Inserted directly, because the blocks were scrambled as they were made and a second pass
        // would spoil them.
        file.insert(file.end(), blocks.begin(), blocks.end());
        return file;
    }

    void Header(Bytes& data) const {
        Put<uint32_t>(data, 0, 7);
        Put<uint32_t>(data, 4, table_.BlobBlockSize);
        data[8] = table_.Version;
        Put<int32_t>(data, 9, table_.FreeRecordHead);
        Put<int32_t>(data, 13, static_cast<int32_t>(table_.Rows.size()) + 1);
        // The ID of the last record, matching Record: three rows have 100 to 102.
        Put<uint32_t>(data, 17, kFirstRecordID + static_cast<uint32_t>(table_.Rows.size()) - 1);
        Put<uint16_t>(data, 21, static_cast<uint16_t>(recordSize_));
        Put<uint16_t>(data, 23, static_cast<uint16_t>(table_.Fields.size()));
        Put<uint16_t>(data, 25, static_cast<uint16_t>(blobFields_));
        Bytes description(51, 0);
        PutText(description, 0, 50, table_.Description);
        Bytes password(16, 0);
        PutText(password, 0, 15, table_.Password);
        // Both slots are scrambled whole, length byte and padding included, and separately from
        // each other.
        if (Encrypted()) {
            oldformat::Scramble(description, oldformat::kHeaderTextSeed);
            oldformat::Scramble(password, oldformat::kHeaderTextSeed);
        }
        std::copy(description.begin(), description.end(), data.begin() + 35);
        data[86] = Encrypted() ? 1 : 0;
        std::copy(password.begin(), password.end(), data.begin() + 87);
        Put<uint16_t>(data, 103, table_.LanguageID);
        Put<uint16_t>(data, 105, table_.SortID);
        Put<uint16_t>(data, 107, table_.UserMajorVersion);
        Put<uint16_t>(data, 109, table_.UserMinorVersion);
        Put<uint32_t>(data, 112, lastStamp_);
    }

    // Writes one index entry relative to its offset. A small entry of 76 bytes has its field
    // numbers from 36 on, which leaves room for 20 of them.
    void PutIndex(Bytes& header, std::size_t offset, const TOldIndex& index) const {
        PutText(header, offset, 30, index.Name);
        const std::size_t flags = offset + (large_ ? 33 : 32);
        header[flags] = index.Descending ? 1 : 0;
        header[flags + 2] = index.Unique ? 1 : 0;
        header[offset + (large_ ? 37 : 35)] = static_cast<uint8_t>(index.Fields.size());
        for (std::size_t k = 0; k < index.Fields.size(); ++k)
            Put<int16_t>(header, offset + (large_ ? 54 : 36) + 2 * k, index.Fields[k]);
    }

    Bytes IndexFile() const {
        // Distance between index entries: the primary is at 14, the first secondary at 90 in the
        // small layout and 134 in the large one.
        const std::size_t descSize = large_ ? 120 : 76;
        Bytes header(large_ ? 4096 : 2560, 0);
        Put<uint32_t>(header, 0, 3);
        header[13] = static_cast<uint8_t>(table_.Secondary.size());
        PutIndex(header, 14, table_.Primary);
        for (std::size_t i = 0; i < table_.Secondary.size(); ++i)
            PutIndex(header, 14 + (i + 1) * descSize, table_.Secondary[i]);
        if (large_ && table_.DefaultPrimary) header[3978] = 1;
        Bytes pages;
        // These positions exist only in the 4096-byte header, so a text index needs the large
        // layout.
        if (table_.TextIndex) {
            header[3891] = static_cast<uint8_t>(table_.TextIndex->Fields.size());
            for (std::size_t k = 0; k < table_.TextIndex->Fields.size(); ++k)
                Put<int16_t>(header, 3908 + 2 * k, table_.TextIndex->Fields[k]);
            pages = ParamPages();
            Put<int32_t>(header, 3950, 1);
        }
        Bytes file;
        Append(file, header, true);
        file.insert(file.end(), pages.begin(), pages.end());
        return file;
    }

    // The stop words, the space set and the include set as one stream: an
    // integer or a value that does not fit in the rest of a page starts the
    // next page, linked from the one before at offset 7.
    Bytes ParamPages() const {
        std::vector<Bytes> pages;
        // Starts as if a page were full, so that the first put opens page 1.
        std::size_t at = kParamPageSize;
        const auto put = [&](const uint8_t* bytes, std::size_t length) {
            // A value is never split, so it may have at most 4096 - 13 = 4083 bytes. A word's
            // length and its characters are separate values and can land on different pages.
            if (length > kParamPageSize - at) {
                // Pages count from 1, so the first links to 2; the last keeps 0.
                if (!pages.empty()) Put<int32_t>(pages.back(), 7, static_cast<int32_t>(pages.size()) + 1);
                pages.emplace_back(kParamPageSize, 0);
                pages.back()[0] = 4;
                at = kParamPageHeaderSize;
            }
            std::copy_n(bytes, length, pages.back().begin() + static_cast<std::ptrdiff_t>(at));
            at += length;
        };
        const auto putInt = [&](std::size_t value) {
            uint8_t bytes[4];
            rtl::StoreLE<int32_t>(bytes, static_cast<int32_t>(value));
            put(bytes, 4);
        };
        putInt(table_.TextIndex->StopWords.size());
        for (const std::string& word : table_.TextIndex->StopWords) {
            putInt(word.size());
            put(reinterpret_cast<const uint8_t*>(word.data()), word.size());
        }
        for (const char* chars : {" ,.", "-"}) {
            uint8_t set[32] = {};
            // One bit per character code: '-' is 45, so bit 5 of byte 5.
            for (const char* c = chars; *c != '\0'; ++c)
                set[static_cast<uint8_t>(*c) / 8] |=
                    static_cast<uint8_t>(1u << (static_cast<uint8_t>(*c) % 8));
            putInt(sizeof(set));
            put(set, sizeof(set));
        }
        Bytes file;
        // Scrambling waits until all pages are complete, since a page gets its link only when the
        // next one is opened.
        for (const Bytes& page : pages) Append(file, page, true);
        return file;
    }

    // Where a BLOB value starts and its stamp, kept from BlobFile for the record that refers to
    // it.
    struct TChain {
        int32_t Reference;
        uint32_t Stamp;
    };

    const TOldTable& table_;
    const bool large_;
    std::vector<std::size_t> offsets_;
    std::size_t recordSize_ = 0;
    std::size_t blobFields_ = 0;
    std::vector<TChain> chains_;
    std::size_t nextChain_ = 0;
    // Set by BlobFile for the data header; stays at 500 when no stamp was given out.
    uint32_t lastStamp_ = 0;
};

}  // namespace

// The folder must exist. Files of the same name are replaced, but an index or BLOB file that this
// table does not call for is left as it was.
void WriteOldTable(const std::string& folder, const std::string& name, const TOldTable& table) {
    TWriter(table).Write(folder + "/" + name);
}

}  // namespace zeltra::cursortest
