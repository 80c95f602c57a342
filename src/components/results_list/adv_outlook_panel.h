#pragma once
// The details panel of a results list: one label and value pair per shown
// column of the list, filled from the focused row, with file paths and
// registry keys coloured by whether they are valid. Each value sits in a
// TGAvclURLEdit, a read-only edit that, while Ctrl is held, underlines its
// text up to the path segment under the mouse and reports that partial text
// when clicked. Main thread only. No window of the program has one yet.
#include <QLineEdit>
#include <QPen>
#include <QPointer>
#include <array>
#include <functional>

#include "components/halvix_panel.h"
#include "platform/win_types.h"

class QLabel;
class TAdvOutlookList;

class TGAvclURLEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TGAvclURLEdit(QWidget* Parent = nullptr);

    // The segment underline is active.
    bool Underline() const { return FbUnderline; }
    void SetUnderline(bool Value);
    // The character the text is split at; a null character underlines the whole text.
    QChar UnderlineDelimiter() const { return FcUnderlineDelimiter; }
    void SetUnderlineDelimiter(QChar Value);
    // The text underlined now (empty when none).
    const QString& Partial() const { return FsPartial; }
    const QPen& Pen() const { return FPen; }
    // Where the text starts, in client pixels.
    int TextLeft() const;

    // Follows the mouse at client X (-1: the mouse has left), with Ctrl as Modifiers say.
    void UpdateUnderline(int X, Qt::KeyboardModifiers Modifiers);
    void UpdateUnderline(int X);

    std::function<void(TGAvclURLEdit* Sender, const QString& Text)> OnURLClicked;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FbUnderline = false;
    QChar FcUnderlineDelimiter = QLatin1Char('\\');
    QPen FPen;
    QString FsPartial;
    int FPartialWidth = 0;
    bool FErased = false;  // an underline was drawn and taken away since
    int FLastX = -1;

    void ClearPartial();
    void SetFontUnderline(bool On);
};

enum TAdvOutlookPanelContentType { ctFilePath, ctRegKey, ctOther };

struct TAdvOutlookPanelContent {
    int iRow = 0;
    int iColumn = 0;
    QString sLabel;
    QString sText;
    TAdvOutlookPanelContentType eType = ctOther;
    bool bValid = false;
    QLabel* FLabel = nullptr;
    TGAvclURLEdit* FEdit = nullptr;
    // The list column the pair labels.
    int ListColumn = -1;
};

class TAdvOutlookPanel : public THalvixPanel {
    Q_OBJECT

public:
    static constexpr int MaxContents = 16;

    explicit TAdvOutlookPanel(QWidget* Parent = nullptr);
    ~TAdvOutlookPanel() override;

    TAdvOutlookList* AdvOutlookList() const;
    // Links the list's OutlookPanel to this panel too (and unlinks the old list).
    void SetAdvOutlookList(TAdvOutlookList* Value);
    int VerticalSpacing() const { return FiVerticalSpacing; }
    void SetVerticalSpacing(int Value);
    bool ColorCoding() const { return FbColorCoding; }
    void SetColorCoding(bool Value);

    // Builds one pair per shown column of the list (at most 16); for an unchanged
    // column count at most once in 999 ms.
    void AdjustToAdvOutlookList();
    // Fills the values from the list's focused row.
    void ReGenerate();
    void UpdateColors();
    void URLClicked(TGAvclURLEdit* Sender, const QString& Text);

    int ContentCount() const { return FiContentCount; }
    // From 1 to ContentCount.
    const TAdvOutlookPanelContent& Contents(int Index) const { return FrContents[std::size_t(Index - 1)]; }
    int LastColumnCount() const { return FiLastColumnCount; }
    DWORD LastAdjust() const { return FLastAdjust; }

    // The text of a value as its edit shows it: every "<...>" removed, an unclosed "<" cuts the rest.
    static QString RemoveTags(const QString& S);

    std::function<void(TAdvOutlookPanel* Sender, int Index, QString& Label)> OnGetLabel;
    std::function<void(TAdvOutlookPanel* Sender, int Index)> OnGetEdit;
    // Sorts a value into path, key or other and judges it; with ColorCoding on,
    // paths and keys show green when valid, red when not.
    std::function<void(TAdvOutlookPanel* Sender, const QString& Text,
                       TAdvOutlookPanelContentType& ContentType, bool& Valid)>
        OnAnalyzeData;
    std::function<void(TAdvOutlookPanel* Sender, const QString& Text)> OnURLClicked;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    int FiVerticalSpacing = 2;
    std::array<TAdvOutlookPanelContent, MaxContents> FrContents;
    int FiContentCount = 0;
    int FiLastColumnCount = -1;
    DWORD FLastAdjust = 0;
    bool FbColorCoding = false;
    QPointer<TAdvOutlookList> FAdvOutlookList;

    bool ListReady() const;
    void FreeContents();
    void FitLabels();
    void ClearValue(TAdvOutlookPanelContent& C);
};
