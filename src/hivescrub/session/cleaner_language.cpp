/*
 * Turns a finding code into its reason, description and base severity through one table of code
 * ranges. The table holds item numbers, not texts; the two text functions look the code up first
 * and then fetch the item from the language record they are given. The list of cited items is
 * worked out from the same table, so a new row shows up there by itself.
 */
#include "hivescrub/cleaner_language.h"

#include <algorithm>

namespace {

const QString kInternalReason = QStringLiteral("Internal error 091c");
const QString kInternalDescription = QStringLiteral("Internal error 091");

struct TCodeRow {
    int First, Last;      // the codes of the row
    int FirstReasonItem;  // the first code's item; the next codes take the next items
    int DescriptionItem;
    int BaseSeverity;
};

// Rows with reason item 0 use the internal-error texts.
constexpr TCodeRow kCodes[] = {
    {110, 110, 100, 18, 50},  {111, 113, 101, 18, 50}, {115, 115, 0, 0, 50},     {120, 120, 104, 3, 80},
    {130, 130, 105, 17, 50},  {131, 134, 106, 17, 50}, {140, 142, 110, 14, 60},  {150, 150, 113, 15, 70},
    {170, 170, 125, 16, 50},  {180, 180, 126, 21, 10}, {190, 190, 127, 21, 40},  {200, 202, 128, 20, 20},
    {210, 210, 131, 19, 30},  {220, 220, 132, 24, 1},  {230, 230, 131, 19, 50},  {240, 240, 133, 35, 85},
    {250, 250, 134, 37, 100}, {271, 281, 114, 9, 55},  {300, 300, 136, 135, 35}, {301, 301, 5, 5, 10},
};

constexpr int kGroupItems[] = {kGroupMissingFiles, kGroupSoftware,  kGroupIgnored,
                               kGroupHistory,      kGroupOwnerless, kGroupOther};

}  // namespace

const QString& TCleanerLanguage::Item(int Index) const {
    // Static because the function returns a reference, which must outlive the call.
    static const QString empty;
    return Index >= kFirstCleanerItem && Index <= kLastCleanerItem ? Reg_C_Misc[std::size_t(Index)] : empty;
}

TFindingCodeInfo FindingCodeInfo(int Code) {
    for (const TCodeRow& row : kCodes) {
        if (Code < row.First || Code > row.Last) continue;
        if (row.FirstReasonItem == 0) return {0, 0, row.BaseSeverity};
        // Reasons advance with the code while the description is shared: code 133 lies in the row
        // from 131, so its reason is item 106 + 2 = 108 and its description item 17.
        return {row.FirstReasonItem + (Code - row.First), row.DescriptionItem, row.BaseSeverity};
    }
    // An unknown code gets the defaults: both items 0, which select the internal-error texts, and
    // severity 50.
    return {};
}

QString FindingDetailedReason(int Code, const TCleanerLanguage& Lang) {
    const TFindingCodeInfo info = FindingCodeInfo(Code);
    return info.DetailedReasonItem == 0 ? kInternalReason : Lang.Item(info.DetailedReasonItem);
}

QString FindingDescription(int Code, const TCleanerLanguage& Lang, const QString& ReferencedFilename) {
    const TFindingCodeInfo info = FindingCodeInfo(Code);
    if (info.DescriptionItem == 0) return kInternalDescription;
    QString text = Lang.Item(info.DescriptionItem);
    if (Code == 120) text.replace(QStringLiteral("{1}"), ReferencedFilename);
    return text;
}

std::vector<int> CitedCleanerItems() {
    std::vector<int> items(std::begin(kGroupItems), std::end(kGroupItems));
    for (const TCodeRow& row : kCodes) {
        if (row.FirstReasonItem == 0) continue;
        // Repeats the reason arithmetic of the lookup, so the two must change together: codes 271
        // to 281 cite items 114 to 124.
        for (int code = row.First; code <= row.Last; ++code)
            items.push_back(row.FirstReasonItem + code - row.First);
        items.push_back(row.DescriptionItem);
    }
    std::sort(items.begin(), items.end());
    // Removes adjacent repeats only, hence the sort before it; item 131, for one, is cited by
    // codes 210 and 230.
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}
