/*
 * Checks how a TdobImagePicture turns encoded image data into a bitmap, derives fade and grow
 * frames from it, follows a named item in an image container and plays the frames on a timer. Test
 * images are drawn in memory and passed through Encode, so loading starts from encoded bytes.
 * TCounter hooks the two callbacks and counts them. The animation tests configure the effect,
 * start it, then step time with TestClock and compare frame index, alpha and counts.
 */
#include "components/image_picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image_tab_fixture.h"
#include "support/test_env.h"

namespace {

// GoogleTest's ASSERT macros need a function returning void, so a failed encoding is only recorded
// here and the empty array still goes to the caller.
QByteArray Encode(const QImage& Image, const char* Format) {
    const QByteArray Data = EncodePicture(Image, Format);
    EXPECT_FALSE(Data.isEmpty()) << Format;
    return Data;
}

// 8 × 8, transparent round the edge, an opaque red 4 × 4 square in the middle.
QImage SquareOnNothing() {
    // A new QImage has uninitialised pixels, so the fill must come before the square. The square
    // covers 2 to 5 both ways, hence the later probes at (3, 3).
    QImage Image(8, 8, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) Image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return Image;
}

// Both handlers capture this, so a counter must keep its address for as long as the picture may
// call them.
struct TCounter {
    int Changes = 0, Completions = 0;
    void Watch(TdobImagePicture& Picture) {
        Picture.OnChange = [this](TdobImagePicture*) { ++Changes; };
        Picture.OnEffectComplete = [this](TdobImagePicture*) { ++Completions; };
    }
};

TEST(ImagePicture, APngKeepsItsPartialAlpha) {
    QImage Image(4, 4, QImage::Format_ARGB32);
    Image.fill(qRgba(0, 0, 255, 255));
    Image.setPixel(1, 1, qRgba(0, 200, 0, 128));
    TdobImagePicture Picture;
    ASSERT_TRUE(Picture.LoadFromData(Encode(Image, "png")));
    const QImage& Bitmap = Picture.PictureBitmap();
    ASSERT_EQ(Bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(Bitmap.pixel(1, 1)), 128);
    // Stored colours are scaled by alpha: 200 × 128 / 255 is about 100.4, and the tolerance allows
    // for rounding.
    EXPECT_NEAR(qGreen(Bitmap.pixel(1, 1)), 100, 1) << "premultiplied";
    EXPECT_EQ(Bitmap.pixel(0, 3), qRgba(0, 0, 255, 255)) << "the bottom-left colour stays in a PNG";
}

TEST(ImagePicture, AnIconDrawnOnWhiteLosesItsSurroundings) {
    TdobImagePicture Picture;
    ASSERT_TRUE(Picture.LoadFromData(Encode(SquareOnNothing(), "ico")));
    EXPECT_EQ(Picture.Picture().Format, QByteArray("ico"));
    const QImage& Bitmap = Picture.PictureBitmap();
    ASSERT_EQ(Bitmap.size(), QSize(8, 8));
    // Comparing with 0 checks the colour channels too, so white left behind at alpha 0 would fail.
    EXPECT_EQ(Bitmap.pixel(0, 0), 0u);
    EXPECT_EQ(Bitmap.pixel(7, 7), 0u);
    EXPECT_EQ(Bitmap.pixel(3, 3), qRgba(255, 0, 0, 255));
}

// RGB888 has no alpha channel, so the colour at (0, 5) is taken as the transparent one. The far
// corner (5, 0) has the same blue and vanishes too, while the different pixel at (3, 2) stays
// opaque.
TEST(ImagePicture, APictureWithoutAlphaKeysOutItsBottomLeftColour) {
    QImage Image(6, 6, QImage::Format_RGB888);
    Image.fill(QColor(0, 0, 255));
    Image.setPixel(3, 2, qRgb(10, 20, 30));
    TdobImagePicture Picture;
    ASSERT_TRUE(Picture.LoadFromData(Encode(Image, "png")));
    const QImage& Bitmap = Picture.PictureBitmap();
    EXPECT_EQ(Bitmap.pixel(0, 5), 0u);
    EXPECT_EQ(Bitmap.pixel(5, 0), 0u);
    EXPECT_EQ(Bitmap.pixel(3, 2), qRgba(10, 20, 30, 255));
}

// Four assignments give four notifications: a good load, a failed one, a picture and an empty
// picture. A failed load also drops the previous picture, so a false result does not mean that
// nothing changed.
TEST(ImagePicture, AnUnreadableOrClearedPictureGivesAnEmptyBitmapAndStillNotifies) {
    TdobImagePicture Picture;
    TCounter Count;
    Count.Watch(Picture);
    ASSERT_TRUE(Picture.LoadFromData(Encode(SquareOnNothing(), "png")));
    EXPECT_EQ(Count.Changes, 1);
    EXPECT_FALSE(Picture.LoadFromData(QByteArray("not a picture at all")));
    EXPECT_EQ(Count.Changes, 2);
    EXPECT_TRUE(Picture.Picture().Empty());
    EXPECT_EQ(Picture.PictureBitmap().size(), QSize(0, 0));
    Picture.SetPicture(GraphicFromData(Encode(SquareOnNothing(), "png")));
    Picture.SetPicture(TdobGraphic());
    EXPECT_EQ(Count.Changes, 4);
    EXPECT_EQ(Picture.PictureBitmapToDraw().size(), QSize(0, 0));
}

// Expected is the smaller of FrameCount and 100 / Step in whole numbers: 100 / 6 gives 16, so 20
// requested frames become 16.
struct TFrameCase {
    const char* Label;
    int FrameCount, Step, Expected;
};

TEST(ImagePicture, EffectFramesStopAtAHundredPercent) {
    const std::vector<TFrameCase> Cases = {
        {"defaults: 20 frames of 3 percent", 20, 3, 20},
        {"20 frames at 6 percent make 16", 20, 6, 16},
        {"exactly 100 percent is the last", 10, 10, 10},
        {"fewer frames than the percent allows", 4, 5, 4},
    };
    for (const auto& C : Cases) {
        TdobImagePicture Picture;
        Picture.SetPicture(GraphicFromData(Encode(SquareOnNothing(), "png")));
        Picture.SetEffectFrameCount(quint8(C.FrameCount));
        Picture.SetEffectPercentStep(quint8(C.Step));
        EXPECT_EQ(Picture.EffectFrames(), nullptr) << C.Label << ": no frames while the effect is off";
        Picture.SetEffectEnabled(true);
        ASSERT_NE(Picture.EffectFrames(), nullptr) << C.Label;
        EXPECT_EQ(Picture.EffectFrames()->FrameCount(), C.Expected) << C.Label;
        // The last frame is faded by all steps together. 16 frames of 6 percent reach 96: 255 × 96
        // / 100 truncates to 244, leaving alpha 11.
        const int Last = C.Expected * C.Step;
        const QImage& Frame = Picture.EffectFrames()->Frame(C.Expected - 1);
        EXPECT_EQ(qAlpha(Frame.pixel(3, 3)), 255 - 255 * Last / 100) << C.Label;
        Picture.SetEffectEnabled(false);
        EXPECT_EQ(Picture.EffectFrames(), nullptr) << C.Label;
    }
}

TEST(ImagePicture, GrowFramesSurroundTheSource) {
    TdobImagePicture Picture;
    Picture.SetPicture(GraphicFromData(Encode(SquareOnNothing(), "png")));
    Picture.SetEffectType(ietTransGrow);
    Picture.SetEffectPercentStep(50);
    Picture.SetEffectFrameCount(2);
    Picture.SetEffectEnabled(true);
    ASSERT_EQ(Picture.EffectFrames()->FrameCount(), 2);
    // 50 percent: q = 50, grown by 2 × (8 × 50 div 200) = 4 each way.
    const QImage& Half = Picture.EffectFrames()->Frame(0);
    EXPECT_EQ(Half.size(), QSize(12, 12));
    // Growing by 4 leaves a border of 2 on each side, so source pixel (3, 3) is found at (5, 5).
    EXPECT_EQ(Half.pixel(2 + 3, 2 + 3), qRgba(255, 0, 0, 255)) << "the source itself, centred";
    EXPECT_EQ(Picture.EffectFrames()->Frame(1).size(), QSize(8, 8)) << "100 percent does not grow";
}

TEST(ImagePicture, ANameIsLookedUpInTheContainerIgnoringCase) {
    TdobImagePicture Picture;
    TCounter Count;
    Count.Watch(Picture);
    // No container exists yet, so the name is only kept; it is resolved when SetImageContainer is
    // called below.
    Picture.SetPictureName(QStringLiteral("ScrollNext"));
    EXPECT_EQ(Picture.PictureName(), QStringLiteral("ScrollNext"));
    EXPECT_EQ(Count.Changes, 0) << "without a container only the name changes";
    EXPECT_TRUE(Picture.Picture().Empty());

    auto Container = std::make_unique<TdobImageContainer>();
    TdobImageCollectionItem* Item = Container->ImageCollection().Add();
    Item->SetDisplayName(QStringLiteral("scrollNEXT"));
    Item->SetPicture(GraphicFromData(Encode(SquareOnNothing(), "png")));
    Picture.SetImageContainer(Container.get());
    EXPECT_EQ(Picture.PictureBitmap().size(), QSize(8, 8));
    EXPECT_EQ(Count.Changes, 1);

    QImage Wide(16, 4, QImage::Format_ARGB32);
    Wide.fill(Qt::green);
    Item->SetPicture(GraphicFromData(Encode(Wide, "png")));
    EXPECT_EQ(Picture.PictureBitmap().size(), QSize(16, 4))
        << "a change in the container reaches the picture";

    Picture.SetPictureName(QStringLiteral("Missing"));
    EXPECT_EQ(Picture.PictureBitmap().size(), QSize(16, 4)) << "an unknown name keeps the picture";

    // The picture outlives the container here and must drop its pointer by itself. Item belongs to
    // that container's collection and is not used after this.
    Container.reset();
    EXPECT_EQ(Picture.ImageContainer(), nullptr) << "a freed container is forgotten";
}

// Image0 is only a fallback for display. Searching looks at names that were really set, so looking
// it up gives -1.
TEST(ImagePicture, CollectionItemsAreNamedByIdWithoutADisplayName) {
    TdobImageContainer Container;
    TdobImageCollection& Images = Container.ImageCollection();
    Images.Add();
    Images.Add()->SetDisplayName(QStringLiteral("Background"));
    EXPECT_EQ(Images.Items(0)->GetDisplayName(), QStringLiteral("Image0"));
    EXPECT_EQ(Images.Items(1)->GetDisplayName(), QStringLiteral("Background"));
    EXPECT_EQ(Images.IndexOfDisplayName(QStringLiteral("BACKGROUND")), 1);
    EXPECT_EQ(Images.IndexOfDisplayName(QStringLiteral("Image0")), -1);
}

// The container is declared first and so destroyed last, after both pictures that refer to it. It
// has no items, so the name Glyph matches nothing and the picture set directly survives. 5 frames
// of 10 percent end at 50, so none is cut.
TEST(ImagePicture, AssignCopiesSettingsAndPicture) {
    TdobImageContainer Container;
    TdobImagePicture Source;
    Source.SetEffectType(ietTransGrow);
    Source.SetEffectFrameCount(5);
    Source.SetEffectPercentStep(10);
    Source.SetEffectEnabled(true);
    Source.SetEffectTimerInterval(25);
    Source.SetPicture(GraphicFromData(Encode(SquareOnNothing(), "png")));
    Source.SetImageContainer(&Container);
    Source.SetPictureName(QStringLiteral("Glyph"));
    TdobImagePicture Dest;
    TCounter Count;
    Count.Watch(Dest);
    Dest.Assign(Source);
    EXPECT_EQ(Dest.EffectType(), ietTransGrow);
    EXPECT_TRUE(Dest.EffectEnabled());
    EXPECT_EQ(Dest.EffectFrameCount(), 5);
    EXPECT_EQ(Dest.EffectPercentStep(), 10);
    EXPECT_EQ(Dest.EffectTimerInterval(), 25u);
    EXPECT_EQ(Dest.ImageContainer(), &Container);
    EXPECT_EQ(Dest.PictureName(), QStringLiteral("Glyph"));
    EXPECT_EQ(Dest.PictureBitmap().size(), QSize(8, 8));
    EXPECT_EQ(Dest.EffectFrames()->FrameCount(), 5);
    EXPECT_GE(Count.Changes, 1);
}

// Four frames of 25 percent on the 10 ms timer.
class ImagePictureEffect : public testing::Test {
protected:
    TdobImagePicture Picture;
    TCounter Count;
    void SetUp() override {
        Picture.SetPicture(GraphicFromData(Encode(SquareOnNothing(), "png")));
        Picture.SetEffectFrameCount(4);
        Picture.SetEffectPercentStep(25);
        Picture.SetEffectEnabled(true);
        // Watching starts last so that the counts hold only what the effect causes, not the setup.
        Count.Watch(Picture);
    }
    int Alpha() const { return qAlpha(Picture.PictureBitmapToDraw().pixel(3, 3)); }
};

// Frames 0 to 3 are faded by 25, 50, 75 and 100 percent. Starting goes straight to index 2, alpha
// 255 - 191 = 64; ticks at 10 and 20 ms give 1 and 0, and the one at 30 ms gives -1, the unfaded
// bitmap.
TEST_F(ImagePictureEffect, ShowRunsFromTheMostFadedFrameToTheBitmap) {
    Picture.EffectExecute(fedShow);
    EXPECT_EQ(Picture.PictureBitmapIndex(), 2) << "the first step is taken at once";
    EXPECT_EQ(Alpha(), 255 - 255 * 75 / 100);
    EXPECT_TRUE(Picture.EffectRunning());
    TestClock().Advance(20);
    EXPECT_EQ(Picture.PictureBitmapIndex(), 0);
    EXPECT_EQ(Count.Completions, 0);
    TestClock().Advance(10);
    EXPECT_EQ(Picture.PictureBitmapIndex(), -1);
    EXPECT_EQ(Alpha(), 255);
    EXPECT_FALSE(Picture.EffectRunning());
    EXPECT_EQ(Count.Completions, 1);
    EXPECT_EQ(Count.Changes, 4) << "three frames and the stop";
    TestClock().Advance(100);
    EXPECT_EQ(Count.Completions, 1);
}

// Hiding climbs the indexes: 0 at once, then 1, 2 and 3 by 30 ms. Unlike showing, it ends on a
// frame, the fully faded one.
TEST_F(ImagePictureEffect, HideRunsToTheLastFrameAndStaysThere) {
    Picture.EffectExecute(fedHide);
    EXPECT_EQ(Picture.PictureBitmapIndex(), 0);
    TestClock().Advance(50);
    EXPECT_EQ(Picture.PictureBitmapIndex(), 3);
    EXPECT_FALSE(Picture.EffectRunning());
    EXPECT_EQ(Count.Completions, 1);
    EXPECT_EQ(Alpha(), 0);
}

// Terminating does not freeze the current frame: it reverses the direction and jumps to that
// direction's end, so an interrupted hide leaves the picture fully shown. It still reports
// completion.
TEST_F(ImagePictureEffect, TerminateEndsAtTheOtherEnd) {
    Picture.EffectExecute(fedHide);
    Picture.EffectTerminate();
    EXPECT_EQ(Picture.EffectDirection(), fedShow);
    EXPECT_EQ(Picture.PictureBitmapIndex(), -1);
    EXPECT_FALSE(Picture.EffectRunning());
    EXPECT_EQ(Count.Completions, 1);
}

// From index 18 a show needs 19 more ticks to reach -1, or 1900 ms at this interval, so the limit
// strikes first. The tick at 900 ms ends the run as EffectTerminate does, with the direction
// reversed, hence index 19.
TEST(ImagePictureEffectCutOff, ARunStillGoingAfter800MsEndsOnceOnTheLastFrame) {
    TdobImagePicture Picture;
    Picture.SetPicture(GraphicFromData(Encode(SquareOnNothing(), "png")));
    Picture.SetEffectEnabled(true);  // 20 frames of 3 percent
    Picture.SetEffectTimerInterval(100);
    TCounter Count;
    Count.Watch(Picture);
    Picture.EffectExecute(fedShow);
    TestClock().Advance(800);
    EXPECT_TRUE(Picture.EffectRunning()) << "not past the cut-off yet";
    EXPECT_EQ(Count.Completions, 0);
    TestClock().Advance(100);
    EXPECT_FALSE(Picture.EffectRunning());
    EXPECT_EQ(Picture.EffectDirection(), fedHide);
    EXPECT_EQ(Picture.PictureBitmapIndex(), 19) << "the most faded frame";
    EXPECT_EQ(Count.Completions, 1) << "the end is reported once";
    TestClock().Advance(1000);
    EXPECT_EQ(Count.Completions, 1);
}

}  // namespace
