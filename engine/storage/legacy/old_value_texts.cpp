/*
 * Rewrites a field's default, minimum and maximum texts from locale formats into literals. Each
 * text goes through CanonicalText, which chooses the parser by field type and leaves dates and
 * times to DateTimeText. An empty optional means no conversion applies, and the definition then
 * keeps its text.
 */
#include "engine/storage/legacy/old_value_texts.h"

#include <optional>

#include "engine/foundation/values/literal_text.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/date_text.h"
#include "platform/rtl/number_text.h"

namespace zeltra {
namespace {

std::optional<ShortString> DateTimeText(uint8_t type, std::string_view text,
                                        const rtl::TFormatSettings& settings) {
    // The words are tried before any parsing. A timestamp field takes all three, a date field only
    // DATE and a time field only TIME.
    if (type == fieldtype::Timestamp && rtl::AnsiSameText(text, "NOW"))
        return ShortString("CURRENT_TIMESTAMP");
    if (type != fieldtype::Time && rtl::AnsiSameText(text, "DATE")) return ShortString("CURRENT_DATE");
    if (type != fieldtype::Date && rtl::AnsiSameText(text, "TIME")) return ShortString("CURRENT_TIME");
    rtl::TDateTime value = 0;
    // The fullest form comes first. A timestamp text that fails it may still pass as a date or a
    // time alone, and then becomes a literal of that kind.
    if (type == fieldtype::Timestamp && rtl::TryStrToDateTime(text, value, settings))
        return TimestampToSQLText(kTime24Hour, value);
    if (type != fieldtype::Time && rtl::TryStrToDate(text, value, settings)) return DateToSQLText(value);
    if (type != fieldtype::Date && rtl::TryStrToTime(text, value, settings))
        return TimeToSQLText(kTime24Hour, value);
    return std::nullopt;
}

std::optional<ShortString> CanonicalText(uint8_t type, const ShortString& text,
                                         const rtl::TFormatSettings& settings) {
    if (text.empty()) return std::nullopt;
    switch (type) {
        case fieldtype::Date:
        case fieldtype::Time:
        case fieldtype::Timestamp:
            return DateTimeText(type, text.view(), settings);
        case fieldtype::Float: {
            long double value = 0;
            // Only the decimal separator comes from the settings: where it is a comma, "1,5" is
            // read as 1.5.
            if (!rtl::TryStrToFloat(text.view(), value, settings.DecimalSeparator)) return std::nullopt;
            return FloatToSQLText(value);
        }
        case fieldtype::BCD: {
            Currency value;
            if (!rtl::TryStrToCurr(text.view(), value, settings.DecimalSeparator)) return std::nullopt;
            return CurrencyToSQLText(value);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

void ToCanonicalValueTexts(TFieldDefinition& def, const rtl::TFormatSettings& settings) {
    const uint8_t type = def.FieldType();
    // Each text is converted on its own, so one that cannot be read does not hold back the other
    // two. The optional lives to the end of the if statement, which keeps the view valid during
    // the call.
    if (const auto text = CanonicalText(type, def.DefaultValue(), settings))
        def.SetDefaultValue(text->view());
    if (const auto text = CanonicalText(type, def.MinValue(), settings)) def.SetMinValue(text->view());
    if (const auto text = CanonicalText(type, def.MaxValue(), settings)) def.SetMaxValue(text->view());
}

}  // namespace zeltra
