#include "core/program_update_checker.h"

#include <vector>

#include "core/start_up.h"
#include "core/system_helpers.h"

namespace {

// The retired checks: main thread only.
std::vector<std::unique_ptr<TProgramUpdateChecker>>& Retired() {
    static std::vector<std::unique_ptr<TProgramUpdateChecker>> retired;
    return retired;
}

}  // namespace

TProgramUpdateChecker::TProgramUpdateChecker(int ProductCode) : FProductCode(ProductCode) {}

TProgramUpdateChecker::~TProgramUpdateChecker() {
    // Execute calls the virtual download of this class and of subclasses:
    // the thread ends before any of them is gone.
    Terminate();
    WaitFor();
}

QString TProgramUpdateChecker::RequestUrl() const {
    return WebServiceBase() + QStringLiteral("services/hx/get_version.php?product=") +
           QString::number(FProductCode);
}

bool TProgramUpdateChecker::DownloadURL_NOCache(const QString& aUrl, QString& s) {
    return ::DownloadURL_NOCache(aUrl, s, kMaxVersionReplySize);
}

void TProgramUpdateChecker::Execute() {
    Priority = tpLowest;
    QString reply;
    try {
        // A failed download leaves nothing in the text: an empty reply.
        DownloadURL_NOCache(RequestUrl(), reply);
        reply = reply.trimmed();
        // Control characters are trimmed as blanks are.
        qsizetype first = 0, last = reply.size();
        while (first < last && reply[first].unicode() < 32) ++first;
        while (last > first && reply[last - 1].unicode() < 32) --last;
        reply = reply.mid(first, last - first).trimmed();
    } catch (...) {
        reply.clear();
    }
    // A check told to end delivers nothing: its download may have been cut
    // off half-way, and whoever waited for it is going.
    if (Terminated()) return;
    FServerResponse = reply;
    try {
        Synchronize([this] { DoOnDone(); });
    } catch (...) {
        // A handler's fault is the handler's; the thread ends normally.
    }
}

void TProgramUpdateChecker::DoOnDone() {
    if (OnDone) {
        // The handler may retire this very check: it is called from a copy.
        const auto handler = OnDone;
        handler(FServerResponse);
    }
}

void RetireUpdateChecker(std::unique_ptr<TProgramUpdateChecker> Checker) {
    if (!Checker) return;
    Checker->OnDone = nullptr;
    Retired().push_back(std::move(Checker));
    FreeEndedUpdateCheckers();
}

int FreeEndedUpdateCheckers() {
    auto& retired = Retired();
    int running = 0;
    for (auto it = retired.begin(); it != retired.end();) {
        if ((*it)->Finished() || !(*it)->Started()) {
            it = retired.erase(it);
        } else {
            ++running;
            ++it;
        }
    }
    return running;
}

void WaitForUpdateCheckers() {
    auto& retired = Retired();
    for (auto& checker : retired) checker->WaitFor();
    retired.clear();
}
