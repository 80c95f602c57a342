#pragma once
// File facts for the start-up entry analyzer: shortcut targets, sizes,
// version strings, long names, and the cutting of a command line down to the
// file it starts. Nothing here writes; a file that is missing, damaged or no
// PE gives an empty text or a size of 0.
#include <QString>
#include <QStringList>
#include <initializer_list>

// The version items GetFileInfo reads, by their names in the string table.
enum TFileInfo {
    FICompanyName,
    FIFileDescription,
    FIFileVersion,
    FIInternalName,
    FILegalCopyRight,
    FIOriginalFileName,
    FIProductName,
    FIProductVersion,
    FISpecialBuild
};

class TFileInfoUtils {
public:
    // The target of a shell link, trimmed and cut at its first NUL; '' on any failure.
    static QString ResolveLink(const QString& LinkName);
    // The file's size in bytes, at most the largest 32-bit number; 0 when it is missing.
    static int FileSize(const QString& FileName);
    // The names of the folder's files and sub-folders ("." and ".." too), in listing order.
    static void FileList(const QString& APath, QStringList& AStrings);
    // An item of the file's version resource, read under the first language
    // and code page of its translation table; '' without one.
    static QString GetFileInfo(const QString& FileName, TFileInfo InfoType);
    // Several items of one read of the version resource, in the order asked.
    static QStringList GetFileInfos(const QString& FileName, std::initializer_list<TFileInfo> InfoTypes);
    // The path with each existing component in its long form; a path whose
    // first component already cannot be found comes back as it was. Of a
    // path whose end is missing, the existing part is made long.
    static QString GetLongFilename(const QString& shortname);
    // The file a command starts. A command that starts with a quoted path
    // names that path; rundll32 and regsvr32 name the library they load
    // (quoted or up to its ".dll"); any other is cut just after the first of
    // ".exe" and ".dll"; a text with neither stays as it is.
    static QString ExtractFilePathAndName(const QString& AString);
    // The text before a switch (" -" or " /") that follows the last
    // backslash, so a folder named "App - Beta" is no switch; else the whole text.
    static QString ExtractParameters(const QString& KeyValue);
};
