/*
 * Ties a component to a core database through its session and keeps name, session membership and
 * open state in step. The text setters share ChangeAllowed, which only stores values during
 * loading; Loaded then does the binding they left out. DoConnect binds and activates the session
 * before it asks the core session for the directory, and DoDisconnect closes the datasets before
 * it lets go of that directory. A non-null core_ is what connected means, and attached_ tells a
 * borrowed core database from one opened here.
 */
#include "engine/components/database_component.h"

#include <algorithm>

#include "engine/components/component_messages.h"
#include "engine/components/component_text.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/core/dataset.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

TZELTRADatabase::TZELTRADatabase(dataset::TComponent* owner) : TCustomConnection(owner) {
    StartComponents();
    // An owner that is a session wins over the default one. The session's name is stored directly,
    // not through SetSessionName, because the session is already joined and needs no lookup.
    auto* session = dynamic_cast<TZELTRASession*>(owner);
    if (session == nullptr) session = DefaultSession;
    JoinSession(session);
    if (session != nullptr) sessionName_ = session->SessionName();
}

TZELTRADatabase::~TZELTRADatabase() {
    Destroying();
    // An exception that left a destructor would end the program, so a failing close is handed to
    // the application's handler. The session is left in either case, so it keeps no pointer to a
    // freed database.
    try {
        Close();
    } catch (...) {
        dataset::HandleApplicationException();
    }
    JoinSession(nullptr);
}

std::string TZELTRADatabase::EngineVersion() {
    return kEngineVersionText;
}

void TZELTRADatabase::JoinSession(TZELTRASession* session) {
    if (session == session_) return;
    // The old session drops the database before the new one takes it, so it is registered with one
    // session at a time.
    if (session_ != nullptr) session_->RemoveDatabase(this);
    session_ = session;
    if (session_ != nullptr) session_->AddDatabase(this);
}

void TZELTRADatabase::LeaveSession(bool sessionWasDefault) {
    // Ownership has to be read before session_ is cleared. With session_ null, the Close below
    // drops core_ without asking the core session to close the directory.
    const bool owned = Owner() == session_;
    session_ = nullptr;
    if (owned || sessionWasDefault) return;
    Close();
    SetSessionName("");
}

// ---- Checks ------------------------------------------------------------------

void TZELTRADatabase::CheckConnected() const {
    if (!Connected()) dataset::DatabaseError(messages::kDatabaseClosed);
}

void TZELTRADatabase::CheckNotConnected() const {
    if (Connected()) dataset::DatabaseError(messages::kDatabaseOpen);
}

void TZELTRADatabase::CheckDatabaseName() const {
    if (databaseName_.empty() && !temporary_) dataset::DatabaseError(messages::kDatabaseNameMissing);
}

// ---- Properties --------------------------------------------------------------

bool TZELTRADatabase::ChangeAllowed(std::string& stored, const std::string& value) {
    // While loading, properties arrive in no dependable order, so the text is stored unchecked and
    // the caller is told to stop. An unchanged value also stops the caller, before the open check,
    // so rewriting the present value of an open database raises nothing.
    if (IsLoading()) {
        stored = value;
        return false;
    }
    if (value == stored) return false;
    CheckNotConnected();
    return true;
}

void TZELTRADatabase::SetDatabaseName(const std::string& value) {
    const std::string name = WithEngineDelimiters(value);
    if (!ChangeAllowed(databaseName_, name)) return;
    if (!name.empty() && !temporary_ && IsPathName(Cut(name)))
        dataset::DatabaseErrorFmt(messages::kDatabaseNameInvalid, {name});
    // Runs before the name is stored, so a clash leaves the old name in place. It can free another
    // database component on the way.
    CheckUniqueName(name);
    databaseName_ = name;
}

void TZELTRADatabase::SetDirectory(const std::string& value) {
    const std::string directory = WithEngineDelimiters(value);
    if (!ChangeAllowed(directory_, directory)) return;
    directory_ = RemoveTrailingDelimiters(Cut(directory)).str();
}

void TZELTRADatabase::SetRemoteDatabase(const std::string& value) {
    // Normalized and trimmed before the comparison, so the same name written with "/" for "\"
    // counts as no change.
    const std::string name = TrimPathDelimiters(NormalizePathDelimiters(Cut(value))).str();
    if (ChangeAllowed(remoteDatabase_, name)) remoteDatabase_ = name;
}

void TZELTRADatabase::SetSessionName(const std::string& value) {
    if (!ChangeAllowed(sessionName_, value)) return;
    sessionName_ = value;
    BindSession(false);
}

void TZELTRADatabase::SetKeepConnection(bool value) {
    if (value == keepConnection_) return;
    keepConnection_ = value;
    if (!value && userCount_ == 0) Close();
}

void TZELTRADatabase::SetKeepTablesOpen(bool value) {
    // The setting is handed over when the directory is opened, so a later change would not reach
    // the open database.
    CheckNotConnected();
    keepTablesOpen_ = value;
}

