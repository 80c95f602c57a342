#pragma once
// The record of every translatable text, bound to the translator at start-up.
// A single text is bound to one entry of the language file by its binding
// name ("Section.Key"); element i of a group is key i of the group's section.
// Until a language is loaded every text is empty.
#include <QString>
#include <array>
#include <functional>
#include <vector>

// Texts with the keys First..Last of one section.
template <int First, int Last>
class TTextGroup {
public:
    static constexpr int FirstKey = First;
    static constexpr int LastKey = Last;
    static constexpr bool HasKey(int Key) { return Key >= First && Key <= Last; }

    // A key outside the group reads as the empty text; writes to it go nowhere.
    QString& operator[](int Key) { return HasKey(Key) ? FTexts[std::size_t(Key - First)] : Spare(); }
    const QString& operator[](int Key) const {
        return HasKey(Key) ? FTexts[std::size_t(Key - First)] : EmptyText();
    }

private:
    QString& Spare() {
        FSpare.clear();
        return FSpare;
    }
    static const QString& EmptyText() {
        static const QString empty;
        return empty;
    }
    std::array<QString, std::size_t(Last - First + 1)> FTexts;
    QString FSpare;
};

struct TTranslation {
    QString MainFont_Name, MainFont_Size;
    QString GroupCaptionFont_Name, GroupCaptionFont_Size;
    QString TabControlFont_Name, TabControlFont_Size;
    QString ListCaptionFont_Name, ListCaptionFont_Size;
    QString NA;
    QString RegKey;
    QString PrefSave_1, PrefSave_2;
    QString PrefSaveToolTip1, PrefSaveToolTip2, PrefSaveToolTip3;
    TTextGroup<1, 30> MainWinTexts;
    TTextGroup<1, 10> InternetUpdate;
    TTextGroup<1, 74> InsufInput;
    TTextGroup<1, 184> Errors;
    TTextGroup<1, 117> Confirmations;
    TTextGroup<1, 131> Infos;
    TTextGroup<1, 15> AdvMessages;
    TTextGroup<1, 4> FilterPanel;
    TTextGroup<1, 62> Misc;
    TTextGroup<1, 47> Columns;
    TTextGroup<1, 4> Severity;
    TTextGroup<1, 7> SelCount;
    TTextGroup<1, 10> MsgWindows;
    TTextGroup<1, 10> ScanReport;
    TTextGroup<1, 35> ListCaptions;
    TTextGroup<1, 4> RegEngine;
    TTextGroup<1, 7> Ticked;
    TTextGroup<1, 14> SaveListAs;
    TTextGroup<2, 136> Reg_C_Misc;
};

// Where a field of the record lives in a language file.
struct TTranslationField {
    const char* Field;  // the field's name in the record
    QString Section;    // a group's section, or the single text's binding name
    int First = 0;      // a group's keys; both 0 for a single text
    int Last = 0;
    bool IsGroup() const { return Last > 0; }
};
// Every field of the record, in declaration order.
const std::vector<TTranslationField>& TranslationFields();
// Calls Bind for every text of Record with its binding name, in declaration
// order, a group element by element.
void ForEachTranslationText(TTranslation& Record, const std::function<void(QString*, const QString&)>& Bind);
