/*
 * Installs a set of core services whose callbacks answer from this object's public fields and take
 * the set away again when the object goes. The fields are read at call time, so a test may change
 * an answer between two calls, and the questions asked are appended in order for it to check. The
 * callbacks hold a plain pointer to the object, so no copy of them may be used after it is gone.
 */
#include "support/fake_core_services.h"

#include <QObject>
#include <QWidget>

#include "foundation/fast_string_utils.h"
#include "platform/win_types.h"

namespace {

bool Listed(const QStringList& Paths, const QString& Path) {
    for (const QString& p : Paths)
        if (StringCompareEx(p, Path, false, false, true)) return true;
    return false;
}

}  // namespace

TFakeCoreServices::TFakeCoreServices() {
    TCoreServices s;
    s.IsDangerousFile = [this](const QString& Filename) {
        AskedFiles << Filename;
        return Listed(DangerousFiles, Filename);
    };
    // A folder asked about as part of a file name is recorded too, but the answer is then no even
    // for a listed folder.
    s.IsDangerousDir = [this](const QString& Dir, bool PartOfFilename) {
        AskedDirs << Dir;
        return !PartOfFilename && Listed(DangerousDirs, Dir);
    };
    s.DebugMode = [this] { return DebugMode; };
    s.DevelopMode = [this] { return DevelopMode; };
    s.GlobalIgnoreList = [this]() -> const TIgnoreList* {
        return HasGlobalIgnoreList ? &GlobalIgnoreListData : nullptr;
    };
    s.GetData = [this](const QString& Section, const QString& SubSection, const QString& Name,
                       const QString& Def) {
        const QString key = SettingsKey(Section, SubSection, Name);
        // The first default sticks: asked with "1" and later with "0", a key the test did not set
        // gives "1" both times.
        if (!Settings.contains(key)) Settings.insert(key, Def);
        return Settings.value(key);
    };
    s.ShowErrorMessage = [this](QWidget*, const QString& Text) { ErrorMessages << Text; };
    s.ShowConfirmation = [this](QWidget*, const QString& Text, bool AllowCancel, bool AllowCaching) {
        Confirmations.append({Text, AllowCancel, AllowCaching});
        // Queued answers are used up from the front: with one IDNO queued, the first question gets
        // IDNO and the second IDYES.
        if (ConfirmationAnswers.empty()) return IDYES;
        const int answer = ConfirmationAnswers.front();
        ConfirmationAnswers.pop_front();
        return answer;
    };
    // The search starts at Parent itself and climbs to the nearest window; a null Parent, or a
    // chain without a window, gives null.
    s.GetForm = [](QObject* Parent) -> QWidget* {
        for (QObject* o = Parent; o; o = o->parent()) {
            auto* widget = qobject_cast<QWidget*>(o);
            if (widget && widget->isWindow()) return widget;
        }
        return nullptr;
    };
    s.SaveListAs = [this](int Index) { return SaveListAsTexts.value(Index); };
    s.Infos = [this](int Index) { return InfoTexts.value(Index); };
    s.Confirmations = [this](int Index) { return ConfirmationTexts.value(Index); };
    s.ProductFullName = [this] { return ProductFullName; };
    s.ProgramDir = [this] { return ProgramDir; };
    SetCoreServices(s);
}

TFakeCoreServices::~TFakeCoreServices() {
    ResetCoreServices();
}

QString TFakeCoreServices::SettingsKey(const QString& Section, const QString& SubSection,
                                       const QString& Name) {
    return Section + u'|' + SubSection + u'|' + Name;
}
