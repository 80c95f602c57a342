#pragma once
// The process's table of kernel handles: files, searches and, later,
// processes and other objects. A handle names one object until it is closed;
// the object lives while a call still uses it.
#include <memory>

#include "platform/win_types.h"

class THandleObject {
public:
    virtual ~THandleObject() = default;
    // Whether CloseHandle may close this kind of object (a search is closed by FindClose).
    virtual bool ClosedByCloseHandle() const { return true; }
};

HANDLE AllocateHandle(std::shared_ptr<THandleObject> Object);
std::shared_ptr<THandleObject> LookupHandle(HANDLE Handle);
// Removes the handle from the table; false when it names nothing.
bool ReleaseHandle(HANDLE Handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE Handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(Handle));
}

// Closes any handle that CloseHandle may close; ERROR_INVALID_HANDLE otherwise.
BOOL CloseHandle(HANDLE hObject);
