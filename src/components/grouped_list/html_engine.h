#pragma once
// The formatted-text engine behind captions and cells that contain markup:
// paint into a rectangle, measure without painting, the anchor under a point,
// and the text without its markup. It runs on QTextDocument; pictures come
// only from the image list or the picture container handed in, never from a
// file or the network.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

struct THTMLPictures {
    // <img src="idx:N"> is picture N of the list; any other name asks the container.
    const std::vector<QImage>* ImageList = nullptr;
    std::function<QImage(const QString& Name)> Container;
};

// Paints Text in R with the painter's font and pen colour, from R's top-left,
// wrapped to R's width unless WordWrap is off, and clipped to R; returns the
// size the text takes.
QSize HTMLDrawText(QPainter& Canvas, const QString& Text, const QRect& R, const THTMLPictures& Pictures = {},
                   bool WordWrap = true);
// The size Text would take in a rectangle Width wide, in Font.
QSize HTMLMeasure(const QString& Text, const QFont& Font, int Width, const THTMLPictures& Pictures = {});
// The link target of the anchor at Pos (relative to the text's top-left), or
// empty; a Width of 0 lays the text out on unwrapped lines.
QString HTMLAnchorAt(const QString& Text, const QFont& Font, int Width, QPoint Pos,
                     const THTMLPictures& Pictures = {});
// Deletes every span from a "<" to the first ">" after it; the rest stays as it is.
QString RemoveHTML(const QString& Text);
