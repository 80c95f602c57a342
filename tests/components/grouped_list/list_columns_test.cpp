/*
 * Exercises the column collection and the small settings objects of a list control with no control
 * behind them, mostly by counting the events they raise. TCounted ties two counters to a
 * collection's OnChange and OnRefresh, and the setter table runs each action twice so that the
 * totals tell "on every call", "on a new value" and "not at all" apart. The tests on adding,
 * deleting and settings keep running totals instead, so an expected number there depends on the
 * calls before it, and inserting a call shifts the later numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "components/list_columns.h"

namespace {

// Header sections and columns share their numbers here, so expected section indexes can be read as
// column positions. ListDestroying() answers false unless a test sets the field.
class TFakeColumnsList : public IAdvOutlookColumnsList {
public:
    int HeaderSectionIndexOf(int ColumnIndex) override { return ColumnIndex; }
    bool ListDestroying() override { return Destroying; }
    bool Destroying = false;
};

struct TCounted {
    TAdvOutlookColumns Columns;
    int Changes = 0;
    int Refreshes = 0;
    explicit TCounted(IAdvOutlookColumnsList* List = nullptr) : Columns(nullptr, List) {
        // Both callbacks capture this, so a TCounted has to stay where it was constructed; a copy
        // would go on counting into the original. The sender check ties each change event to this
        // very collection.
        Columns.OnChange = [this](TAdvOutlookColumns* Sender) {
            EXPECT_EQ(Sender, &Columns);
            ++Changes;
        };
        Columns.OnRefresh = [this](TAdvOutlookColumns*) { ++Refreshes; };
    }
};

TEST(AdvOutlookColumn, ANewColumnHasItsDefaults) {
    TAdvOutlookColumns Columns;
    for (int i = 0; i < 4; ++i) Columns.Add();
    // Position 3, not 0, is looked at so that values derived from the position (both section
    // indexes and the generated display name) differ from a plain zero.
    const TAdvOutlookColumn* C = Columns.Items(3);
    EXPECT_EQ(C->Width(), 50);
    EXPECT_TRUE(C->Visible());
    EXPECT_EQ(C->HeaderAlignment(), taCenter);
    EXPECT_EQ(C->Alignment(), taLeftJustify);
    EXPECT_EQ(C->HeaderColor(), clWhite);
    EXPECT_EQ(C->HeaderColorTo(), clBtnFace);
    EXPECT_EQ(C->HeaderGradientDir(), gdVertical);
    EXPECT_EQ(C->SortType(), stTextNoCase);
    EXPECT_EQ(C->HeaderImageIndex(), -1);
    EXPECT_EQ(C->GroupImageIndex(), -1);
    EXPECT_EQ(C->Color(), clNone);
    EXPECT_EQ(C->ColumnType(), ctText);
    EXPECT_EQ(C->URLType(), utHTTP);
    EXPECT_EQ(C->HeaderSecIndex(), 3);
    EXPECT_EQ(C->HeaderSecOrgIndex(), 3);
    EXPECT_EQ(C->GetDisplayName(), QStringLiteral("Data column 3"));
    // C points at the same column, so the caption set here is seen through it: a non-empty caption
    // replaces the generated "Data column 3".
    Columns.Items(3)->SetCaption(QStringLiteral("Size"));
    EXPECT_EQ(C->GetDisplayName(), QStringLiteral("Size"));
}

// Changes and Refreshes are totals after both runs: 2 means an event on each call, 1 means the
// second call was dropped because the value was already there, 0 means no event or a value equal
// to the default.
struct TNotifyCase {
    const char* Label;
    std::function<void(TAdvOutlookColumn&)> Action;  // run twice with the same value
    int Changes;
    int Refreshes;
};

TEST(AdvOutlookColumn, WhichSettersNotifyAlwaysOnChangeOrNever) {
    // The font cases capture this by reference, so it has to be declared before the table and
    // outlive it. Setting the same font twice still expects two refreshes, so fonts are not
    // compared with the old value.
    TFont Bold;
    Bold.SetBold(true);
    const std::vector<TNotifyCase> Cases = {
        {"caption notifies always", [](auto& C) { C.SetCaption(QStringLiteral("A")); }, 2, 0},
        {"width notifies always", [](auto& C) { C.SetWidth(50); }, 2, 0},
        {"visible notifies always", [](auto& C) { C.SetVisible(true); }, 2, 0},
        {"colour only on change", [](auto& C) { C.SetColor(0x123456); }, 1, 0},
        {"colour at its value: none", [](auto& C) { C.SetColor(clNone); }, 0, 0},
        {"alignment only on change", [](auto& C) { C.SetAlignment(taRightJustify); }, 1, 0},
        {"column type only on change", [](auto& C) { C.SetColumnType(ctProgress); }, 1, 0},
        {"header alignment only on change", [](auto& C) { C.SetHeaderAlignment(taLeftJustify); }, 1, 0},
        {"header colour only on change", [](auto& C) { C.SetHeaderColor(clBlack); }, 1, 0},
        {"header colour to only on change", [](auto& C) { C.SetHeaderColorTo(clNone); }, 1, 0},
        {"gradient only on change", [](auto& C) { C.SetHeaderGradientDir(gdHorizontal); }, 1, 0},
        {"header image only on change", [](auto& C) { C.SetHeaderImageIndex(2); }, 1, 0},
        {"URL type only on change", [](auto& C) { C.SetURLType(utFTP); }, 1, 0},
        {"sort type only on change", [](auto& C) { C.SetSortType(stCustom); }, 1, 0},
        {"group image only on change", [](auto& C) { C.SetGroupImageIndex(0); }, 1, 0},
        {"font refreshes", [&](auto& C) { C.SetFont(Bold); }, 0, 2},
        {"header font refreshes", [&](auto& C) { C.SetHeaderFont(Bold); }, 0, 2},
        {"a change inside the font refreshes", [](auto& C) { C.FontRef().SetPixelSize(11); }, 0, 2},
        {"hints and tag are plain fields",
         [](auto& C) {
             // These are assigned directly, with no setter in between that could raise an event;
             // code that changes them has to ask for its own repaint.
             C.Hint = QStringLiteral("h");
             C.ShowHint = true;
             C.HeaderHint = QStringLiteral("x");
             C.HeaderShowHint = true;
             C.Tag = 4;
         },
         0, 0},
        {"section indexes only store",
         [](auto& C) {
             // These two do go through setters, yet they raise nothing; header code can renumber
             // sections without setting off change events.
             C.SetHeaderSecIndex(5);
             C.SetHeaderSecOrgIndex(5);
         },
         0, 0},
    };
    for (const TNotifyCase& Case : Cases) {
        TCounted T;
        TAdvOutlookColumn* C = T.Columns.Add();
        // Add() has already raised a change event, which must not be counted for the case.
        // Refreshes is not reset, so a refresh raised by Add() would show up as a failure.
        T.Changes = 0;
        Case.Action(*C);
        Case.Action(*C);
        EXPECT_EQ(T.Changes, Case.Changes) << Case.Label;
        EXPECT_EQ(T.Refreshes, Case.Refreshes) << Case.Label;
    }
}

TEST(AdvOutlookColumns, AddDeleteAndClearNotifyAndRangeErrors) {
    TCounted T;
    // Three events by the first count check: Add() gives 1, Insert(0) gives 2 and SetCaption() on
    // the inserted column gives 3.
    T.Columns.Add();
    T.Columns.Insert(0)->SetCaption(QStringLiteral("first"));
    EXPECT_EQ(T.Columns.Items(0)->Caption(), QStringLiteral("first"));
    EXPECT_EQ(T.Changes, 3);
    // Removes the unnamed column that Insert(0) pushed to position 1. One column is left, so
    // Items(1) below is just past the end.
    T.Columns.Delete(1);
    EXPECT_EQ(T.Changes, 4);
    EXPECT_THROW(T.Columns.Items(1), std::out_of_range);
    EXPECT_THROW(T.Columns.Delete(-1), std::out_of_range);
    // Both the width change and the Add() would notify by themselves; inside the bracket they are
    // merged, so the total goes from 4 to 5 and not to 6.
    T.Columns.BeginUpdate();
    T.Columns.Items(0)->SetWidth(10);
    T.Columns.Add();
    T.Columns.EndUpdate();
    EXPECT_EQ(T.Changes, 5) << "one event when the update closes";
    // Two columns are cleared with a single event, 5 to 6.
    T.Columns.Clear();
    EXPECT_EQ(T.Columns.Count(), 0);
    EXPECT_EQ(T.Changes, 6);
}

TEST(AdvOutlookColumns, DeletingAColumnKeepsTheSectionIndexesDense) {
    TFakeColumnsList List;
    TAdvOutlookColumns Columns(nullptr, &List);
    for (int i = 0; i < 4; ++i) Columns.Add();
    // The indexes were 0, 1, 2, 3. Taking out column 1 leaves 0, 2, 3, and those above the gap
    // must move down by one to give 0, 1, 2.
    Columns.Delete(1);
    std::vector<int> Sections, Original;
    for (int i = 0; i < Columns.Count(); ++i) {
        Sections.push_back(Columns.Items(i)->HeaderSecIndex());
        Original.push_back(Columns.Items(i)->HeaderSecOrgIndex());
    }
    EXPECT_EQ(Sections, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Original, (std::vector<int>{0, 1, 2}));

    TAdvOutlookColumns Free;
    for (int i = 0; i < 3; ++i) Free.Add();
    // Called directly, so no column is really removed. With no list behind the collection the
    // renumbering is skipped, and the last column keeps 2 where it would otherwise drop to 1.
    Free.UpdateOnDeleteItem(0);
    EXPECT_EQ(Free.Items(2)->HeaderSecIndex(), 2) << "a collection without list leaves them";
    Columns.UpdateOnDeleteItem(7);
    EXPECT_EQ(Columns.Items(2)->HeaderSecIndex(), 2) << "an index out of range changes nothing";

    // A section index that disagrees with the column's position is overwritten:
    // UpdateOnIndexChanged() puts both indexes back to the position, here 9 back to 0.
    Columns.Items(0)->SetHeaderSecIndex(9);
    Columns.UpdateOnIndexChanged();
    EXPECT_EQ(Columns.Items(0)->HeaderSecIndex(), 0);
    EXPECT_EQ(Columns.Items(0)->HeaderSecOrgIndex(), 0);
}

TEST(AdvOutlookColumn, AssignCopiesThroughTheSetters) {
    TAdvOutlookColumns Columns;
    TAdvOutlookColumn* A = Columns.Add();
    TAdvOutlookColumn* B = Columns.Add();
    // Each value set on A differs from what a new column has (width 120 against 50, for example),
    // so a property left out of Assign() shows up on B as its default.
    A->SetCaption(QStringLiteral("Name"));
    A->SetWidth(120);
    A->SetColor(0x00FF00);
    A->SetSortType(stCustom);
    A->SetColumnType(ctURL);
    A->FontRef().SetBold(true);
    A->HeaderHint = QStringLiteral("hint");
    A->Tag = 7;
    B->Assign(*A);
    EXPECT_EQ(B->Caption(), QStringLiteral("Name"));
    EXPECT_EQ(B->Width(), 120);
    EXPECT_EQ(B->Color(), 0x00FF00);
    EXPECT_EQ(B->SortType(), stCustom);
    EXPECT_EQ(B->ColumnType(), ctURL);
    EXPECT_TRUE(B->Font().Bold());
    EXPECT_EQ(B->HeaderHint, QStringLiteral("hint"));
    EXPECT_EQ(B->Tag, 0) << "the tag is not copied";
}

TEST(DisplaySettings, DefaultsAndNotificationRules) {
    TSortSettings Sort;
    int SortChanges = 0;
    Sort.OnChange = [&](TSortSettings*) { ++SortChanges; };
    // Three calls but two events: -1 matches the column already held, while 2 and the new
    // direction are real changes.
    Sort.SetColumn(-1);
    Sort.SetColumn(2);
    Sort.SetDirection(sdDescending);
    EXPECT_EQ(SortChanges, 2);
    Sort.SetSortGroups(false);
    Sort.SetSortGroups(false);
    EXPECT_EQ(SortChanges, 4) << "sort groups notifies always";
    // Disabling holds back the event, not the value: column and direction are stored as usual, and
    // enabling again does not make up for the missed events.
    Sort.Enabled = false;
    Sort.SetColumn(3);
    Sort.SetDirection(sdAscending);
    EXPECT_EQ(SortChanges, 4) << "no events while disabled";
    EXPECT_EQ(Sort.Column(), 3);
    EXPECT_EQ(Sort.Direction(), sdAscending);
    Sort.Enabled = true;
    // The pixels are left unset because the checks ask only whether a glyph is present. Setting it
    // and emptying it raise one event each, taking the total from 4 to 6.
    QImage Glyph(8, 8, QImage::Format_ARGB32);
    Sort.SetGlyphUp(&Glyph);
    EXPECT_FALSE(Sort.GlyphUp().isNull());
    Sort.SetGlyphUp(nullptr);
    EXPECT_TRUE(Sort.GlyphUp().isNull()) << "nil empties the glyph";
    EXPECT_EQ(SortChanges, 6);

    TProgressAppearance Progress;
    EXPECT_EQ(Progress.Level1Perc(), 70);
    EXPECT_EQ(Progress.Level2Perc(), 90);
    EXPECT_EQ(Progress.Level2Color(), 0x53A9FF);
    EXPECT_EQ(Progress.UnCompleteColor(), clNone);
    EXPECT_TRUE(Progress.ShowPercentage());
    EXPECT_EQ(Progress.Steps(), 11);
    int ProgressChanges = 0;
    Progress.OnChange = [&](TProgressAppearance*) { ++ProgressChanges; };
    // Percentages are shown by default, so this call is silent and the one event comes from the
    // font colour.
    Progress.SetShowPercentage(true);
    Progress.SetCompleteFontColor(clBlack);
    EXPECT_EQ(ProgressChanges, 1);
    TProgressAppearance Other;
    Other.SetLevel1Perc(10);
    Other.SetStacked(true);
    // Other differs in its level and its stacking, yet the copy raises one event, 1 to 2, so a
    // listener sees the finished state and no half-copied one.
    Progress.Assign(Other);
    EXPECT_EQ(ProgressChanges, 2) << "one event for the whole copy";
    EXPECT_EQ(Progress.Level1Perc(), 10);
    EXPECT_TRUE(Progress.Stacked());

    TPreviewSetting Preview;
    EXPECT_EQ(Preview.Column(), -1);
    EXPECT_EQ(Preview.Height(), 40);
    EXPECT_EQ(Preview.Font().Color(), clBlue);
    int PreviewChanges = 0;
    Preview.OnChange = [&](TPreviewSetting*) { ++PreviewChanges; };
    Preview.FontRef().SetBold(true);
    Preview.SetActive(false);
    Preview.SetActive(true);
    EXPECT_EQ(PreviewChanges, 2);

    TURLSettings URL;
    EXPECT_EQ(URL.Color(), clBlue);
    EXPECT_TRUE(URL.FontStyle().Contains(fsUnderline));
    int URLChanges = 0;
    URL.OnChange = [&](TURLSettings*) { ++URLChanges; };
    TURLSettings Red;
    Red.SetColor(clRed);
    // Unlike TProgressAppearance::Assign(), this copy tells nobody, so a caller that needs a
    // repaint cannot rely on OnChange.
    URL.Assign(Red);
    EXPECT_EQ(URL.Color(), clRed);
    EXPECT_EQ(URLChanges, 0) << "assignment of link settings is silent";

    TLookUpSettings LookUp;
    EXPECT_EQ(LookUp.Column(), -1);
    EXPECT_EQ(LookUp.Method(), lmDirect);

    TOGLThumbnailOptions Thumbs;
    int Adjusts = 0;
    Thumbs.OnOwnerAdjust = [&] { ++Adjusts; };
    Thumbs.SetThumbnailWidth(96);
    Thumbs.SetHorizSpacing(4);
    EXPECT_EQ(Adjusts, 1);
    EXPECT_EQ(Thumbs.VertSpacing(), 12);
    const TOGLHintOptions Hints;
    EXPECT_TRUE(Hints.AlphaBlend);
    EXPECT_EQ(Hints.AlphaBlendValue, 240);
}

}  // namespace
