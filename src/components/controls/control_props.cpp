/*
 * Keeps an alignment and a tag on any widget as dynamic properties, and lays out a parent's
 * children by that alignment. Setting a new alignment posts a layout request to the parent, whose
 * own handling decides when the align pass runs. The pass takes strips off a shrinking free
 * rectangle, so the order of the sides decides who gets the corners.
 */
#include "components/control_props.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <algorithm>
#include <cstring>

namespace {
const char* const KAlign = "Align";
const char* const KTag = "Tag";
}  // namespace

TAlign ControlAlign(const QWidget* Control) {
    // A property that was not set reads as 0, which is alNone; a number outside the enum is
    // treated the same way.
    const int Value = Control ? Control->property(KAlign).toInt() : 0;
    return Value >= alNone && Value <= alClient ? TAlign(Value) : alNone;
}

void SetControlAlign(QWidget* Control, TAlign Value) {
    if (!Control || ControlAlign(Control) == Value) return;
    Control->setProperty(KAlign, int(Value));
    // The event is posted, not sent, so the parent is not laid out inside this call.
    if (QWidget* Parent = Control->parentWidget())
        QCoreApplication::postEvent(Parent, new QEvent(QEvent::LayoutRequest));
}

int ControlTag(const QWidget* Control) {
    return Control ? Control->property(KTag).toInt() : 0;
}

void SetControlTag(QWidget* Control, int Value) {
    if (Control) Control->setProperty(KTag, Value);
}

bool IsControlVisible(const QWidget* Control) {
    return Control && Control->isVisibleTo(Control->parentWidget());
}

QList<QWidget*> ChildControls(const QWidget* Parent) {
    QList<QWidget*> Result;
    if (!Parent) return Result;
    for (QObject* Child : Parent->children()) {
        auto* W = qobject_cast<QWidget*>(Child);
        if (W && !W->isWindow()) Result.append(W);
    }
    return Result;
}

void AlignChildControls(QWidget* Parent, const QRect& Client) {
    QRect Free = Client;
    auto Of = [&](TAlign Align) {
        QList<QWidget*> List;
        for (QWidget* W : ChildControls(Parent))
            if (ControlAlign(W) == Align && IsControlVisible(W)) List.append(W);
        return List;
    };
    auto Sorted = [&](TAlign Align, auto Key) {
        QList<QWidget*> List = Of(Align);
        // Children with equal keys keep their creation order, because the sort is stable.
        std::stable_sort(List.begin(), List.end(), [&](QWidget* A, QWidget* B) { return Key(A) < Key(B); });
        return List;
    };
    for (QWidget* W : Sorted(alTop, [](QWidget* W) { return W->y(); })) {
        W->setGeometry(Free.left(), Free.top(), Free.width(), W->height());
        Free.setTop(Free.top() + W->height());
    }
    // The negated bottom edge puts the lowest child first. QRect's bottom is inclusive: in a free
    // area 100 high from 0, bottom is 99, so a child 20 high goes to y = 80 and the new bottom is
    // 79.
    for (QWidget* W : Sorted(alBottom, [](QWidget* W) { return -(W->y() + W->height()); })) {
        W->setGeometry(Free.left(), Free.bottom() + 1 - W->height(), Free.width(), W->height());
        Free.setBottom(Free.bottom() - W->height());
    }
    for (QWidget* W : Sorted(alLeft, [](QWidget* W) { return W->x(); })) {
        W->setGeometry(Free.left(), Free.top(), W->width(), std::max(0, Free.height()));
        Free.setLeft(Free.left() + W->width());
    }
    for (QWidget* W : Sorted(alRight, [](QWidget* W) { return -(W->x() + W->width()); })) {
        W->setGeometry(Free.right() + 1 - W->width(), Free.top(), W->width(), std::max(0, Free.height()));
        Free.setRight(Free.right() - W->width());
    }
    // Client-aligned children all get the same rectangle and so lie over each other. The width and
    // height are held at zero when the strips have used up the space.
    for (QWidget* W : Of(alClient))
        W->setGeometry(Free.left(), Free.top(), std::max(0, Free.width()), std::max(0, Free.height()));
}

bool OtherClass(const QWidget* A, const QWidget* B) {
    // A missing control counts as different from anything, even from another missing one.
    if (!A || !B) return true;
    return std::strcmp(A->metaObject()->className(), B->metaObject()->className()) != 0;
}
