// Enumerations of the in-memory dataset: data types, field kinds, states, provider and index options.
#pragma once

#include <QFlags>

namespace kvo::data {

// The data type of a field. Storage: integers (and booleans, dates, times) as 64-bit integers, the
// floating kinds as doubles, texts and large objects as UTF-8 in a per-column store.
enum FieldType : unsigned char {
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftLargeint,
    ftAutoInc,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftDateTime,
    ftMemo,
    ftWideMemo,
    ftFmtMemo,
    ftBlob,
    ftGraphic,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftDataSet,
};

// Where a field's value comes from.
enum FieldKind : unsigned char {
    fkData,         // stored in the record
    fkCalculated,   // computed by the calc-fields callback, not stored
    fkLookup,       // read from a lookup dataset through key fields
    fkInternalCalc, // computed by the calc-fields callback and kept with the record (sortable)
    fkAggregate,    // declared only; always null here
};

enum DataSetState : unsigned char {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsCalcFields, // while the calc-fields callback runs
};

enum ProviderFlag : unsigned {
    pfInUpdate = 0x1,
    pfInWhere = 0x2,
    pfInKey = 0x4,
    pfHidden = 0x8,
};
Q_DECLARE_FLAGS(ProviderFlags, ProviderFlag)

enum IndexOption : unsigned {
    ixPrimary = 0x1,
    ixUnique = 0x2,
    ixDescending = 0x4,      // every key field descending
    ixCaseInsensitive = 0x8, // every text key compared without regard to letter case
    ixExpression = 0x10,
    ixNonMaintained = 0x20,
};
Q_DECLARE_FLAGS(IndexOptions, IndexOption)

// Large-object kinds: shown abbreviated ("(MEMO)"), left out of clipboard copies and searches.
inline bool isBlobType(FieldType t)
{
    return t == ftMemo || t == ftWideMemo || t == ftFmtMemo || t == ftBlob || t == ftGraphic ||
           t == ftParadoxOle || t == ftDBaseOle || t == ftTypedBinary;
}
inline bool isIntegerType(FieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftAutoInc;
}
inline bool isFloatType(FieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}
inline bool isNumericType(FieldType t)
{
    return isIntegerType(t) || isFloatType(t);
}
inline bool isTextType(FieldType t)
{
    return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo || t == ftFmtMemo;
}

} // namespace kvo::data

Q_DECLARE_OPERATORS_FOR_FLAGS(kvo::data::ProviderFlags)
Q_DECLARE_OPERATORS_FOR_FLAGS(kvo::data::IndexOptions)
