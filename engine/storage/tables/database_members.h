#pragma once
// What a database asks of the cursors and SQL statements registered with it.
// They live in the layers above storage (cursors, SQL) and implement these;
// a database that goes releases and frees each one still registered.
namespace zeltra {

class IDatabaseCursor {
public:
    virtual ~IDatabaseCursor() = default;
    // Closes the cursor and frees what it holds; it stays registered.
    virtual void FreeCursor() = 0;
    // Server side: points the cursor's callbacks at the thread now serving it.
    virtual void SetCallbackThread(void* thread) = 0;
};

class IDatabaseStatement {
public:
    virtual ~IDatabaseStatement() = default;
    virtual void FreeStatement() = 0;
    virtual void SetCallbackThread(void* thread) = 0;
};

}  // namespace zeltra
