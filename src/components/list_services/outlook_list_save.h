#pragma once
// Saving a results list to a file: the save dialog (a platform service) asks
// for a name and one of fourteen file types, an existing file is replaced
// only after a Yes, and the list is written through TTableSaver. What goes
// wrong (no name chosen, a file that could not be written, rows an Excel
// sheet cannot hold, characters a markup file cannot hold) is shown in the message panel of the list's
// window. Main thread only.
#include <QString>

class QWidget;
class TAdvOutlookList;

enum TListSaveFileFormat {
    ffTxt = 0,
    ffCSV = 1,
    ffExcelCSV = 2,
    ffExcel = 3,
    ffSQL = 4,
    ffHTML = 5,
    ffXHTML = 6,
    ffRAW = 7,
    ffXML1 = 8,
    ffXML2 = 9,
    ffXML3 = 10,
    ffEmail = 11,
    ffBase64 = 12,
    ffBase16 = 13
};

// The format and extension of the dialog's file type Index (from 1); false
// for an index outside 1 to 14.
bool ListSaveFileType(int Index, TListSaveFileFormat& Format, QString& Extension);
// The dialog's filter: the fourteen translated entries, each followed by "|".
QString ListSaveFilter();

// Shows the save dialog opening in InitDir. Filename is empty when the user
// cancels; a name without an extension gets the chosen type's.
void ShowSaveDialog(const QString& InitDir, QString& Filename, TListSaveFileFormat& Format,
                    QWidget* Owner = nullptr);

// The whole save interaction; true when a file was written.
bool OutlookListSave(TAdvOutlookList* AdvResultsList, bool SaveOnlySelected);
