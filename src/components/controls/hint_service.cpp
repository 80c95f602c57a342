/*
 * Sends hint calls to one replaceable service, falling back to a built-in object that shows the
 * text as a Qt tool tip after escaping it.
 */
#include "components/hint_service.h"

#include <QTextDocument>
#include <QToolTip>

namespace {

class TToolTipHints final : public IHintService {
public:
    void ShowHint(QWidget* Widget, const QPoint& GlobalPos, const QString& Text, const QRect& Area,
                  int /*MaxWidth*/) override {
        if (Text.isEmpty()) {
            QToolTip::hideText();
            return;
        }
        // The tool tip reads text that looks like markup as markup.
        QToolTip::showText(GlobalPos, PlainHintText(Text), Widget, Area);
    }
    void CancelHint() override { QToolTip::hideText(); }
};

TToolTipHints GToolTips;
IHintService* GService = nullptr;

}  // namespace

QString PlainHintText(const QString& Text) {
    return Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal);
}

IHintService& HintService() {
    // A null pointer selects the static object, so callers get a usable reference even before a
    // service has been set.
    return GService ? *GService : GToolTips;
}

void SetHintService(IHintService* Service) {
    GService = Service;
}
