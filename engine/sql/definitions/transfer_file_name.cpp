/*
 * Turns the file name of an EXPORT or IMPORT into the name to open. The kind of session decides: a
 * local one gets its name back unchanged, while a server session's name must first pass a test for
 * a bare name without an engine extension, and then has the database's directory put in front. The
 * test looks only at the text of the name, not at the disk.
 */
#include "engine/sql/definitions/transfer_file_name.h"

#include <algorithm>
#include <array>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/text/path_names.h"
#include "engine/sql/sql_messages.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

bool HasEngineExtension(std::string_view name) {
    const TDataEngine& engine = GetDataEngine();
    const std::array<const rtl::ShortString*, 9> extensions = {
        &engine.TableDataExtension,        &engine.TableIndexExtension,
        &engine.TableBlobExtension,        &engine.TableDataBackupExtension,
        &engine.TableIndexBackupExtension, &engine.TableBlobBackupExtension,
        &engine.TableDataUpgradeExtension, &engine.TableIndexUpgradeExtension,
        &engine.TableBlobUpgradeExtension};
    // The extension runs from the last dot and includes it, so "a.b.txt" is judged by ".txt"
    // alone. A name without a dot has nothing to compare.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot);
    const std::string_view lockFile = engine.LockFileName.view();
    const std::size_t lockDot = lockFile.rfind('.');
    // The lock file is recognised by its extension, so any other name that ends the same way is
    // refused too.
    if (lockDot != std::string_view::npos && rtl::AnsiSameText(extension, lockFile.substr(lockDot)))
        return true;
    return std::ranges::any_of(extensions, [&](const rtl::ShortString* known) {
        return rtl::AnsiSameText(extension, known->view());
    });
}

bool IsPlainFileName(std::string_view name) {
    // The colon counts as a separator because on Windows "C:x" names a drive without any slash.
    const bool hasSeparator = name.find_first_of("\\/:") != std::string_view::npos;
    return !name.empty() && !hasSeparator && name != "." && name != ".." && !HasEngineExtension(name);
}

}  // namespace

rtl::ShortString TransferFileName(const TDataDirectory& database, const rtl::ShortString& name) {
    if (!database.Session().IsServerSession()) return name;
    if (!IsPlainFileName(name.view()))
        GetDataEngine().RaiseError(ZELTRA_SQLEXEC,
                                   {.TableName = database.GetDisplayName(),
                                    .Detail = std::string(sqltext::kServerFileName) + name.str()});
    return rtl::ShortString(AddPathDelimiter(database.Directory()).str() + name.str());
}

}  // namespace zeltra
