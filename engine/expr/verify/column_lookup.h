#pragma once
// How the verifier finds the columns an expression names: the owner of the
// verifier knows them (a cursor its table's fields, an SQL statement the
// columns of its source tables) and answers through this interface.
namespace zeltra {

class TExpToken;

class TColumnLookup {
public:
    virtual ~TColumnLookup() = default;

    // Finds the column that a column token names and fills the token's field
    // number, qualifier, data type, subtype, data size and scale; false when
    // there is no such column.
    virtual bool LookupColumn(TExpToken& column) = 0;
};

}  // namespace zeltra
