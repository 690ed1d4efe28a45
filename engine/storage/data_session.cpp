/*
 * Creates and destroys a session, keeping nothing of the engine passed.
 */
#include "engine/storage/data_session.h"

namespace zeltra {

TDataSession::TDataSession(TDataEngine& /*engine*/) {}

TDataSession::~TDataSession() = default;

}  // namespace zeltra
