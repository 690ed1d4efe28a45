/*
 * Constant lists of request codes, one per group, and a lookup that turns a code back into its
 * position in a list the caller passes. The lists are plain compile-time data without shared
 * state, so a position means something only together with its list. Going from input to request, a
 * byte becomes an index, as TFuzzInput::Choose does by taking the remainder by the list's size;
 * IndexOfCode goes the other way, from a code to the byte that selects it.
 */
#pragma once
// The requests of each dispatcher target's group: a target's input picks one
// by its index in the group's list, so the kept corpora name requests by
// these positions (the seed writer looks them up by code). Add a request at
// a list's end only: a reordered list turns the kept inputs into others.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/foundation/core/request_codes.h"

namespace zeltra::fuzz {

// A code may stand in more than one list, at a different position in each: REQUEST_GETDBNAMES is
// 14 here but 5 in kAdminCodes, so an index must be looked up in the list its target reads.
inline constexpr std::array kDatabaseCodes = {
    REQUEST_DELALLMEMTABLES, REQUEST_GETTABLENAMES, REQUEST_OPENDATADIR,     REQUEST_CLOSEDATADIR,
    REQUEST_ADDPASSWORD,     REQUEST_DELPASSWORD,   REQUEST_DELALLPASSWORDS, REQUEST_STARTTRANS,
    REQUEST_COMMITTRANS,     REQUEST_ROLLBACKTRANS, REQUEST_BACKUP,          REQUEST_BACKUPINFO,
    REQUEST_RESTORE,         REQUEST_TABLEEXISTS,   REQUEST_GETDBNAMES,      REQUEST_GETPROCNAMES,
    REQUEST_GETDBUSER,       REQUEST_GETSERVERNAME, REQUEST_GETSERVERDESC,   REQUEST_GETDATETIME,
    REQUEST_GETUTCDATETIME};
// The array's type and size are deduced from the entries, so all of them must have one type, and a
// code appended here changes size() without a count to keep in step.
inline constexpr std::array kCursorCodes = {REQUEST_CREATECURSOR,
                                            REQUEST_OPENCURSOR,
                                            REQUEST_CLOSECURSOR,
                                            REQUEST_FREECURSOR,
                                            REQUEST_SETINDEXNAME,
                                            REQUEST_SETTOBEGIN,
                                            REQUEST_SETTOEND,
                                            REQUEST_SETTORECNO,
                                            REQUEST_REFRESH,
                                            REQUEST_SETTOCURSOR,
                                            REQUEST_GETCURRECORD,
                                            REQUEST_CLONECURRECORD,
                                            REQUEST_GETNEXTRECORD,
                                            REQUEST_GETPRIORRECORD,
                                            REQUEST_SETTOBOOKMARK,
                                            REQUEST_TEXTINDEXPARAMS,
                                            REQUEST_READFIRSTRECORDBLOCK,
                                            REQUEST_READNEXTRECORDBLOCK,
                                            REQUEST_READPRIORRECORDBLOCK,
                                            REQUEST_READLASTRECORDBLOCK,
                                            REQUEST_READABSOLUTERECORDBLOCK,
                                            REQUEST_READBOOKMARKRECORDBLOCK,
                                            REQUEST_REFRESHRECORDBLOCK};
inline constexpr std::array kRecordCodes = {
    REQUEST_APPENDRECORD,      REQUEST_MODIFYRECORD,     REQUEST_DELETERECORD,    REQUEST_CANCELRECORD,
    REQUEST_FLUSHBUFFERS,      REQUEST_FLUSHOSBUFFERS,   REQUEST_LOCKTABLE,       REQUEST_UNLOCKTABLE,
    REQUEST_UNLOCKRECORD,      REQUEST_LOCKSEMAPHORE,    REQUEST_UNLOCKSEMAPHORE, REQUEST_ADDRECORDBLOCK,
    REQUEST_UPDATERECORDBLOCK, REQUEST_DELETERECORDBLOCK};
inline constexpr std::array kBlobCodes = {REQUEST_OPENBLOB,   REQUEST_FREEBLOB, REQUEST_FREEALLBLOBS,
                                          REQUEST_GETBLOB,    REQUEST_PUTBLOB,  REQUEST_TRUNCATEBLOB,
                                          REQUEST_GETBLOBSIZE};
inline constexpr std::array kSearchCodes = {
    REQUEST_FIND,       REQUEST_LOCATE,         REQUEST_SETRANGE,
    REQUEST_RESETRANGE, REQUEST_ADDEXPRFILTER,  REQUEST_ADDCALLBACKFILTER,
    REQUEST_DROPFILTER, REQUEST_ACTIVATEFILTER, REQUEST_DEACTIVATEFILTER};
// Through TFuzzInput::Choose, byte 7 picks 7 % 6 = 1, REQUEST_PREPARESTMT. With a seventh entry
// appended it would pick 7 % 7 = 0 instead, while bytes 0 to 5 keep their requests; IndexOfCode
// yields only such bytes below the list's size.
inline constexpr std::array kStatementCodes = {REQUEST_CREATESTMT, REQUEST_PREPARESTMT, REQUEST_EXECUTESTMT,
                                               REQUEST_FREESTMT,   REQUEST_SAVERESULT,  REQUEST_PROCEDURE};
// Positions run on across the rows: REQUEST_EMPTYTABLE, third in the second row, is 6.
inline constexpr std::array kMaintenanceCodes = {
    REQUEST_GETDATAHEADER,     REQUEST_TABLESIZE,      REQUEST_CREATETABLE,     REQUEST_ALTERTABLE,
    REQUEST_REPAIRTABLE,       REQUEST_UPGRADETABLE,   REQUEST_EMPTYTABLE,      REQUEST_DELETETABLE,
    REQUEST_RENAMETABLE,       REQUEST_OPTIMIZETABLE,  REQUEST_COPYTABLE,       REQUEST_IMPORTTABLE,
    REQUEST_EXPORTTABLE,       REQUEST_LOADFROMSTREAM, REQUEST_SAVETOSTREAM,    REQUEST_ADDPRIMARYINDEX,
    REQUEST_ADDSECONDARYINDEX, REQUEST_DELETEINDEX,    REQUEST_DELETEALLINDEXES};
// These codes are in kAdminCodes too, where TAdminServed::Send treats two apart: it waits for no
// reply after a ping or a logout, and marks the connection lost after a logout.
inline constexpr std::array kSessionCodes = {REQUEST_CONNECTPARAMS, REQUEST_RECONNECT,        REQUEST_LOGIN,
                                             REQUEST_SESSIONPARAMS, REQUEST_CALLBACKRESPONSE, REQUEST_PING,
                                             REQUEST_LOGOUT};

// The index of code in codes: the first byte of a target's input that asks for it.
inline uint8_t IndexOfCode(std::span<const uint16_t> codes, uint16_t code) {
    // The search runs from the front, so a code listed twice would give its first position.
    const auto found = std::find(codes.begin(), codes.end(), code);
    // Without this check an absent code would give the list's size, which Choose would turn into
    // 0, quietly asking for the first request.
    if (found == codes.end())
        throw std::invalid_argument("request " + std::to_string(code) + " is in no list");
    // The result has to fit one byte, so a list may hold at most 256 codes; position 256 would
    // wrap to 0.
    return static_cast<uint8_t>(found - codes.begin());
}

}  // namespace zeltra::fuzz
