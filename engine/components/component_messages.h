/*
 * Keeps the wording of the components' errors in one place, as constants that the raising code
 * passes to the dataset error functions. A text without a placeholder goes to DatabaseError, as
 * kNotEditing does in the BLOB stream; one with "%s" goes to DatabaseErrorFmt together with its
 * values. The number and order of the placeholders are therefore a contract with the callers:
 * kFunctionResultTooLong, for example, takes the function's name first and the length, already
 * turned into text, second.
 */
#pragma once
// The texts of the database errors the components raise for misuse, word for
// word; "%s" takes the name the message is about.
namespace zeltra::messages {

// Engine component
inline constexpr const char* kEngineActive = "Cannot perform this operation when the engine is active";
inline constexpr const char* kEngineExists = "An engine component already exists";
inline constexpr const char* kSessionNameInvalid = "Session name '%s' is not valid";

// Custom function declarations
inline constexpr const char* kFunctionNotFound = "Function '%s' not found";
// About the declared result; a parameter without a type has the message that follows.
inline constexpr const char* kNoFunctionResultType = "No function result type for function '%s'";
// The placeholder takes the function's name, so the text does not tell which of its parameters
// lacks a type.
inline constexpr const char* kFunctionParamTypeMissing =
    "Function parameter data type missing for function '%s'";
// The record of a declaration and the engine's function table have fixed room.
inline constexpr const char* kTooManyFunctionParams = "Function '%s' has more than 64 parameters";
// The limit is written into the text and not filled in, so a change of the limit has to be made
// here as well.
inline constexpr const char* kTooManyFunctions = "More than 1023 custom functions are declared";

// Session component
inline constexpr const char* kSessionInactive = "Cannot perform this operation on an inactive session";
inline constexpr const char* kSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* kAutoSessionActive = "Cannot perform this operation on the active auto-session";
inline constexpr const char* kSessionNameExists = "Session name '%s' already exists";
inline constexpr const char* kRemoteSessionInServer =
    "Cannot activate a remote session with the server engine";
// For a name that is absent; a name that is present but unacceptable has kSessionNameInvalid, and
// one already taken has kSessionNameExists.
inline constexpr const char* kSessionNameMissing = "Session name is missing";
inline constexpr const char* kAutoSessionOnly = "The active auto-session can be the only active session";
inline constexpr const char* kAutoSessionExists = "This auto-session already exists";

// Database component
inline constexpr const char* kDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* kDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* kDatabaseNameMissing = "Database name is missing";
inline constexpr const char* kDatabaseNameInvalid = "Database name '%s' is not valid";
inline constexpr const char* kDatabaseNameExists = "Database name '%s' already exists";
inline constexpr const char* kTransactionActive = "Database '%s' already has an active transaction";
inline constexpr const char* kNoTransaction = "Database '%s' has no active transaction";

// Datasets over a cursor
inline constexpr const char* kErrorCreatingCursor = "Error creating table handle";
// The BLOB stream raises this for writing in a state other than dsEdit, dsInsert or dsSetKey, so
// key editing passes although the text does not mention it.
inline constexpr const char* kNotEditing = "Table is not in edit or insert mode";
inline constexpr const char* kNotIndexField = "Field '%s' is not in the current index";
// The BLOB stream fills in the field's display name, and tests for this before the dataset's
// state: a read-only field outside edit mode gives this message and not kNotEditing.
inline constexpr const char* kFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* kFieldIndexOutOfRange = "Field index out of range";
inline constexpr const char* kCannotAccessIndexField = "Cannot access index field '%s'";
inline constexpr const char* kNoIndexFields = "No fields defined for the current index";
inline constexpr const char* kBlobInLocate = "Blob field '%s' not allowed in locate or lookup";
inline constexpr const char* kTooManyLocateFields = "Too many fields for locate";
inline constexpr const char* kNoLocateFields = "No fields specified for locate";

// Table component
inline constexpr const char* kMissingTableName = "Missing table name";
inline constexpr const char* kCircularDataLink = "Circular data links are not allowed";

// Parameters
inline constexpr const char* kParamNotFound = "Parameter '%s' not found";
inline constexpr const char* kNoParamType = "No parameter type for parameter '%s'";
inline constexpr const char* kUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* kUnsupportedFieldType = "Field '%s' is of an unsupported type";
// A statement's parameter slots use 16-bit offsets and fixed tables of 1024.
inline constexpr const char* kTooManyParams = "A statement takes at most 1023 parameters, not %s";
// 65535 is the highest offset that 16 bits can hold. The placeholder takes the total size of the
// values, not the name of a parameter.
inline constexpr const char* kParamsTooLarge =
    "The parameter values of a statement take %s bytes, at most 65535 are allowed";
inline constexpr const char* kParamOutsideBuffer = "Parameter '%s' lies outside its value buffer";

// Query component
inline constexpr const char* kNoSQLStatement = "No SQL statement available";
// A custom function's text result has a buffer of 513 bytes.
inline constexpr const char* kFunctionResultTooLong =
    "The result of function '%s' has %s characters, at most 512 are allowed";

}  // namespace zeltra::messages
