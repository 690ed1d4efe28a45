/*
 * Pins the names given to 16-bit request codes. The first test looks chosen codes up through the
 * engine object, including unassigned codes that give an empty name. The second sweeps the full
 * code range through the free function and checks prefix, uniqueness and total.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "engine/foundation/core/data_engine.h"

namespace zeltra {
namespace {

TEST(RequestCodes, NamesByCode) {
    struct Case {
        uint16_t code;
        const char* name;
    };
    const Case cases[] = {
        {0, "REQUEST_CONNECTPARAMS"},
        {1, "REQUEST_PING"},
        {2, ""},
        {40, "REQUEST_SESSIONPARAMS"},
        {41, "REQUEST_DELALLMEMTABLES"},
        {130, "REQUEST_ROLLBACKTRANS"},
        {131, "REQUEST_BACKUP"},
        {133, "REQUEST_RESTORE"},
        {134, ""},
        {450, "REQUEST_TABLEEXISTS"},
        {451, "REQUEST_TABLESIZE"},
        {460, ""},
        {780, "REQUEST_CALLBACKRESPONSE"},
        {840, ""},
        {900, "REQUEST_GETDBNAMES"},
        {901, "REQUEST_GETPROCNAMES"},
        {990, "REQUEST_GETDBUSER"},
        {991, "REQUEST_GETPROCUSER"},
        {1171, "REQUEST_GETMAINTHREADCACHESIZE"},
        {1181, "REQUEST_GETADMINTHREADCACHESIZE"},
        {1251, "REQUEST_PROCEDURE"},
        {1260, ""},
        {1360, "REQUEST_DELETERECORDBLOCK"},
        {1361, ""},
        {65535, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetDataEngine().GetRequestName(c.code).view(), c.name) << c.code;
    }
}

TEST(RequestCodes, EveryNamedCodeHasItsOwnName) {
    std::set<std::string> names;
    int named = 0;
    // The counter is wider than the code because a uint16_t would wrap from 65535 to 0 and the
    // loop would not end.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const std::string name = RequestName(static_cast<uint16_t>(code)).str();
        if (name.empty()) continue;
        ++named;
        EXPECT_TRUE(name.starts_with("REQUEST_")) << code;
        // insert gives false in second when an earlier code already had this name.
        EXPECT_TRUE(names.insert(name).second) << name << " used twice";
    }
    // Adding or removing a named code has to change this total as well.
    EXPECT_EQ(named, 153);
}

}  // namespace
}  // namespace zeltra
