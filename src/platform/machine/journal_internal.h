#pragma once
// An append-only list of records that several threads may add to and tests
// read back: the shell's and the session's journals.
#include <mutex>
#include <vector>

template <typename T>
class TJournal {
public:
    void Add(const T& Entry) {
        std::lock_guard<std::mutex> guard(FLock);
        FEntries.push_back(Entry);
    }
    std::vector<T> Entries() const {
        std::lock_guard<std::mutex> guard(FLock);
        return FEntries;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(FLock);
        FEntries.clear();
    }

private:
    mutable std::mutex FLock;
    std::vector<T> FEntries;
};
