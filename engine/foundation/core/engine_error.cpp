/*
 * Turns an engine error code and a last-error record into readable text, a symbolic name, or the
 * exception that leaves the engine. Two constant tables, one of messages and one of names, are
 * read by the same binary search. The exception's constructor gets its text from ExceptionMessage,
 * which calls FormatErrorMessage, which asks FillText for the value of each placeholder. Nothing
 * here takes a lock or changes the record: TDataEngine holds its error section while it passes its
 * own record in.
 */
#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "engine/foundation/core/engine_error.h"

namespace zeltra {

namespace {

// A context value that fills a placeholder of a message.
enum class Fill { Remote, User, Database, Table, Field, Index, Detail, Procedure, Event, Line, Column, OSError };

// A message and the context values it shows. A new row belongs where its code falls in ascending
// order, because the lookup is a binary search: a misplaced row can make its own code, or others,
// come out as unknown.
struct MessageEntry {
    uint16_t code;
    // Looks like a printf format but is never given to printf. FormatErrorMessage replaces %s and
    // %u itself and knows no width, precision or other conversion.
    const char* text;
    // One value for each placeholder, from left to right, so the order must follow the wording.
    // Code 9729 lists Index before Table because its text names the index first; swapped, the
    // message would still be built, but with the two names exchanged. The list is empty for a text
    // without placeholders, such as 15001. It only refers to its values, which last as long as the
    // constant table that holds the row.
    std::initializer_list<Fill> fills;
};

// Separate from MessageEntry, so a code can be listed in one table and not in the other. Adding an
// error usually means a row in both, each at its sorted place.
struct NameEntry {
    uint16_t code;
    const char* name;
};

// Sorted by code.
constexpr MessageEntry kMessages[] = {
    {8705, "Beginning of table '%s' unexpectedly encountered", {Fill::Table}},
    {8706, "End of table '%s' unexpectedly encountered", {Fill::Table}},
    {8708, "Record has been changed or deleted by another user, session, or table cursor in the table '%s'", {Fill::Table}},
    {8709, "No current record in the table '%s'", {Fill::Table}},
    {8710, "Record not found in the table '%s'", {Fill::Table}},
    {8711, "End of BLOB field in the table '%s' reached prematurely", {Fill::Table}},
    {8961, "Header information corrupt in the table '%s'", {Fill::Table}},
    {8962, "Data record buffers corrupt in the table '%s'", {Fill::Table}},
    {8963, "BLOB block buffers corrupt in the table '%s'", {Fill::Table}},
    {8965, "Index page buffers corrupt in the table '%s'", {Fill::Table}},
    {9217, "Error reading from the table or backup file '%s'", {Fill::Table}},
    {9218, "Error writing to the table or backup file '%s'", {Fill::Table}},
    {9477, "Maximum record size exceeded in the table '%s'", {Fill::Table}},
    {9479, "The table '%s' is full and cannot contain any more data", {Fill::Table}},
    {9480, "The database '%s' is full and cannot contain any more tables", {Fill::Database}},
    {9482, "Too many filters defined for the table '%s'", {Fill::Table}},
    {9487, "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table '%s'", {Fill::Table}},
    {9492, "Maximum or minimum limits on number of fields exceeded in the table '%s'", {Fill::Table}},
    {9494, "Too many BLOBs opened in the table '%s'", {Fill::Table}},
    {9498, "Too many BLOB fields or invalid BLOB block size specified for the table '%s'", {Fill::Table}},
    {9729, "Duplicate key found in the index '%s' of the table '%s'", {Fill::Index, Fill::Table}},
    {9730, "The value for the field '%s' in the table '%s' is below the minimum allowable value", {Fill::Field, Fill::Table}},
    {9731, "The value for the field '%s' in the table '%s' is above the maximum allowable value", {Fill::Field, Fill::Table}},
    {9732, "A value must be provided for the field '%s' in the table '%s'", {Fill::Field, Fill::Table}},
    {9985, "Invalid field number or name '%s' specified for the table '%s'", {Fill::Field, Fill::Table}},
    {9993, "A primary index is already defined for the table '%s' and cannot be added again", {Fill::Table}},
    {9998, "Invalid BLOB offset into the table '%s' specified", {Fill::Table}},
    {10000, "Invalid field definition specified for the field '%s' in the table '%s'", {Fill::Field, Fill::Table}},
    {10006, "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'", {Fill::Field, Fill::Table}},
    {10010, "The secondary index name is missing or not specified for the table '%s'", {Fill::Table}},
    {10015, "Password provided for the table '%s' is invalid", {Fill::Table}},
    {10022, "Invalid secondary index name '%s' specified for the table '%s'", {Fill::Index, Fill::Table}},
    {10023, "Invalid field number '%s' specified in the index '%s' for the table '%s'", {Fill::Field, Fill::Index, Fill::Table}},
    {10026, "Invalid key size specified in the index '%s' for the table '%s'", {Fill::Index, Fill::Table}},
    {10027, "The secondary index '%s' already exists for the table '%s'", {Fill::Index, Fill::Table}},
    {10029, "Invalid BLOB length in the table '%s'", {Fill::Table}},
    {10030, "Invalid BLOB handle for the table '%s' specified", {Fill::Table}},
    {10031, "The table '%s' is already in use", {Fill::Table}},
    {10038, "Invalid or duplicate field name '%s' specified for the table '%s'", {Fill::Field, Fill::Table}},
    {10050, "Invalid filter handle specified for the table '%s'", {Fill::Table}},
    {10051, "Filter error for the table '%s' - %s at line %u, column %u", {Fill::Table, Fill::Detail, Fill::Line, Fill::Column}},
    {10221, "Cannot read lock the lock file for the database '%s'", {Fill::Database}},
    {10222, "Cannot read unlock the lock file for the database '%s'", {Fill::Database}},
    {10223, "Cannot write lock the lock file for the database '%s'", {Fill::Database}},
    {10224, "Cannot write unlock the lock file for the database '%s'", {Fill::Database}},
    {10225, "Cannot read lock the table '%s'", {Fill::Table}},
    {10226, "Cannot read unlock the table '%s'", {Fill::Table}},
    {10227, "Cannot write lock the table '%s'", {Fill::Table}},
    {10228, "Cannot write unlock the table '%s'", {Fill::Table}},
    {10229, "Transaction cannot lock the database '%s'", {Fill::Database}},
    {10230, "Transaction cannot unlock the database '%s'", {Fill::Database}},
    {10241, "Cannot lock the table '%s'", {Fill::Table}},
    {10242, "Cannot unlock the table or record in the table '%s'", {Fill::Table}},
    {10253, "The table '%s' must be opened exclusively", {Fill::Table}},
    {10258, "Cannot lock record in the table '%s'", {Fill::Table}},
    {10498, "Insufficient rights to the table '%s', a password is required", {Fill::Table}},
    {10753, "Invalid BLOB field '%s' specified for the table '%s'", {Fill::Field, Fill::Table}},
    {11010, "Table or backup file '%s' does not exist", {Fill::Table}},
    {11012, "Too many operating system files open while attempting to open the table '%s'", {Fill::Table}},
    {11013, "Access denied to table or backup file '%s'", {Fill::Table}},
    {11014, "Invalid operating system file handle for the table '%s'", {Fill::Table}},
    {11016, "There is insufficient operating system memory available for the current operation", {}},
    {11023, "Access denied to logical operating system device for the table '%s'", {Fill::Table}},
    {11025, "The table or backup file '%s' has been moved", {Fill::Table}},
    {11047, "An unknown operating system error %u occurred with the table or backup file '%s'", {Fill::OSError, Fill::Table}},
    {11276, "The connection to the database server at '%s' has been lost", {Fill::Remote}},
    {11277, "The database server at '%s' requires an encrypted connection", {Fill::Remote}},
    {11279, "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log", {Fill::Detail, Fill::Remote}},
    {11280, "A connection to the database server at '%s' cannot be established", {Fill::Remote}},
    {11281, "A connection to the database server at '%s' cannot be established, the server is not accepting new logins", {Fill::Remote}},
    {11282, "A connection to the database server at '%s' cannot be established, the maximum number of server or user connections has been reached", {Fill::Remote}},
    {11283, "A connection to the database server at '%s' cannot be established, the client address is blocked", {Fill::Remote}},
    {11285, "A server callback error occurred for the database server at '%s'", {Fill::Remote}},
    {11286, "A call to the database server at '%s' failed, the client engine version does not match the server", {Fill::Remote}},
    {11287, "A connection to the database server at '%s' cannot be established, the login information provided is invalid", {Fill::Remote}},
    {11288, "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'", {Fill::User, Fill::Database, Fill::Remote}},
    {11289, "The user '%s' is not authorized to perform administration functions on the database server at '%s'", {Fill::User, Fill::Remote}},
    {11290, "The user name is either invalid or blank", {}},
    {11291, "The user '%s' does not exist on the database server at '%s'", {Fill::User, Fill::Remote}},
    {11292, "The user '%s' already exists on the database server at '%s'", {Fill::User, Fill::Remote}},
    {11293, "The database name or directory is either invalid or blank", {}},
    {11294, "The database '%s' does not exist on the database server at '%s'", {Fill::Database, Fill::Remote}},
    {11295, "The database '%s' already exists on the database server at '%s'", {Fill::Database, Fill::Remote}},
    {11296, "The database user name is either invalid or blank", {}},
    {11297, "The database user '%s' does not exist for the database '%s' on the database server at '%s'", {Fill::User, Fill::Database, Fill::Remote}},
    {11298, "The database user '%s' already exists for the database '%s' on the database server at '%s'", {Fill::User, Fill::Database, Fill::Remote}},
    {11299, "The procedure name is either invalid or blank", {}},
    {11300, "The procedure '%s' does not exist on the database server at '%s'", {Fill::Procedure, Fill::Remote}},
    {11301, "The procedure '%s' already exists on the database server at '%s'", {Fill::Procedure, Fill::Remote}},
    {11302, "The procedure user name is either invalid or blank", {}},
    {11303, "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'", {Fill::User, Fill::Procedure, Fill::Remote}},
    {11304, "The procedure user '%s' already exists for the database '%s' on the database server at '%s'", {Fill::User, Fill::Procedure, Fill::Remote}},
    {11305, "The event name is either invalid or blank", {}},
    {11306, "The event '%s' does not exist on the database server at '%s'", {Fill::Event, Fill::Remote}},
    {11307, "The event '%s' already exists on the database server at '%s'", {Fill::Event, Fill::Remote}},
    {11308, "An invalid or unknown request was made to the database server at '%s'", {Fill::Remote}},
    {11309, "An error occurred during the import into the table '%s' - %s", {Fill::Table, Fill::Detail}},
    {11310, "An error occurred during the export from the table '%s' - %s", {Fill::Table, Fill::Detail}},
    {11312, "An error occurred during the loading of a stream into the table '%s' - %s", {Fill::Table, Fill::Detail}},
    {11313, "An error occurred during the saving of the table '%s' to a stream - %s", {Fill::Table, Fill::Detail}},
    {11314, "An error occurred during a trigger on the table '%s' - %s", {Fill::Table, Fill::Detail}},
    {11949, "SQL parsing error - %s at line %u, column %u", {Fill::Detail, Fill::Line, Fill::Column}},
    {11950, "SQL execution error - %s", {Fill::Detail}},
    {12035, "The table '%s' is not the correct version", {Fill::Table}},
    {12036, "The table or backup file '%s' is not valid", {Fill::Table}},
    {12292, "Invalid field '%s' specified for the index '%s' in the table '%s'", {Fill::Field, Fill::Index, Fill::Table}},
    {13060, "The table '%s' already exists", {Fill::Table}},
    {15001, "Error compressing data", {}},
    {15002, "Error uncompressing data", {}},
    {15878, "The locale support for the table '%s' is not available or installed", {Fill::Table}},
};

// Sorted by code. 0 and 11284 have a name but no message; 11299-11307 a
// message but no name.
constexpr NameEntry kNames[] = {
    {0, "ZELTRA_NONE"},
    {8705, "ZELTRA_BOF"},
    {8706, "ZELTRA_EOF"},
    {8708, "ZELTRA_KEYORRECDELETED"},
    {8709, "ZELTRA_NOCURRREC"},
    {8710, "ZELTRA_RECNOTFOUND"},
    {8711, "ZELTRA_ENDOFBLOB"},
    {8961, "ZELTRA_HEADERCORRUPT"},
    {8962, "ZELTRA_FILECORRUPT"},
    {8963, "ZELTRA_MEMOCORRUPT"},
    {8965, "ZELTRA_INDEXCORRUPT"},
    {9217, "ZELTRA_READERR"},
    {9218, "ZELTRA_WRITEERR"},
    {9477, "ZELTRA_RECTOOBIG"},
    {9479, "ZELTRA_TABLEFULL"},
    {9480, "ZELTRA_DATABASEFULL"},
    {9482, "ZELTRA_INTERNALLIMIT"},
    {9487, "ZELTRA_INDEXLIMIT"},
    {9492, "ZELTRA_FLDLIMIT"},
    {9494, "ZELTRA_OPENBLOBLIMIT"},
    {9498, "ZELTRA_BLOBLIMIT"},
    {9729, "ZELTRA_KEYVIOL"},
    {9730, "ZELTRA_MINVALERR"},
    {9731, "ZELTRA_MAXVALERR"},
    {9732, "ZELTRA_REQDERR"},
    {9985, "ZELTRA_OUTOFRANGE"},
    {9993, "ZELTRA_PRIMARYKEYREDEFINE"},
    {9998, "ZELTRA_INVALIDBLOBOFFSET"},
    {10000, "ZELTRA_INVALIDFLDTYPE"},
    {10006, "ZELTRA_INVALIDVCHKSTRUCT"},
    {10010, "ZELTRA_INDEXNAMEREQUIRED"},
    {10015, "ZELTRA_INVALIDPASSWORD"},
    {10022, "ZELTRA_INVALIDINDEXNAME"},
    {10023, "ZELTRA_INVALIDIDXDESC"},
    {10026, "ZELTRA_INVALIDKEY"},
    {10027, "ZELTRA_INDEXEXISTS"},
    {10029, "ZELTRA_INVALIDBLOBLEN"},
    {10030, "ZELTRA_INVALIDBLOBHANDLE"},
    {10031, "ZELTRA_TABLEOPEN"},
    {10038, "ZELTRA_INVALIDFIELDNAME"},
    {10050, "ZELTRA_NOSUCHFILTER"},
    {10051, "ZELTRA_INVALIDFILTER"},
    {10221, "ZELTRA_LOCKREADLOCK"},
    {10222, "ZELTRA_LOCKREADUNLOCK"},
    {10223, "ZELTRA_LOCKWRITELOCK"},
    {10224, "ZELTRA_LOCKWRITEUNLOCK"},
    {10225, "ZELTRA_READLOCK"},
    {10226, "ZELTRA_READUNLOCK"},
    {10227, "ZELTRA_WRITELOCK"},
    {10228, "ZELTRA_WRITEUNLOCK"},
    {10229, "ZELTRA_TRANSLOCK"},
    {10230, "ZELTRA_TRANSUNLOCK"},
    {10241, "ZELTRA_LOCKED"},
    {10242, "ZELTRA_UNLOCKFAILED"},
    {10253, "ZELTRA_NEEDEXCLACCESS"},
    {10258, "ZELTRA_RECLOCKFAILED"},
    {10498, "ZELTRA_NOTSUFFTABLERIGHTS"},
    {10753, "ZELTRA_NOTABLOB"},
    {11010, "ZELTRA_OSENOENT"},
    {11012, "ZELTRA_OSEMFILE"},
    {11013, "ZELTRA_OSEACCES"},
    {11014, "ZELTRA_OSEBADF"},
    {11016, "ZELTRA_OSENOMEM"},
    {11023, "ZELTRA_OSENODEV"},
    {11025, "ZELTRA_OSENOTSAM"},
    {11047, "ZELTRA_OSUNKNOWN"},
    {11276, "ZELTRA_REMOTECOMMLOST"},
    {11277, "ZELTRA_REMOTEENCRYPTREQ"},
    {11279, "ZELTRA_REMOTEUNKNOWN"},
    {11280, "ZELTRA_REMOTECONNECT"},
    {11281, "ZELTRA_REMOTENOLOGIN"},
    {11282, "ZELTRA_REMOTEMAXCONNECT"},
    {11283, "ZELTRA_REMOTEADDRESSBLOCK"},
    {11284, "ZELTRA_REMOTECALLBACK"},
    {11285, "ZELTRA_REMOTECALLBACKERR"},
    {11286, "ZELTRA_REMOTEVERSION"},
    {11287, "ZELTRA_REMOTEINVLOGIN"},
    {11288, "ZELTRA_REMOTENOTAUTH"},
    {11289, "ZELTRA_REMOTENOTADMIN"},
    {11290, "ZELTRA_REMOTEINVUSER"},
    {11291, "ZELTRA_REMOTENOUSER"},
    {11292, "ZELTRA_REMOTEDUPUSER"},
    {11293, "ZELTRA_REMOTEINVDB"},
    {11294, "ZELTRA_REMOTENODB"},
    {11295, "ZELTRA_REMOTEDUPDB"},
    {11296, "ZELTRA_REMOTEINVDBUSER"},
    {11297, "ZELTRA_REMOTENODBUSER"},
    {11298, "ZELTRA_REMOTEDUPDBUSER"},
    {11308, "ZELTRA_REMOTEINVREQUEST"},
    {11309, "ZELTRA_IMPORTERROR"},
    {11310, "ZELTRA_EXPORTERROR"},
    {11312, "ZELTRA_LOADSTREAMERROR"},
    {11313, "ZELTRA_SAVESTREAMERROR"},
    {11314, "ZELTRA_TRIGGERERROR"},
    {11949, "ZELTRA_SQLPARSE"},
    {11950, "ZELTRA_SQLEXEC"},
    {12035, "ZELTRA_OLDVERSION"},
    {12036, "ZELTRA_BADSIGNATURE"},
    {12292, "ZELTRA_SEARCHCOLREQD"},
    {13060, "ZELTRA_TABLEEXISTS"},
    {15001, "ZELTRA_COMPRESS"},
    {15002, "ZELTRA_UNCOMPRESS"},
    {15878, "ZELTRA_CANNOTLOADLDDRV"},
};

// The text for a code that has no row in kMessages. It has no placeholders, so nothing from the
// error record shows in it.
constexpr std::string_view kUnknownError = "An unknown error occurred";
constexpr std::size_t kMaxFormatted = 255;
// The longest text FormatErrorMessage returns, which is the limit that GetErrorMessage states to
// its callers. The prefix that ExceptionMessage puts in front is not counted, so the text of an
// exception can be longer.
constexpr std::size_t kMaxMessage = 254;

// Serves both tables, since it needs nothing of a row but a member called code. The array is taken
// by reference so that its length N is deduced and cannot disagree with the table. The result
// points into the constant table, so the caller does not own it and it stays valid; null means the
// code is not listed.
template <typename Entry, std::size_t N>
const Entry* FindByCode(const Entry (&table)[N], uint16_t code) {
    // Finds the first row whose code is not below the one sought. This is only meaningful while
    // the table is sorted by code.
    auto it = std::lower_bound(std::begin(table), std::end(table), code,
                               [](const Entry& e, uint16_t c) { return e.code < c; });
    // The row found may belong to a higher code, so it has to be compared: 8707 is not listed, the
    // search stops at 8708, and the answer is null. The test against the end comes first because a
    // code above the last one, such as 16000, leaves no row to read.
    return (it != std::end(table) && it->code == code) ? it : nullptr;
}

// Gives the text of one context value, taken from the record and not from any global state. A new
// kind of placeholder needs an enumerator in Fill, a case here, and a field in the record that
// whoever raises the error fills in. A field left empty yields an empty string, so the message
// then shows a pair of quotes with nothing between them.
std::string FillText(Fill fill, const TEngineLastError& error) {
    const TErrorContext& c = error.Context;
    switch (fill) {
        case Fill::Remote: return c.RemoteName.str();
        case Fill::User: return c.UserName.str();
        case Fill::Database: return c.DatabaseName.str();
        case Fill::Table: return c.TableName.str();
        case Fill::Field: return c.FieldName.str();
        case Fill::Index: return c.IndexName.str();
        case Fill::Detail: return c.Detail.str();
        case Fill::Procedure: return c.ProcedureName.str();
        case Fill::Event: return c.EventName.str();
        // The cast fits the %u in the messages: numbers are written as unsigned 32-bit decimals,
        // without sign or separators. A value of -1 would read 4294967295.
        case Fill::Line: return std::to_string(static_cast<uint32_t>(c.Line));
        case Fill::Column: return std::to_string(static_cast<uint32_t>(c.Column));
        // Comes from the record itself and not from its context, unlike the other values.
        // RaiseError copies the code there from the context before it builds the exception.
        case Fill::OSError: return std::to_string(static_cast<uint32_t>(error.OSErrorCode));
    }
    // Reached only by a value that is none of the enumerators. Since the switch has no default
    // label, a compiler that checks enum switches can point out an enumerator added without a
    // case.
    return {};
}

}  // namespace

// Walks the message text once, copying characters and putting a context value in place of each
// placeholder. With index ByName and table orders, code 9729 becomes "Duplicate key found in the
// index 'ByName' of the table 'orders'". It takes no lock, so a caller that passes a shared record
// must keep others from changing it meanwhile.
std::string FormatErrorMessage(uint16_t code, const TEngineLastError& error) {
    const MessageEntry* entry = FindByCode(kMessages, code);
    // Must come before the entry is used below; an unlisted code is an ordinary input here, not a
    // failure.
    if (entry == nullptr) return std::string(kUnknownError);
    std::string text;
    // Moves on only when a placeholder is replaced, which pairs the nth placeholder with the nth
    // fill.
    auto next = entry->fills.begin();
    for (const char* p = entry->text; *p != '\0'; ++p) {
        // Reading p[1] stays inside the string, because after a '%' there is at least the
        // terminating zero. The check on next keeps a text with more placeholders than fills from
        // reading past the list; the surplus ones are copied as they stand.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'u') && next != entry->fills.end()) {
            // The fill alone decides what is inserted; the letter s or u makes no difference. The
            // value goes straight to the output and is not scanned again, so a table name that
            // contains "%s" appears unchanged and uses up no fill.
            text += FillText(*next++, error);
            // Skips the letter after the '%', while the loop's own step skips the '%'. Without
            // this, the table name orders would come out as "orderss".
            ++p;
        } else {
            text += *p;
        }
    }
    // Long names or details are cut at the end, after all values are in place. A text of 300
    // characters goes to 255 here and to 254 in the next step; one of 254 or fewer passes both
    // unchanged.
    if (text.size() > kMaxFormatted) text.resize(kMaxFormatted);
    if (text.size() > kMaxMessage) text.resize(kMaxMessage);
    return text;
}

