/*
 * Converts one field value to another field type in place, source and result sharing one buffer.
 * ConvertFieldData settles same-type pairs, source types without a row and raw bytes itself,
 * checks the buffer size and hands the rest to a Conversion built for that one call. There the
 * source type picks a reader, which loads the value before a store method chosen by destination
 * type overwrites it. Failures travel as exceptions up to Run, which leaves a substitute value and
 * returns False. A reader must therefore have all it needs from the buffer before the first store.
 */
#include "engine/foundation/values/value_conversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/literal_text.h"
#include "engine/foundation/values/number_text.h"
#include "engine/foundation/values/stored_values.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/rounding.h"

namespace zeltra {

namespace {

// The value does not fit the destination or the text is not a value.
struct Failed {};
// The matrix has no cell for the pair.
struct NotConvertible {};

// Numbers become a Boolean with all 16 bits set, while text that reads as true is stored as 1.
// FromBoolean takes any nonzero word as true, so both read back alike.
constexpr uint16_t kNumericTrue = 65535;
// At 86,400,000 ms per day this is exactly 693,594 days, with no time part.
constexpr double kMidnightOfDayZero = 59'926'521'600'000.0;  // the millisecond total of 0.0

bool IsWholeNumberType(uint8_t type) {
    return type == fieldtype::SmallInt || type == fieldtype::Integer || type == fieldtype::Word ||
           type == fieldtype::LargeInt;
}

// Views the caller's buffer and settings without owning them, so an instance must not outlive the
// call that made it. It is good for one Run: afterwards the buffer holds the result, which a
// second Run would misread as the source.
class Conversion {
public:
    Conversion(uint8_t sourceType, uint16_t sourceSize, uint8_t sourceScale, uint8_t destType,
               uint16_t destSize, uint8_t destScale, std::span<uint8_t> buffer,
               const rtl::TFormatSettings& settings)
        : sourceType_(sourceType),
          sourceSize_(sourceSize),
          sourceScale_(sourceScale),
          destType_(destType),
          destSize_(destSize),
          destScale_(destScale),
          buffer_(buffer),
          settings_(settings) {}

    // The two failures differ: a pair without a cell leaves zero bytes, while a value that does
    // not fit or parse gets StoreFallback, which can leave a base date instead. Exceptions of
    // other types pass through to the caller.
    bool Run() {
        try {
            Convert();
            return true;
        } catch (const NotConvertible&) {
            ZeroDestination();
        } catch (const Failed&) {
            StoreFallback();
        } catch (const rtl::Exception&) {
            StoreFallback();
        }
        return false;
    }

private:
    void Convert() {
        switch (sourceType_) {
            case fieldtype::String:
                return FromString();
            case fieldtype::Date:
                return FromDate();
            case fieldtype::Boolean:
                return FromBoolean();
            case fieldtype::SmallInt:
            case fieldtype::Integer:
            case fieldtype::Word:
            case fieldtype::LargeInt:
                return FromWholeNumber();
            case fieldtype::Float:
                return FromFloat();
            case fieldtype::BCD:
                return FromBcd();
            case fieldtype::Time:
                return FromTime();
            case fieldtype::Timestamp:
                return FromTimestamp();
            default:
                throw NotConvertible{};  // bytes and sources without a row are handled before
        }
    }

    void FromString() {
        // The source size caps the read, so a 10-byte field without a zero yields at most 10
        // characters.
        ShortString text = ReadBufferText(buffer_.first(std::min<std::size_t>(sourceSize_, buffer_.size())));
        switch (destType_) {
            case fieldtype::Date:
                return StoreStamp(SQLTextToDate(text));
            case fieldtype::Boolean:
                return StoreBoolean(SQLTextToBoolean(text) ? 1 : 0);
            case fieldtype::SmallInt:
            case fieldtype::Integer:
            case fieldtype::Word:
                return StoreWhole(TextToInteger(text));
            case fieldtype::LargeInt:
                return StoreWhole(TextToLargeInt(text));
            case fieldtype::Float:
                return StoreDouble(ToDouble(SQLTextToFloat(text, settings_)));
            // BCD text is read with the process decimal separator, not the literal ".".
            case fieldtype::BCD: {
                Currency value;
                // TryStrToCurr reports bad text by its result, so it is turned into Failed here to
                // reach the same fallback as a raised rtl::Exception.
                if (!rtl::TryStrToCurr(text, value, settings_.DecimalSeparator)) throw Failed{};
                return StoreBcd(value);
            }
            case fieldtype::Bytes:
            case fieldtype::VarBytes:
                return ZeroPadText();
            case fieldtype::Time:
                return StoreStamp(SQLTextToTime(text));
            case fieldtype::Timestamp:
                return StoreStamp(SQLTextToTimestamp(text));
            default:
                throw NotConvertible{};
        }
    }

