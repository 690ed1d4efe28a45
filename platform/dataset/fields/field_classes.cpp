/*
 * Maps a field type to a new object of the class that handles it. Blob types are sorted out first
 * and a switch covers the rest. The caller owns the result and still has to give it a size, name
 * and dataset, as TFieldDef.CreateField does.
 */
#include "platform/dataset/fields/field_classes.h"

namespace dataset {

std::unique_ptr<TField> NewField(TFieldType type) {
    if (IsBlobType(type)) {
        // One class serves both memo types, so the type is passed along to tell them apart; the
        // two string types below work the same way.
        if (type == ftMemo || type == ftFmtMemo) return std::make_unique<TMemoField>(nullptr, type);
        if (type == ftGraphic) return std::make_unique<TGraphicField>();
        // Whatever else IsBlobType accepts ends here, so a blob type never reaches the switch.
        return std::make_unique<TBlobField>(nullptr, type);
    }
    switch (type) {
        case ftString:
        case ftFixedChar:
            return std::make_unique<TStringField>(nullptr, type);
        case ftWideString:
            return std::make_unique<TWideStringField>();
        case ftGuid:
            return std::make_unique<TGuidField>();
        case ftSmallint:
            return std::make_unique<TSmallintField>();
        case ftInteger:
            return std::make_unique<TIntegerField>();
        case ftWord:
            return std::make_unique<TWordField>();
        case ftAutoInc:
            return std::make_unique<TAutoIncField>();
        case ftLargeint:
            return std::make_unique<TLargeintField>();
        case ftBoolean:
            return std::make_unique<TBooleanField>();
        case ftFloat:
            return std::make_unique<TFloatField>();
        case ftCurrency:
            return std::make_unique<TCurrencyField>();
        case ftBCD:
            return std::make_unique<TBCDField>();
        case ftDate:
            return std::make_unique<TDateField>();
        case ftTime:
            return std::make_unique<TTimeField>();
        case ftDateTime:
            return std::make_unique<TDateTimeField>();
        case ftBytes:
            return std::make_unique<TBytesField>();
        case ftVarBytes:
            return std::make_unique<TVarBytesField>();
        default:
            // CreateField turns this null into its unknown type error.
            return nullptr;
    }
}

}  // namespace dataset
