#pragma once
// What the engine core needs of a session. Sessions belong to the storage
// layer above (TDataSession, which implements this); the core owns them,
// lists them, marks them while the application's event code runs and hands
// them to the hooks, through this interface only. A hook that needs the
// storage session casts down to TDataSession.
namespace zeltra {

class TDataSession;

class IEngineSession {
public:
    virtual ~IEngineSession() = default;
    // Set while the session runs the application's own code.
    virtual bool InEngineEvent() const = 0;
    virtual void SetInEngineEvent(bool value) = 0;
};

}  // namespace zeltra