    void FromDate() {
        int32_t day = rtl::LoadLE<int32_t>(buffer_.data());
        switch (destType_) {
            case fieldtype::String:
                return StoreText(DateToSQLText(rtl::TimeStampToDateTime({0, day})));
            case fieldtype::Bytes:
            case fieldtype::VarBytes:
                // The source bytes already lie where the raw copy belongs, so there is nothing to
                // store.
                return;
            case fieldtype::Timestamp:
                // The cast comes before the product because milliseconds outgrow 32 bits quickly:
                // 25 days are already 2,160,000,000.
                return StoreDouble(static_cast<double>(day) * rtl::kMSecsPerDay);
            default:
                throw NotConvertible{};
        }
    }

    void FromBoolean() {
        // Any nonzero word counts as true, so 1 and 65535 both give 1 in a whole-number
        // destination.
        bool value = rtl::LoadLE<uint16_t>(buffer_.data()) != 0;
        if (IsWholeNumberType(destType_)) return StoreWhole(value ? 1 : 0);
        switch (destType_) {
            case fieldtype::String:
                return StoreText(BooleanToSQLText(value));
            case fieldtype::Float:
                return StoreDouble(value ? 1.0 : 0.0);
            case fieldtype::BCD:
                return StoreBcd(Currency::FromUnits(value ? 1 : 0));
            case fieldtype::Bytes:
            case fieldtype::VarBytes:
                return;
            default:
                throw NotConvertible{};
        }
    }

    void FromWholeNumber() {
        int64_t value = ReadWholeNumber();
        if (IsWholeNumberType(destType_)) return StoreWhole(value);
        switch (destType_) {
            case fieldtype::String:
                return StoreText(IntegerToText(value));
            case fieldtype::Boolean:
                return StoreBoolean(value != 0 ? kNumericTrue : 0);
            case fieldtype::Float:
                return StoreDouble(static_cast<double>(value));
            case fieldtype::BCD: {
                // The largest number of units whose raw form, units times kScale, still fits
                // int64_t; at a scale of 10,000 that is 922,337,203,685,477. The test comes first
                // so that FromUnits is not given a value whose scaled form would overflow.
                constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / Currency::kScale;
                if (value > kLimit || value < -kLimit) throw Failed{};
                return StoreBcd(Currency::FromUnits(value));
            }
            case fieldtype::Bytes:
            case fieldtype::VarBytes:
                return;
            default:
                throw NotConvertible{};
        }
    }

    void FromFloat() {
        double value = rtl::LoadLE<double>(buffer_.data());
        // The fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2; StoreWhole then
        // checks the range of the narrower types.
        if (IsWholeNumberType(destType_)) return StoreWhole(rtl::TruncToInt64(value));
        switch (destType_) {
            case fieldtype::String:
                return StoreText(FloatToSQLText(value));
            case fieldtype::Boolean:
                return StoreBoolean(value != 0.0 ? kNumericTrue : 0);
            case fieldtype::BCD:
                // Raw Currency counts ten-thousandths: 1.23456 scales to 12345.6 and rounds to
                // 12346, which stands for 1.2346.
                return StoreBcd(
                    Currency::FromRaw(rtl::RoundToInt64(static_cast<long double>(value) * 10000)));
            case fieldtype::Bytes:
            case fieldtype::VarBytes:
                return;
            default:
                throw NotConvertible{};
        }
    }

    void FromBcd() {
        TBcd bcd;
        std::memcpy(bcd.bytes.data(), buffer_.data(), TBcd::kSize);
        if (destType_ == fieldtype::Bytes || destType_ == fieldtype::VarBytes) return;
        Currency value = BcdToCurrency(bcd);
        // Integer division drops the fraction toward zero: raw 29,999, meaning 2.9999, gives 2.
        if (IsWholeNumberType(destType_)) return StoreWhole(value.raw / Currency::kScale);
        switch (destType_) {
            case fieldtype::String:
                return StoreText(rtl::CurrToStrFixed(value, sourceScale_, settings_.DecimalSeparator));
            case fieldtype::Boolean:
                // The raw value is tested, so 0.5 (raw 5,000) is true although it becomes 0 as a
                // whole number.
                return StoreBoolean(value.raw != 0 ? kNumericTrue : 0);
            case fieldtype::Float:
                return StoreDouble(static_cast<double>(value.raw) / Currency::kScale);
            default:
                throw NotConvertible{};
        }
    }

