// The targeted scans' object: creation, options, progress and the helpers
// every scan uses. The scans themselves live in the scans_*.cpp files.
#include "hivescrub/registry_special_scanners.h"

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/clock.h"
#include "platform/registry_api.h"

namespace {

constexpr int kErrorListSize = 300;
constexpr DWORD kReportInterval = 1000;
// The caller number the scans' read-only accessors report.
constexpr int kScannerCallerID = 3111;

}  // namespace

// Switches the shared analyzer to one registry view for the guard's lifetime. FBefore takes the
// old view in the initializer list, before the body changes it, so nested guards restore correctly
// as long as they end in reverse order.
TRegistrySpecialScanners::TKeyView::TKeyView(TRegistryDataAnalyzer& RDA, bool Do64BitView)
    : FRDA(RDA), FBefore(RDA.KeysIn64BitView()) {
    FRDA.SetKeysIn64BitView(Do64BitView);
}

TRegistrySpecialScanners::TKeyView::~TKeyView() {
    FRDA.SetKeysIn64BitView(FBefore);
}

// The analyzer is the scanner's own object, filled from RDA when one is given and left at its
// defaults when RDA is null. FastRegistryCache is kept as a plain pointer that the destructor does
// not free, so it must outlive the scanner and the accessors set up with it.
TRegistrySpecialScanners::TRegistrySpecialScanners(TRegistryDataAnalyzer* RDA,
                                                   TFastRegistryCache* FastRegistryCache,
                                                   const QString& SessionID)
    : FErrors(std::make_unique<TRegErrorList>(kErrorListSize)),
      FRDA(std::make_unique<TRegistryDataAnalyzer>()),
      FSessionID(SessionID),
      FContainsValidPathsCache(
          std::make_unique<TFastIntStringCache>(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT)),
      FListPathsCache(
          std::make_unique<TFastStringListCache>(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT)),
      FGetOleDataCache(std::make_unique<TFastStringCache>(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT)),
      FFastRegistryCache(FastRegistryCache) {
    if (RDA) FRDA->CopyFrom(*RDA);
}

std::unique_ptr<TRegistrySpecialScanners> TRegistrySpecialScanners::Create(
    TRegistryDataAnalyzer* RDA, TFastRegistryCache* FastRegistryCache, const QString& SessionID) {
    return std::make_unique<TRegistrySpecialScanners>(RDA, FastRegistryCache, SessionID);
}

TRegistrySpecialScanners::~TRegistrySpecialScanners() {
    FMetaDB.reset();
    FContainsValidPathsCache.reset();
    FListPathsCache.reset();
    FGetOleDataCache.reset();
    FRDA.reset();
    FErrors.reset();
}

void TRegistrySpecialScanners::SetOptions(const TScanOptions& Options) {
    // This comparison has to come before the copy below, which overwrites the old directory. A
    // change of letter case alone keeps the loaded database.
    if (Options.ConfDir.compare(FOptions.ConfDir, Qt::CaseInsensitive) != 0) {
        FMetaDB.reset();
        // Cleared together with the pointer, or the dropped database would still be marked as
        // read.
        FMetaDBRead = false;
    }
    CopyTScanOptions(FOptions, Options);
    FRDA->SetOptions(FOptions);
}

void TRegistrySpecialScanners::DoUpdateValues() {
    const DWORD now = GetTickCount();
    // Unsigned subtraction keeps the interval right when the tick count wraps: a last report at
    // 4294967040 and a now of 200 give 456, still below 1000, so nothing is reported.
    if (now - FLastValueUpdate < kReportInterval) return;
    FLastValueUpdate = now;
    if (OnUpdateValues) OnUpdateValues(this, FSessionID, FKeysAnalyzed, FEntriesAnalyzed);
    // The handler gets the counts since the previous report, not running totals. They restart even
    // when no handler is set.
    FKeysAnalyzed = 0;
    FEntriesAnalyzed = 0;
}

// Hands over what DoUpdateValues has not yet reported and zeroes it, so no key or value is counted
// twice. The report clock is left alone.
void TRegistrySpecialScanners::TakeCounts(int& Keys, int& Values) {
    Keys = FKeysAnalyzed;
    Values = FEntriesAnalyzed;
    FKeysAnalyzed = 0;
    FEntriesAnalyzed = 0;
}

std::unique_ptr<TFastRegistry> TRegistrySpecialScanners::NewAccessor(bool Do64BitView) const {
    auto reg = std::make_unique<TFastRegistry>(true, kScannerCallerID, Do64BitView, true);
    reg->SetupCacheMode(FFastRegistryCache);
    return reg;
}

std::unique_ptr<TFastRegistry> TRegistrySpecialScanners::NewRetryingAccessor() const {
    auto reg = std::make_unique<TFastRegistry>(true, kScannerCallerID, false, false);
    reg->SetupCacheMode(FFastRegistryCache);
    return reg;
}

bool TRegistrySpecialScanners::ViewRedirects(const QString& Key) {
    const qsizetype slash = Key.indexOf(u'\\');
    const QString root = slash < 0 ? Key : Key.left(slash);
    // The added backslash lets "HKEY_LOCAL_MACHINE\Software" itself pass the prefix test below,
    // while "HKEY_LOCAL_MACHINE\SoftwareX" fails it.
    const QString rest = slash < 0 ? QString() : Key.mid(slash + 1) + u'\\';
    if (root.compare(u"HKEY_CLASSES_ROOT", Qt::CaseInsensitive) == 0) return true;
    if (root.compare(u"HKEY_LOCAL_MACHINE", Qt::CaseInsensitive) == 0)
        return rest.startsWith(u"Software\\", Qt::CaseInsensitive);
    return false;
}

// Gives the spelling that names a 32-bit view key explicitly. Access without KEY_WOW64_64KEY
// counts as the 32-bit view, and Key comes back unchanged wherever respelling does not apply.
QString TRegistrySpecialScanners::SpellKey(const QString& Key, DWORD RealAccess) {
    if (!Is64bitWindows() || (RealAccess & KEY_WOW64_64KEY) != 0) return Key;
    if (!ViewRedirects(Key)) return Key;
    const QString spelled = ReformatRegKey(Key, QString(), REGISTRY_VIEW_32, true);
    if (spelled.compare(Key, Qt::CaseInsensitive) == 0) return Key;
    // Already spelled through Wow6432Node, or a key both views share.
    if (Key.contains(QStringLiteral("\\Wow6432Node\\"), Qt::CaseInsensitive)) return Key;
    if (IsSharedWowKey(spelled)) return Key;
    return spelled;
}

// Only the verdict on the file name counts; a result other than arInvalid gives false.
bool TRegistrySpecialScanners::IsInvalid(const QString& Data) {
    return FRDA->AnalyzeData(Data).Filename == arInvalid;
}
