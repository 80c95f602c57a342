/*
 * Shows hints through Qt's tool tips unless another service is installed, a choice made afresh on
 * each HintService call.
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
        // The tool tip reads text that looks like markup as markup: escape it.
        QToolTip::showText(GlobalPos, Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal), Widget, Area);
    }
    void CancelHint() override { QToolTip::hideText(); }
};

TToolTipHints GToolTips;
IHintService* GService = nullptr;

}  // namespace

IHintService& HintService() {
    return GService ? *GService : GToolTips;
}

// Null brings the tool tips back. The pointer is not owned, so a service must stay alive while it
// is installed.
void SetHintService(IHintService* Service) {
    GService = Service;
}
