#pragma once
// A session of the engine: the unit that owns databases, passwords and the
// connection to a server. Sessions are created and freed by the engine core.
namespace zeltra {

class TDataEngine;

class TDataSession {
public:
    explicit TDataSession(TDataEngine& engine);
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;
    virtual ~TDataSession();

    // Set while the session runs the application's own code: the session
    // component's work and the engine's trigger, record-error and procedure events.
    bool InEngineEvent() const { return inEngineEvent_; }
    void SetInEngineEvent(bool value) { inEngineEvent_ = value; }

private:
    bool inEngineEvent_ = false;
};

}  // namespace zeltra
