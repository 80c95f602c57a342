#pragma once
// Results lists on the offscreen platform, laid out as the wizard's two lists:
// the software list (hidden "Group", "Items available for removal") and the
// registry list (hidden "Group", "Key", "Entry", "Value", "Reason for deletion").
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "components/adv_outlook_list.h"
#include "grouped_list_control_fixture.h"

// The fonts and colour tolerance of the grouped list's tests.
inline QFont ResultsFont(bool Bold = false) {
    return TestFont(Bold);
}

class ResultsListTest : public ::testing::Test {
public:
    std::unique_ptr<TAdvOutlookList> L;
    int SelectionChanges = 0;
    std::vector<QString> Opened;

    void SetUp() override {
        L = std::make_unique<TAdvOutlookList>();
        L->setFont(ResultsFont());
        L->List()->SetItemFont(ResultsFont());
        L->GroupFont().SetFont(ResultsFont(true));
        L->GroupFont().SetColor(0xB96837);
        L->GroupCountFont().SetFont(ResultsFont());
        L->SetCheckBoxes(true);
        L->List()->SetHideSelection(false);
        L->SetSelectionColor(0xD77800);
        L->SelectionTextColor = clWhite;
        L->OnSelectionChange = [this](TAdvOutlookList*) { ++SelectionChanges; };
        L->OnShellOpen = [this](const QString& Target) { Opened.push_back(Target); };
    }
    void TearDown() override { L.reset(); }

    void AddColumn(const QString& Caption, int Width) {
        TAdvOutlookColumn* C = L->Columns().Add();
        C->SetCaption(Caption);
        C->SetWidth(Width);
        TFont F;
        F.SetFont(ResultsFont());
        F.SetColor(clBlack);
        C->SetFont(F);
    }
    void SoftwareColumns() {
        AddColumn(QStringLiteral("Group"), 50);
        AddColumn(QStringLiteral("Items available for removal"), 380);
    }
    void RegistryColumns() {
        AddColumn(QStringLiteral("Group"), 50);
        AddColumn(QStringLiteral("Key"), 220);
        AddColumn(QStringLiteral("Entry"), 110);
        AddColumn(QStringLiteral("Value"), 140);
        AddColumn(QStringLiteral("Reason for deletion"), 170);
    }
    // A group with one row per entry of Rows, each row's cells split at '|'.
    TOutlookGroup* Group(const QString& Caption, const QStringList& Rows) {
        TOutlookGroup* G = L->AddGroup(Caption);
        for (const QString& Row : Rows) {
            POGLItem Item;
            TFastStringList* S = L->AddItem(G, Item);
            for (const QString& Cell : Row.split(QLatin1Char('|'))) S->Add(Cell);
        }
        return G;
    }
    POGLItem Child(TOutlookGroup* G, int i) const { return G->GetChildOLGItem(i); }
    void Show(int W = 460, int H = 300) {
        L->resize(W, H);
        L->show();
        QApplication::setActiveWindow(L.get());
        L->List()->setFocus();
        QApplication::processEvents();
        SelectionChanges = 0;
    }
    // The client point of a row's middle in the grouped list, X from the row's left.
    QPoint RowPoint(POGLItem Item, int X) const {
        const QRect R = L->List()->GetRealRect(Item, false);
        return QPoint(X, R.top() + R.height() / 2);
    }
    // Texts of the item rows the list shows, in order.
    QStringList ShownRows() const {
        QStringList Out;
        for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P))
            if (!L->List()->IsGroupItem(P, true) && P->Data.data && P->Data.data->Count() > 0)
                Out << P->Data.data->Strings(0);
        return Out;
    }
};
