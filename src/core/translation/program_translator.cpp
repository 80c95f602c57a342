/*
 * Switches the program to another language file. The shared translator loads the file and rewrites
 * the windows and bound texts; after that the safety net and the message manager are given their
 * wording from L, and the file's name goes into the settings. The order matters, since the later
 * steps read L once the translator has refreshed it. When the translator refuses the file, English
 * is loaded instead and the change goes on, but the result is false. While the program is
 * starting, the file's own message is not shown and the settings are not flushed.
 */
#include "core/program_translator.h"

#include "core/cust_types.h"
#include "core/message_manager.h"
#include "core/safety_net.h"
#include "core/settings_manager.h"
#include "core/trans_handler.h"
#include "core/translation_file_reader.h"
#include "foundation/core_services.h"
#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "platform/message_box.h"

namespace {

void ShowPlainMessage(const QString& Text, UINT Type) {
    MessageBoxW(0, Text, Product.Name, Type);
}

// An error line for the active window, through the message manager.
void ShowLanguageError(const QString& Text) {
    CoreServices().ShowErrorMessage(nullptr, Text);
}

}  // namespace

// The error's own wording comes from L, which may hold no text for it; the built-in sentence then
// takes its place, so the user still learns which file was refused.
QString LanguageFileError(const QString& Filename) {
    QString text = L.Errors[39];
    if (text.isEmpty())
        text = QStringLiteral(
            "The file \"{1}\" is for another version of this program, it might not work in this version.");
    return InsertData(text, Filename);
}

bool ChangeLanguage(const QString& Filename, QString& ShowMsg, bool DoShowMessage) {
    if (!Tools.Translator) return false;
    if (!SafeFileExists(Filename)) {
        if (Env.DebugMode)
            ShowLanguageError(QStringLiteral("Internal error - core-CL (F=\"") + Filename +
                              QStringLiteral("\")"));
        return false;
    }
    bool loaded = Tools.Translator->LoadFile(Filename, Env.TransRefLangVer);
    // Kept apart because loaded is overwritten by the English attempt, while the caller is told
    // about the requested file.
    const bool own = loaded;
    if (!loaded) {
        ShowLanguageError(LanguageFileError(Filename));
        const QString english = Env.AppDirs.LangDir + QStringLiteral("English.lng");
        Env.TranslationFile = english;
        loaded = Tools.Translator->LoadFile(english, Env.TransRefLangVer);
        if (!loaded) {
            ShowLanguageError(LanguageFileError(english));
            return false;
        }
    }
    Env.TranslationFile = Filename;
    Tools.Translator->TranslateForm(nullptr);
    SmartUpdate();

    if (Tools.SafetyNet) Tools.SafetyNet->SetConfirmationString(L.Confirmations[2]);
    if (Tools.MsgManager) {
        Tools.MsgManager->ClearAll(true);
        // A text the language file leaves out keeps its built-in wording.
        TMessageLogLanguage texts;
        const auto take = [](QString& Field, const QString& Text) {
            if (!Text.isEmpty()) Field = Text;
        };
        take(texts.Msg_Hint, L.MsgWindows[1]);
        take(texts.Msg_Notification, L.MsgWindows[2]);
        take(texts.Msg_Error, L.MsgWindows[3]);
        take(texts.Msg_Advanced, L.MsgWindows[4]);
        take(texts.Popup_Copy, L.MsgWindows[5]);
        take(texts.Popup_Save, L.MsgWindows[6]);
        take(texts.Popup_Print, L.MsgWindows[7]);
        take(texts.Popup_Clear, L.MsgWindows[8]);
        take(texts.Popup_Close, L.MsgWindows[9]);
        take(texts.Popup_Supress, L.MsgWindows[10]);
        Tools.MsgManager->SetLanguageInterface(texts);
    }

    ShowMsg.clear();
    // A separate reader fetches the message straight from the requested file, without the
    // translator's English fallback. A start-up in a run mode other than rtmNormal skips this and
    // leaves ShowMsg empty.
    if (!(Env.ProgramStarting && Env.RunTimeMode != rtmNormal)) {
        TTranslationFileReader reader(true);
        if (reader.LoadFromFile(Filename)) {
            ShowMsg = reader.Read(QStringLiteral("Special"), QStringLiteral("ShowMessage"));
            ShowMsg.replace(QLatin1String("{APPNAME}"), Product.Name, Qt::CaseInsensitive);
            ShowMsg = Trim(ShowMsg);
        }
    }
    if (!ShowMsg.isEmpty() && !Env.ProgramStarting && DoShowMessage) ShowPlainMessage(ShowMsg, MB_OK);

    if (Tools.Settings) {
        // Only the bare file name is stored, without its folder.
        Tools.Settings->AddData(QStringLiteral("Settings"), QStringLiteral("Language"),
                                QStringLiteral("File"), ExtractFileName(Filename));
        if (!Env.ProgramStarting) Tools.Settings->FlushCaches();
    }
    SmartUpdate();
    return own;
}
