#pragma once
// The two things a window framework would keep on every control and our
// containers read: a control's alignment inside its parent and its Tag, kept
// as widget properties; and the align pass that places aligned children.
#include <QRect>
#include <QWidget>

enum TAlign { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };

TAlign ControlAlign(const QWidget* Control);
void SetControlAlign(QWidget* Control, TAlign Value);
int ControlTag(const QWidget* Control);
void SetControlTag(QWidget* Control, int Value);

// Whether Control shows when its parent does (not hidden on its own).
bool IsControlVisible(const QWidget* Control);

// The direct child widgets of Parent, in creation order (windows excluded).
QList<QWidget*> ChildControls(const QWidget* Parent);

// Places the visible aligned children of Parent inside Client: top-aligned
// ones stacked down from the top (by their current top), bottom-aligned ones up
// from the bottom, then left and right ones in the height left, then the
// client-aligned ones in what remains. Unaligned children are not touched.
void AlignChildControls(QWidget* Parent, const QRect& Client);

// Whether two controls are of a different class, as the stacking layouts ask.
bool OtherClass(const QWidget* A, const QWidget* B);
