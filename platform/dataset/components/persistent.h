#pragma once
// The root of the framework's objects that copy their state from one another
// (Assign) and know the object that owns them.
#include <string>

namespace dataset {

class TPersistent {
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;
    virtual ~TPersistent() = default;

    // The class's own name, without its namespace ("TIntegerField").
    std::string ClassName() const;

    // Takes Source's state. Each class accepts the sources it knows; by
    // default the source is asked to assign itself to this one (AssignTo).
    virtual void Assign(const TPersistent& source);
    // Gives this object's state to Dest; by default a class knows no
    // destination and raises EConvertError "Cannot assign a %s to a %s".
    virtual void AssignTo(TPersistent& dest) const;

    virtual TPersistent* GetOwner() const { return nullptr; }
};

}  // namespace dataset
