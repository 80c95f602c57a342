#pragma once
// Wine's text hive format ("WINE REGISTRY Version 2"): reading a file into
// the tree below a hive's root and writing it back the way Wine writes it,
// so that a file Wine wrote comes out byte for byte when nothing changed.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "platform/registry_tree_internal.h"

// Reads Text into Hive (whose Root must be empty). LoadTime is given to keys
// whose line carries no time. On failure Error names the line and the fault;
// what was read so far stays in the tree.
bool ReadHive(const QByteArray& Text, THive& Hive, TRegistryTree& Tree, QWORD LoadTime, QString& Error);
// Writes the hive to Device; false when the device refused a write.
bool WriteHive(const THive& Hive, QIODevice& Device);
QByteArray WriteHive(const THive& Hive);
// The header Wine writes for a new hive ("REGISTRY\Machine", "REGISTRY\User\.Default", ...).
QByteArray NewHiveHeader(const QString& RelativeTo, bool Win64);

// Wine's string escaping: backslash, the two given characters, control
// characters and everything above 127. Returns the number of bytes appended.
qsizetype AppendEscapedString(QByteArray& Out, const char16_t* Text, qsizetype Length, char Quote1,
                              char Quote2);
