#pragma once
// The one service that shows the lists' hints. By default Qt's tool tip, with
// every hint shown as plain text (markup in a hint is shown, not read).
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

class IHintService {
public:
    virtual ~IHintService() = default;
    // Shows Text at GlobalPos for Widget while the cursor stays in Area (widget coordinates).
    virtual void ShowHint(QWidget* Widget, const QPoint& GlobalPos, const QString& Text, const QRect& Area,
                          int MaxWidth) = 0;
    virtual void CancelHint() = 0;
};

// Text as the tool tip must be handed it to show it as it stands.
QString PlainHintText(const QString& Text);

// The service in use; nullptr goes back to the tool tip. Not owned.
IHintService& HintService();
void SetHintService(IHintService* Service);
