/*
 * Maps handle numbers to shared objects in one table for the process, guarded by one mutex. A
 * lookup hands out a shared pointer, so an object released by one thread lives on while another
 * still uses it.
 */
#include "platform/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/last_error.h"

namespace {

struct THandleTable {
    std::mutex Lock;
    std::unordered_map<HANDLE, std::shared_ptr<THandleObject>> Objects;
    HANDLE Next = 0x100;
};

THandleTable& Table() {
    static THandleTable table;
    return table;
}

}  // namespace

HANDLE AllocateHandle(std::shared_ptr<THandleObject> Object) {
    // 0 stands for no handle; the table does not give it out.
    if (!Object) return 0;
    THandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.Lock);
    // Like Windows, handles are multiples of four; the values are not reused soon.
    do {
        // The first handle is 0x104. Near the upper limit counting starts there again, and numbers
        // still in use are skipped.
        table.Next += 4;
        if (table.Next >= 0x7FFFFFF0) table.Next = 0x104;
    } while (table.Objects.count(table.Next) != 0);
    table.Objects.emplace(table.Next, std::move(Object));
    return table.Next;
}

std::shared_ptr<THandleObject> LookupHandle(HANDLE Handle) {
    THandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.Lock);
    auto it = table.Objects.find(Handle);
    return it == table.Objects.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE Handle) {
    // Declared outside the locked block: a destructor that used the table under the lock would
    // deadlock.
    std::shared_ptr<THandleObject> object;
    {
        THandleTable& table = Table();
        std::lock_guard<std::mutex> guard(table.Lock);
        auto it = table.Objects.find(Handle);
        if (it == table.Objects.end()) return false;
        object = std::move(it->second);
        table.Objects.erase(it);
    }
    return true;  // the object goes when its last user lets it go, outside the lock
}

BOOL CloseHandle(HANDLE hObject) {
    auto object = LookupHandle(hObject);
    if (!object || !object->ClosedByCloseHandle() || !ReleaseHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}
