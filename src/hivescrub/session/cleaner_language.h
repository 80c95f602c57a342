#pragma once
// The texts of the registry findings: the record the windows fill from the
// language and hand to the engine, and the one table of finding codes with
// the items of their detailed reason and description and their base severity.
#include <QString>
#include <array>
#include <vector>

struct TCleanerLanguage {
    QString N_A;     // shown for a missing value
    QString RegKey;  // shown as value name and data of a whole key
    QString tsNone, tsLow, tsMedium, tsHigh;
    // Items 2 .. 136 of the registry cleaner's texts, indexed by item (0 and 1 stay empty).
    std::array<QString, 137> Reg_C_Misc;
    QString L_Misc3;

    // Item Index, or the empty text outside 2 .. 136.
    const QString& Item(int Index) const;
};

constexpr int kFirstCleanerItem = 2;
constexpr int kLastCleanerItem = 136;

// The groups the completion names by item.
constexpr int kGroupMissingFiles = 27;
constexpr int kGroupSoftware = 31;  // followed by a blank and the software's name
constexpr int kGroupIgnored = 32;   // a finding in this group is never reported
constexpr int kGroupHistory = 33;   // history findings, also their description
constexpr int kGroupOwnerless = 36;
constexpr int kGroupOther = 37;

// What a finding code says. An item 0 stands for the internal-error text.
struct TFindingCodeInfo {
    int DetailedReasonItem = 0;
    int DescriptionItem = 0;
    int BaseSeverity = 50;
};
TFindingCodeInfo FindingCodeInfo(int Code);
// The texts of a code; the description of code 120 names ReferencedFilename.
QString FindingDetailedReason(int Code, const TCleanerLanguage& Lang);
QString FindingDescription(int Code, const TCleanerLanguage& Lang, const QString& ReferencedFilename);

// Every item the code table and the groups name, ascending, each once.
std::vector<int> CitedCleanerItems();
