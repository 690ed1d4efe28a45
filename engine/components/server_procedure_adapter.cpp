// The engine component's server procedure event: the core calls it on the
// connection thread of the client that called the procedure. The handler
// sees the call's parameters in its session's RemoteParams and leaves the
// results there.
#include <memory>

#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {

void TZELTRAEngine::DoServerProcedure(IEngineSession& core, const rtl::ShortString& procedureName,
                                      const TServerProcedureParams& input, TServerProcedureParams& output) {
    output = TServerProcedureParams{};
    if (!OnServerProcedure) return;
    TZELTRASession* session = SessionOf(core);
    // A server's client session has no component of its own: one is made
    // around it for the call and never frees it.
    std::unique_ptr<TZELTRASession> made;
    if (session == nullptr) {
        auto* coreSession = dynamic_cast<TDataSession*>(&core);
        if (coreSession == nullptr) return;
        made = std::make_unique<TZELTRASession>(nullptr);
        made->AttachCoreSession(*coreSession);
        session = made.get();
    }
    const std::vector<TFieldDefinition> definitions = ProcedureParamDefinitions(input);
    TZELTRAParams& params = session->RemoteParams();
    params.LoadFromParamDefs(
        definitions, input.Values,
        [&input](uint32_t handle) -> std::span<const uint8_t> { return input.Blobs.at(handle); });
    OnServerProcedure(*this, *session, procedureName.str());
    output = ToProcedureParams(params.BuildParamDefs());
}

}  // namespace zeltra