// Looks up the symbolic name on its own, without a record, since names have no placeholders.
ShortString ErrorName(uint16_t code) {
    const NameEntry* entry = FindByCode(kNames, code);
    // An unlisted code gives an empty name, not a substitute text as FormatErrorMessage does, so
    // callers that print the name must expect it to be blank.
    return entry ? ShortString(entry->name) : ShortString();
}

namespace {
// Builds the full exception text: for code 9217 and table orders, "ZELTRA Engine Error # 9217
// Error reading from the table or backup file 'orders'". It has to work from the record it is
// given. RaiseError runs it while holding the error section, a mutex that is not recursive, so a
// call to TDataEngine::GetErrorMessage from here would lock it a second time on the same thread.
std::string ExceptionMessage(const TEngineLastError& error) {
    // The number is always part of the text, so even an unlisted code can be identified from it:
    // "ZELTRA Engine Error # 8707 An unknown error occurred".
    return "ZELTRA Engine Error # " + std::to_string(error.ErrorCode) + " " +
           FormatErrorMessage(error.ErrorCode, error);
}
}  // namespace

// The base class is initialised first, so the message is complete before the members are set, and
// both come from the same record. The record is read many times here and must not change in
// between, which is why RaiseError constructs the exception under its error section. GetErrorCode
// recognises this type by a dynamic_cast and returns ErrorCode. A field added to the error context
// reaches handlers as a separate value only if it is also passed on in this list.
EZELTRAEngineError::EZELTRAEngineError(const TEngineLastError& error)
    : rtl::EDatabaseError(ExceptionMessage(error)),
      ErrorCode(error.ErrorCode),
      OSErrorCode(error.OSErrorCode),
      SocketErrorCode(error.SocketErrorCode),
      RemoteName(error.Context.RemoteName.str()),
      UserName(error.Context.UserName.str()),
      DatabaseName(error.Context.DatabaseName.str()),
      TableName(error.Context.TableName.str()),
      FieldName(error.Context.FieldName.str()),
      IndexName(error.Context.IndexName.str()),
      Detail(error.Context.Detail.str()),
      ProcedureName(error.Context.ProcedureName.str()),
      EventName(error.Context.EventName.str()),
      Line(error.Context.Line),
      Column(error.Context.Column) {}

}  // namespace zeltra
