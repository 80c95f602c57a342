/*
 * Lays out marked-up text in a QTextDocument that lives for one call, then paints it, measures it
 * or looks for a link in it. Prepare sets up the document the same way for these three, so a size
 * or a link position fits the painting only when text, font, width and pictures are the same.
 * RemoveHTML works on the string alone.
 */
#include "components/html_engine.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QUrl>

namespace {

// Holds the pictures by reference, so they must outlive the document.
class TSafeDocument : public QTextDocument {
public:
    explicit TSafeDocument(const THTMLPictures& Pictures) : FPictures(Pictures) {}

protected:
    // A picture this answers with nothing Qt would load from the file of that
    // name itself, or draw as a broken-picture symbol: it gets an empty pixel.
    QVariant loadResource(int Type, const QUrl& Name) override {
        if (Type != QTextDocument::ImageResource) return {};  // no style sheets, no files
        const QImage Image = Picture(Name.toString());
        return Image.isNull() ? Blank() : Image;
    }

private:
    const THTMLPictures& FPictures;

    static QImage Blank() {
        QImage Image(1, 1, QImage::Format_ARGB32);
        Image.fill(Qt::transparent);
        return Image;
    }

    QImage Picture(const QString& Key) const {
        // "idx:3" gives 3 after the four-character prefix. With a list present, a bad or
        // out-of-range number yields no picture and the container is not asked; without a list the
        // whole key goes to the container.
        if (Key.startsWith(QLatin1String("idx:")) && FPictures.ImageList) {
            bool Ok = false;
            const int Index = Key.mid(4).toInt(&Ok);
            if (Ok && Index >= 0 && Index < int(FPictures.ImageList->size()))
                return (*FPictures.ImageList)[std::size_t(Index)];
            return {};
        }
        return FPictures.Container ? FPictures.Container(Key) : QImage();
    }
};

void Prepare(TSafeDocument& Doc, const QString& Text, const QFont& Font, int Width) {
    Doc.setDefaultFont(Font);
    // Qt's default margin would shift the text and enlarge the measured size.
    Doc.setDocumentMargin(0);
    Doc.setHtml(Text);
    // -1 switches wrapping off in Qt.
    Doc.setTextWidth(Width > 0 ? Width : -1);
}

}  // namespace

QSize HTMLDrawText(QPainter& Canvas, const QString& Text, const QRect& R, const THTMLPictures& Pictures,
                   bool WordWrap) {
    TSafeDocument Doc(Pictures);
    Prepare(Doc, Text, Canvas.font(), WordWrap ? R.width() : 0);
    QAbstractTextDocumentLayout::PaintContext Context;
    // The pen colour reaches only text whose markup sets no colour.
    Context.palette.setColor(QPalette::Text, Canvas.pen().color());
    Context.clip = QRectF(0, 0, R.width(), R.height());
    Canvas.save();
    Canvas.translate(R.topLeft());
    // Intersecting keeps a clip the caller has already set.
    Canvas.setClipRect(Context.clip, Qt::IntersectClip);
    Doc.documentLayout()->draw(&Canvas, Context);
    Canvas.restore();
    return Doc.size().toSize();
}

QSize HTMLMeasure(const QString& Text, const QFont& Font, int Width, const THTMLPictures& Pictures) {
    TSafeDocument Doc(Pictures);
    Prepare(Doc, Text, Font, Width);
    return Doc.size().toSize();
}

QString HTMLAnchorAt(const QString& Text, const QFont& Font, int Width, QPoint Pos,
                     const THTMLPictures& Pictures) {
    TSafeDocument Doc(Pictures);
    Prepare(Doc, Text, Font, Width);
    return Doc.documentLayout()->anchorAt(Pos);
}

QString RemoveHTML(const QString& Text) {
    QString S = Text;
    for (;;) {
        const int Open = S.indexOf(QLatin1Char('<'));
        if (Open < 0) break;
        const int Close = S.indexOf(QLatin1Char('>'), Open);
        // An unclosed "<" ends the loop and stays in the text. In "a<b>c", Open is 1 and Close 3,
        // so three characters go and "ac" is left.
        if (Close < 0) break;
        S.remove(Open, Close - Open + 1);
    }
    return S;
}