// ---- Session -----------------------------------------------------------------

void TZELTRADatabase::BindSession(bool required) {
    // Without Required, an unknown session name is no error: the database stays with the session
    // it has until it must connect.
    TZELTRASession* session =
        required ? &GlobalEngine->GetSession(sessionName_) : GlobalEngine->FindSession(sessionName_);
    if (session != nullptr) JoinSession(session);
    try {
        CheckUniqueName(databaseName_);
    } catch (...) {
        // The session has already been joined, so the clashing name is cleared rather than left as
        // a second database of that name in it.
        databaseName_.clear();
        throw;
    }
    if (required) session_->SetActive(true);
}

void TZELTRADatabase::CheckUniqueName(const std::string& name) {
    if (name.empty() || session_ == nullptr) return;
    TZELTRADatabase* other = session_->FindDatabase(name);
    if (other == nullptr || other == this) return;
    if (!other->Temporary() || other->UserCount() > 0)
        dataset::DatabaseErrorFmt(messages::kDatabaseNameExists, {name});
    // The destructor closes the database and takes it out of the session's list, which makes the
    // name free.
    delete other;
}

// ---- Connecting --------------------------------------------------------------

void TZELTRADatabase::DoConnect() {
    if (Connected()) return;
    CheckDatabaseName();
    BindSession(true);
    session_->SetActive(true);
    TDataSession& coreSession = *session_->CoreSession();
    const rtl::ShortString stripped = TrimPathDelimiters(Cut(databaseName_));
    rtl::ShortString name;
    rtl::ShortString directory;
    // A remote session gets the remote name and an empty directory. The in-memory database gets
    // its directory from the core session. Otherwise the name is passed only if it is not a path:
    // "Sales" goes with its directory, while "data\sales" goes as an empty name plus the
    // directory.
    if (coreSession.Remote()) {
        name = Cut(remoteDatabase_);
    } else if (IsInMemoryDirectory(stripped)) {
        name = stripped;
        coreSession.DoGetDatabaseDirectory(stripped, directory);
    } else {
        // A folder named as the database (a temporary database of a path) is
        // known to the engine by its folder alone.
        if (!IsPathName(stripped)) name = stripped;
        directory = Cut(directory_);
    }
    core_ = &coreSession.OpenDataDirectory(name, directory, keepTablesOpen_, false);
    attached_ = false;
}

void TZELTRADatabase::DoDisconnect() {
    if (!Connected()) return;
    // Datasets close while the core database still exists. An attached one is then just released,
    // since somebody else opened it.
    CloseDataSets();
    if (attached_) {
        attached_ = false;
    } else if (session_ != nullptr && session_->CoreSession() != nullptr) {
        session_->CoreSession()->CloseDataDirectory(core_);
    }
    core_ = nullptr;
    userCount_ = 0;
}

void TZELTRADatabase::CloseDataSets() {
    while (DataSetCount() > 0) {
        // Taken from the end, and unregistered explicitly, so the count falls on each pass and the
        // loop ends.
        dataset::TDataSet* dataSet = DataSets(DataSetCount() - 1);
        dataSet->Close();
        UnRegisterClient(dataSet);
    }
}

void TZELTRADatabase::Loaded() {
    TCustomConnection::Loaded();
    // The setters skipped session lookup and the duplicate name check during loading; with all
    // properties read, both are made up for here.
    if (!Connected()) BindSession(false);
}

void TZELTRADatabase::AttachCoreDatabase(TDataDirectory& database) {
    core_ = &database;
    attached_ = true;
    // Written past the setters, which would refuse them now that core_ makes the database
    // connected.
    databaseName_ = database.DatabaseName().str();
    directory_ = database.Directory().str();
}

// ---- Transactions ------------------------------------------------------------

bool TZELTRADatabase::InTransaction() const {
    return core_ != nullptr && core_->InTransaction();
}

void TZELTRADatabase::StartTransaction(const std::vector<std::string>& tables) {
    CheckConnected();
    // Transactions do not nest: a second start is refused, not counted.
    if (core_->InTransaction()) dataset::DatabaseErrorFmt(messages::kTransactionActive, {databaseName_});
    std::vector<rtl::ShortString> names;
    for (const std::string& table : tables) names.push_back(Cut(table));
    core_->StartTransaction(names);
}

void TZELTRADatabase::Commit(bool forceFlush) {
    CheckConnected();
    EndTransaction(true, forceFlush);
}

void TZELTRADatabase::Rollback() {
    CheckConnected();
    EndTransaction(false, false);
}

void TZELTRADatabase::EndTransaction(bool commit, bool forceFlush) {
    // Uses core_ without a null test, so callers run CheckConnected first.
    if (!core_->InTransaction()) dataset::DatabaseErrorFmt(messages::kNoTransaction, {databaseName_});
    if (commit)
        core_->CommitTransaction(forceFlush, true);
    else
        core_->RollbackTransaction();
}

}  // namespace zeltra