    void FromTime() {
        int32_t msecs = rtl::LoadLE<int32_t>(buffer_.data());
        switch (destType_) {
            case fieldtype::String:
                // kDateDelta is the day number of date value 0.0, so the formatter receives a
                // value with just a time part.
                return StoreText(
                    TimeToSQLText(kTime24Hour, rtl::TimeStampToDateTime({msecs, rtl::kDateDelta})));
            case fieldtype::Timestamp: {
                // A time carries no date, so the current day is taken from the clock; the same
                // input gives another timestamp tomorrow.
                int32_t today = rtl::DateTimeToTimeStamp(rtl::Date()).Date;
                return StoreDouble(static_cast<double>(today) * rtl::kMSecsPerDay + msecs);
            }
            case fieldtype::Bytes:
            case fieldtype::VarBytes:
                return;
            default:
                throw NotConvertible{};
        }
    }

    void FromTimestamp() {
        if (destType_ == fieldtype::Bytes || destType_ == fieldtype::VarBytes) return;
        // The stored double is a total in milliseconds, split here into day and time of day:
        // 172,800,500 gives day 2 and 500 ms. A Date or Time destination keeps one part and drops
        // the other.
        rtl::TTimeStamp stamp = rtl::MSecsToTimeStamp(rtl::LoadLE<double>(buffer_.data()));
        switch (destType_) {
            case fieldtype::String:
                return StoreText(TimestampToSQLText(kTime24Hour, rtl::TimeStampToDateTime(stamp)));
            case fieldtype::Date:
                return StoreBytes(stamp.Date);
            case fieldtype::Time:
                return StoreBytes(stamp.Time);
            default:
                throw NotConvertible{};
        }
    }

    // The stored type decides the sign: bytes FF FF are -1 from a SmallInt but 65535 from a Word.
    // The default is LargeInt, since Convert sends just the four whole-number types here.
    int64_t ReadWholeNumber() const {
        switch (sourceType_) {
            case fieldtype::SmallInt:
                return rtl::LoadLE<int16_t>(buffer_.data());
            case fieldtype::Integer:
                return rtl::LoadLE<int32_t>(buffer_.data());
            case fieldtype::Word:
                return rtl::LoadLE<uint16_t>(buffer_.data());
            default:
                return rtl::LoadLE<int64_t>(buffer_.data());
        }
    }

    // A whole number into a whole-number destination. A value the type cannot
    // hold fails instead of keeping its low bits, which would store another number.
    void StoreWhole(int64_t value) {
        switch (destType_) {
            case fieldtype::SmallInt:
                // A word keeps its bits and reads as signed.
                if (sourceType_ == fieldtype::Word) return StoreBytes(static_cast<int16_t>(value));
                // Other sources are range-checked: 40,000 from an Integer fails here, while 40,000
                // from a Word is stored by the line above as -25,536.
                return StoreBytes(Narrowed<int16_t>(value));
            case fieldtype::Integer:
                return StoreBytes(Narrowed<int32_t>(value));
            case fieldtype::Word:
                return StoreBytes(Narrowed<uint16_t>(value));
            default:
                return StoreBytes(value);
        }
    }

    // T must be narrower than int64_t or signed. Its limits then widen unchanged, so -1 is below
    // the Word minimum of 0 and fails; with an unsigned 64-bit T the comparison would turn the
    // value unsigned and let it through.
    template <typename T>
    static T Narrowed(int64_t value) {
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) throw Failed{};
        return static_cast<T>(value);
    }

    // The parameter type fixes the stored width through StoreBytes: a plain int passed there would
    // write four bytes instead of two.
    void StoreBoolean(uint16_t value) { StoreBytes(value); }
    void StoreDouble(double value) { StoreBytes(value); }

    // Serves the three text-to-date-and-time conversions. The destination picks what is kept: the
    // day number, the milliseconds of the day, or both as one total in milliseconds.
    void StoreStamp(rtl::TDateTime value) {
        rtl::TTimeStamp stamp = rtl::DateTimeToTimeStamp(value);
        if (destType_ == fieldtype::Date) return StoreBytes(stamp.Date);
        if (destType_ == fieldtype::Time) return StoreBytes(stamp.Time);
        StoreDouble(rtl::TimeStampToMSecs(stamp));
    }

    void StoreBcd(Currency value) {
        TBcd bcd;
        CurrencyToBcd(destScale_, bcd, value);
        StoreRaw(bcd.bytes.data(), TBcd::kSize);
    }

    template <typename T>
    void StoreBytes(T value) {
        uint8_t bytes[sizeof(T)];
        rtl::StoreLE<T>(bytes, value);
        StoreRaw(bytes, sizeof(T));
    }

    // DestSize bytes of the new value; a destination larger than the value is zero-filled.
    void StoreRaw(const uint8_t* bytes, std::size_t size) {
        std::size_t count = DestBytes();
        // The clearing comes before the copy, so bytes must not point into buffer_; StoreBytes and
        // StoreBcd pass local arrays for that reason.
        std::memset(buffer_.data(), 0, count);
        // A shorter destination keeps the leading bytes, which for little-endian integers are the
        // low-order ones.
        std::memcpy(buffer_.data(), bytes, std::min(size, count));
    }

