#include "platform/window_table_internal.h"

struct TWindowTable::TState {};

TWindowTable::TWindowTable() : F(std::make_unique<TState>()) {}
TWindowTable::~TWindowTable() = default;

HWND TWindowTable::CreateWindow(const TWindowSpec&) {
    return 0;
}
bool TWindowTable::DestroyWindow(HWND) {
    return false;
}
bool TWindowTable::DestroyChildren(HWND) {
    return false;
}
void TWindowTable::DestroyProcessWindows(DWORD) {}
void TWindowTable::Clear() {}
bool TWindowTable::SetText(HWND, const QString&) {
    return false;
}
bool TWindowTable::SetStyle(HWND, DWORD) {
    return false;
}
bool TWindowTable::ChangeStyle(HWND, DWORD, DWORD) {
    return false;
}
bool TWindowTable::ShowWindow(HWND, bool) {
    return false;
}
bool TWindowTable::EnableWindow(HWND, bool) {
    return false;
}
bool TWindowTable::SetChecked(HWND, bool) {
    return false;
}
bool TWindowTable::SetProgressRange(HWND, int, int) {
    return false;
}
bool TWindowTable::SetProgressPosition(HWND, int) {
    return false;
}
bool TWindowTable::SetFocus(HWND) {
    return false;
}
bool TWindowTable::SetThreadFocus(DWORD, HWND) {
    return false;
}
bool TWindowTable::SetRect(HWND, const RECT&) {
    return false;
}
bool TWindowTable::IsWindow(HWND) const {
    return false;
}
std::optional<TWindowRecord> TWindowTable::Window(HWND) const {
    return std::nullopt;
}
std::vector<HWND> TWindowTable::Children(HWND) const {
    return {};
}
std::vector<HWND> TWindowTable::Descendants(HWND) const {
    return {};
}
std::vector<HWND> TWindowTable::TopLevelWindows() const {
    return {};
}
std::vector<HWND> TWindowTable::ProcessWindows(DWORD) const {
    return {};
}
HWND TWindowTable::FindWindowByCaption(HWND, const QString&) const {
    return 0;
}
HWND TWindowTable::ThreadFocus(DWORD) const {
    return 0;
}
bool TWindowTable::ClickButton(HWND) {
    return false;
}
bool TWindowTable::PressReturn(HWND) {
    return false;
}
bool TWindowTable::RequestClose(HWND) {
    return false;
}
void TWindowTable::SetOwner(DWORD, std::shared_ptr<TWindowOwner>) {}
std::shared_ptr<TWindowOwner> TWindowTable::Owner(DWORD) const {
    return nullptr;
}
void TWindowTable::SetScheduler(TWindowScheduler*) {}
bool TWindowTable::Post(HWND, UINT, WPARAM, LPARAM) {
    return false;
}
int TWindowTable::DeliverPosted(DWORD) {
    return 0;
}
bool TWindowTable::HasPosted(DWORD) const {
    return false;
}
std::vector<TPostedMessage> TWindowTable::Posted() const {
    return {};
}
int TWindowTable::AddListener(std::function<void()>) {
    return 0;
}
void TWindowTable::RemoveListener(int) {}
quint64 TWindowTable::ChangeCount() const {
    return 0;
}

TWindowTable& WindowTable() {
    static TWindowTable table;
    return table;
}

int DeliverPostedWindowMessages() {
    return WindowTable().DeliverPosted(0);
}
