#pragma once
// Releasing an object through the variable that holds it. The variable is
// emptied before the object is destroyed, so a second release through it does
// nothing, and an exception leaving the destructor is swallowed. (A destructor
// only lets one out when it is declared noexcept(false); any other would end
// the program before it got here.)
#include <memory>

template <class T, class D>
void SafeFreeAndNil(std::unique_ptr<T, D>& obj) noexcept {
    T* object = obj.release();
    if (object == nullptr) return;
    try {
        obj.get_deleter()(object);
    } catch (...) {
    }
}

template <class T>
void SafeFreeAndNil(T*& obj) noexcept {
    T* object = obj;
    if (object == nullptr) return;
    obj = nullptr;
    try {
        delete object;
    } catch (...) {
    }
}