    void StoreText(const ShortString& text) { WriteBufferText(buffer_, text); }

    // The raw copy of a text is the text padded with zeros to the source size.
    void ZeroPadText() {
        std::size_t count = std::min<std::size_t>({sourceSize_, destSize_, buffer_.size()});
        auto* begin = buffer_.data();
        // The text is already in place, so just the bytes from its first zero on are cleared:
        // "ab", zero, "x" loses the stale "x". A text without a zero fills the range and stays as
        // it is.
        std::fill(std::find(begin, begin + count, uint8_t{0}), begin + count, uint8_t{0});
    }

    std::size_t DestBytes() const { return std::min<std::size_t>(destSize_, buffer_.size()); }

    void ZeroDestination() { std::memset(buffer_.data(), 0, DestBytes()); }

    // The value a failed conversion leaves: the value 0.0 for dates, times and
    // timestamps read from text, the empty text, otherwise zero bytes.
    void StoreFallback() {
        // This writes the terminator alone; bytes after it keep their old content.
        if (destType_ == fieldtype::String) return StoreText("");
        ZeroDestination();
        if (sourceType_ != fieldtype::String) return;
        // Zero bytes would be day number 0, not date value 0.0, hence the extra write. A Time
        // needs none, as zero milliseconds is already midnight.
        if (destType_ == fieldtype::Date) StoreBytes(rtl::kDateDelta);
        if (destType_ == fieldtype::Timestamp) StoreDouble(kMidnightOfDayZero);
    }

    uint8_t sourceType_;
    uint16_t sourceSize_;
    uint8_t sourceScale_;
    uint8_t destType_;
    uint16_t destSize_;
    uint8_t destScale_;
    std::span<uint8_t> buffer_;
    const rtl::TFormatSettings& settings_;
};

// A source type missing here makes ConvertFieldData return True with the buffer untouched. A type
// added here also needs a case in Convert, or its conversions end as NotConvertible; Bytes and
// VarBytes have none because they are settled before.
bool HasMatrixRow(uint8_t type) {
    switch (type) {
        case fieldtype::String:
        case fieldtype::Date:
        case fieldtype::Boolean:
        case fieldtype::SmallInt:
        case fieldtype::Integer:
        case fieldtype::Float:
        case fieldtype::BCD:
        case fieldtype::Bytes:
        case fieldtype::Time:
        case fieldtype::Timestamp:
        case fieldtype::Word:
        case fieldtype::VarBytes:
        case fieldtype::LargeInt:
            return true;
        default:
            return false;
    }
}

// Cuts a text (or raw bytes) to the destination size by a terminator in its last byte.
void CutToDestination(std::span<uint8_t> buffer, uint16_t sourceSize, uint16_t destSize) {
    // From size 20 to size 10, byte 9 becomes zero and at most 9 characters remain. The other two
    // tests keep the index from dropping below 0 or leaving the buffer.
    if (sourceSize > destSize && destSize > 0 && destSize <= buffer.size()) buffer[destSize - 1] = 0;
}

}  // namespace

// False means that zeros or a fallback value replaced the data, not that the source is still
// there. On the way to Conversion a short buffer raises std::invalid_argument, because the check
// lies outside Run's handlers.
bool ConvertFieldData(uint8_t SourceType, uint16_t SourceSize, uint8_t SourceScale, uint8_t DestType,
                      uint16_t DestSize, uint8_t DestScale, std::span<uint8_t> Buffer,
                      const rtl::TFormatSettings& Settings) {
    if (SourceType == DestType) {
        if (SourceType == fieldtype::String) CutToDestination(Buffer, SourceSize, DestSize);
        return true;
    }
    if (!HasMatrixRow(SourceType)) return true;
    if (SourceType == fieldtype::Bytes || SourceType == fieldtype::VarBytes) {
        // Blob is the one destination refused for raw bytes; the others take them as they lie, cut
        // if the source is longer.
        if (DestType == fieldtype::Blob) {
            std::memset(Buffer.data(), 0, std::min<std::size_t>(DestSize, Buffer.size()));
            return false;
        }
        CutToDestination(Buffer, SourceSize, DestSize);
        return true;
    }
    // The source is read in its full stored form whatever size the caller names.
    std::size_t sourceBytes = SourceType == fieldtype::String ? SourceSize : MaxValueSize(SourceType, 0);
    // One buffer serves both ends, so the largest size counts: 4 stored bytes going to a 20-byte
    // text need 20. The check must precede Run, whose readers load from the buffer without testing
    // its length.
    RequireBufferSize(Buffer, std::max<std::size_t>({sourceBytes, SourceSize, DestSize}));
    return Conversion(SourceType, SourceSize, SourceScale, DestType, DestSize, DestScale, Buffer, Settings)
        .Run();
}

}  // namespace zeltra
