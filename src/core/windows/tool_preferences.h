#pragma once
// A window's tool preferences and its saved sort order.
//
// A tool's name is its window's name without "Form" (any letter case),
// trimmed. Its automatic preference file is
// Env.AppDirs.ConfigDir + "Preferences\<tool>.dat", its saved sets the "*.dat"
// files in "Preferences\<tool>\"; each is an INI file whose section "Header"
// holds "Description" and "Created" (the day number of the moment written)
// and nothing else. Only windows with a combo box "cmbSavedSettings" have
// preference files. The preference controls are the pictures "imgSavePref"
// and "imgDelPref" (labels) and that combo box. Main thread only; a null
// window or control does nothing.
#include <QString>

class QComboBox;
class QWidget;
class TAdvOutlookList;

QString ToolNameOf(const QWidget* Form);
// "" without a settings folder.
QString AutoPreferenceFile(const QWidget* Form);
QString PreferenceSetFolder(const QWidget* Form);

// The automatic save (AutoSave with no list): the tool's automatic file is
// written anew with "Description" = "Autosave", and "Autosave" joins the
// window's list of sets once. A window named only of "Form" gets the error
// "Internal Error - dps02".
void DefaultFormAction_SaveToolPreferences(QWidget* Sender, QComboBox* cmbSavedSettings, bool AutoSave);
// The automatic load looks for the automatic file; it holds no options, so
// nothing is read.
void DefaultFormAction_LoadToolPreferences(QWidget* Sender, QComboBox* cmbSavedSettings, bool AutoLoad);

// Lays out the preference controls of Form, gives them their hints and,
// while "PrefSaving"/"Settings"/"Enabled" is on, shows them with the saved
// sets' descriptions listed (each once, letter case ignored); without saved
// sets only the save picture shows, at the foot of its panel.
void InitalizePreferenceSavingUI(QWidget* Form);
// Places the list between the save picture and the button strip (at most 220 wide).
void ResizePreferenceSavingUI(QWidget* imgSavePref, QWidget* imgDelPref, QWidget* cmbSavedSettings,
                              QWidget* ButtonPanel2);

// Sorts a list that has rows by its saved "Sort" column and direction, then
// restores its column widths.
void dPerformAutoSort(TAdvOutlookList* OutlookList);
