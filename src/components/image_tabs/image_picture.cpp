/*
 * Decodes pictures, turns them into the bitmap to draw and plays a precomputed show or hide effect
 * over it. A new picture, whether set directly, read from data or found by name in a container,
 * goes through SetPicture: the bitmap is rebuilt, then the effect frames, then OnChange fires. A
 * change to an item travels to its collection, to the container and through the registered
 * dispatchers to LoadFromContainer. An effect run moves one frame index through EffectStep, called
 * first by EffectExecute and then by the timer; index -1 means the plain bitmap.
 */
#include "components/image_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

#include "components/image_bitmaps.h"
#include "foundation/assert_unit.h"
#include "foundation/fast_string_utils.h"
#include "platform/clock.h"

namespace {

constexpr DWORD kEffectCutOff = 800;
constexpr DWORD kEffectInterval = 10;

TdobGraphic ReadGraphic(QImageReader& Reader) {
    TdobGraphic Graphic;
    // The format is asked for before read(), while the picture's header is still ahead in the
    // device. A failed read drops it and returns an empty graphic.
    const QByteArray Format = Reader.format();
    QImage Image;
    if (!Reader.read(&Image)) return Graphic;
    Graphic.Image = std::move(Image);
    Graphic.Format = Format.toLower();
    return Graphic;
}

}  // namespace

TdobGraphic GraphicFromData(const QByteArray& Data) {
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer);
    return ReadGraphic(Reader);
}

TdobGraphic GraphicFromFile(const QString& FileName) {
    QImageReader Reader(FileName);
    return ReadGraphic(Reader);
}

void TdobImageEffectFade::Transform(const QImage& Source, QImage& Result, int Percent) {
    BitmapTransparencyIncrease(Source, Result, std::min(Percent, 100));
}

// The halo shrinks and gains strength as Percent rises. For a 100 x 40 source at 30 percent, q is
// 70, the faded copy keeps about 30 percent of its strength, and the result is 100 + 2 * 35 = 170
// by 40 + 2 * 14 = 68. Adding twice a truncated half keeps the growth even, so the source sits
// exactly in the middle.
void TdobImageEffectTransGrow::Transform(const QImage& Source, QImage& Result, int Percent) {
    const int q = 100 - std::min(Percent, 100);
    QImage Faded;
    BitmapTransparencyIncrease(Source, Faded, q);
    const int w = Source.width(), h = Source.height();
    const int rw = w + 2 * (w * q / 200), rh = h + 2 * (h * q / 200);
    Result = QImage(rw, rh, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and both draws below blend over what is there.
    BitmapFullTransparencySet(Result);
    if (w == 0 || h == 0) return;
    QPainter Painter(&Result);
    AlphaBlendDraw(Faded, Painter, Faded.rect(), Result.rect());
    AlphaBlendDraw(Source, Painter, Source.rect(), QRect((rw - w) / 2, (rh - h) / 2, w, h));
}

void TdobImageCollectionItem::SetDisplayName(const QString& Value) {
    FDisplayName = Value;
    Changed();
}

QString TdobImageCollectionItem::GetDisplayName() const {
    return FDisplayName.isEmpty() ? QStringLiteral("Image%1").arg(FID) : FDisplayName;
}

void TdobImageCollectionItem::SetPicture(const TdobGraphic& Value) {
    FPicture = Value;
    Changed();
}

void TdobImageCollectionItem::Changed() {
    if (FCollection) FCollection->Changed();
}

// The id comes from a counter that Delete does not turn back, so ids are not reused. OnChange
// fires while the new item still has no name and no picture.
TdobImageCollectionItem* TdobImageCollection::Add() {
    FItems.push_back(std::make_unique<TdobImageCollectionItem>(this, FNextID++));
    Changed();
    return FItems.back().get();
}

void TdobImageCollection::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
    Changed();
}

// Compares the stored name, not the "Image" and id text that GetDisplayName makes up for an
// unnamed item.
int TdobImageCollection::IndexOfDisplayName(const QString& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (StringCompare(FItems[size_t(i)]->DisplayName(), Name)) return i;
    return -1;
}

void TdobImageCollection::Changed() {
    if (OnChange) OnChange(this);
}

TdobImageContainer::TdobImageContainer() {
    FImageCollection.OnChange = [this](TdobImageCollection*) { ChangeNotify(); };
}

// The list is emptied before the dispatchers are told, and the loop runs over a copy, so a handler
// that removes a registration cannot disturb it.
TdobImageContainer::~TdobImageContainer() {
    FImageCollection.OnChange = nullptr;
    const auto Dispatchers = FChangeNotifies;
    FChangeNotifies.clear();
    for (TdobImageContainerDispatcher* D : Dispatchers) D->ContainerFreed();
}

void TdobImageContainer::ChangeNotificationAdd(TdobImageContainerDispatcher* Dispatcher) {
    if (Dispatcher == nullptr) return;
    if (std::find(FChangeNotifies.begin(), FChangeNotifies.end(), Dispatcher) == FChangeNotifies.end())
        FChangeNotifies.push_back(Dispatcher);
}

void TdobImageContainer::ChangeNotificationRemove(TdobImageContainerDispatcher* Dispatcher) {
    std::erase(FChangeNotifies, Dispatcher);
}

// Works on a copy because a handler may add or remove registrations while the loop runs.
void TdobImageContainer::ChangeNotify() {
    const auto Dispatchers = FChangeNotifies;
    for (TdobImageContainerDispatcher* D : Dispatchers) D->DoChange();
}

TdobImageContainerDispatcher::~TdobImageContainerDispatcher() {
    OnChange = nullptr;
    if (FImageContainer) FImageContainer->ChangeNotificationRemove(this);
}

// Fires also when Value is the container already linked, which makes the owning picture load
// again.
void TdobImageContainerDispatcher::SetImageContainer(TdobImageContainer* Value) {
    if (FImageContainer) FImageContainer->ChangeNotificationRemove(this);
    FImageContainer = Value;
    if (FImageContainer) FImageContainer->ChangeNotificationAdd(this);
    DoChange();
}

void TdobImageContainerDispatcher::DoChange() {
    if (OnChange) OnChange(this);
}

// The pointer is cleared before the event, so LoadFromContainer finds no container and the picture
// keeps its last image.
void TdobImageContainerDispatcher::ContainerFreed() {
    FImageContainer = nullptr;
    DoChange();
}

TdobImagePicture::TdobImagePicture() {
    FImageContainerDispatcher.OnChange = [this](TdobImageContainerDispatcher*) { LoadFromContainer(); };
}

TdobImagePicture::~TdobImagePicture() {
    OnChange = nullptr;
    OnEffectComplete = nullptr;
    FImageContainerDispatcher.OnChange = nullptr;
    if (FEffectTimer) FEffectTimer->SetEnabled(false);
}

// The name goes last: setting it looks the picture up in the container just assigned, so a match
// there replaces the copied picture. Dest's OnChange can fire several times on the way.
void TdobImagePicture::AssignTo(TdobImagePicture& Dest) const {
    if (&Dest == this) return;
    Dest.SetEffectType(FEffectType);
    Dest.SetEffectEnabled(FEffectEnabled);
    Dest.SetEffectFrameCount(FEffectFrameCount);
    Dest.SetEffectPercentStep(FEffectPercentStep);
    Dest.SetEffectTimerInterval(EffectTimerInterval());
    Dest.SetImageContainer(ImageContainer());
    Dest.SetPicture(FPicture);
    Dest.SetPictureName(FPictureName);
}

void TdobImagePicture::SetPicture(const TdobGraphic& Value) {
    FPicture = Value;
    PictureChanged();
}

bool TdobImagePicture::LoadFromData(const QByteArray& Data) {
    SetPicture(GraphicFromData(Data));
    return !FPicture.Empty();
}

bool TdobImagePicture::LoadFromFile(const QString& FileName) {
    SetPicture(GraphicFromFile(FileName));
    return !FPicture.Empty();
}

void TdobImagePicture::SetPictureName(const QString& Value) {
    FPictureName = Value;
    LoadFromContainer();
}

void TdobImagePicture::SetImageContainer(TdobImageContainer* Value) {
    FImageContainerDispatcher.SetImageContainer(Value);
}

// An index outside the frames means the plain bitmap. A show run ends at -1 and so on the bitmap
// itself; a hide run ends at the last frame, which stays on view.
const QImage& TdobImagePicture::PictureBitmapToDraw() const {
    if (!FEffectEnabled || !FEffectFrames || FPictureBitmapIndex < 0 ||
        FPictureBitmapIndex >= FEffectFrames->FrameCount())
        return FPictureBitmap;
    return FEffectFrames->Frame(FPictureBitmapIndex);
}

void TdobImagePicture::SetEffectType(TdobImageEffectType Value) {
    FEffectType = Value;
    EffectFramesRebuild();
}

void TdobImagePicture::SetEffectEnabled(bool Value) {
    if (Value == FEffectEnabled) return;
    FEffectEnabled = Value;
    EffectFramesRebuild();
}

void TdobImagePicture::SetEffectFrameCount(quint8 Value) {
    if (Value == FEffectFrameCount) return;
    FEffectFrameCount = Value;
    EffectFramesRebuild();
}

void TdobImagePicture::SetEffectPercentStep(quint8 Value) {
    if (Value == FEffectPercentStep) return;
    FEffectPercentStep = Value;
    EffectFramesRebuild();
}

DWORD TdobImagePicture::EffectTimerInterval() const {
    return FEffectTimer ? FEffectTimer->Interval() : kEffectInterval;
}

void TdobImagePicture::SetEffectTimerInterval(DWORD Value) {
    EffectTimer().SetInterval(Value);
}

TTimer& TdobImagePicture::EffectTimer() {
    if (!FEffectTimer) {
        FEffectTimer = std::make_unique<TTimer>();
        FEffectTimer->SetInterval(kEffectInterval);
        FEffectTimer->OnTimer = [this](TTimer*) { EffectStep(); };
    }
    return *FEffectTimer;
}

void TdobImagePicture::PictureChanged() {
    const QImage& Image = FPicture.Image;
    if (FPicture.Empty()) {
        FPictureBitmap = QImage();
    } else if (FPicture.Format == "png" && Image.hasAlphaChannel()) {
        PNGToBitmap(Image, FPictureBitmap);
    } else {
        QImage Bitmap(Image.size(), QImage::Format_RGB32);
        Bitmap.fill(Qt::white);
        {
            // The scope ends the painter before the pixels are changed below. The white fill has
            // to come first, as transparent parts of the picture let it show through.
            QPainter Painter(&Bitmap);
            Painter.drawImage(0, 0, Image);
        }
        // The key colour is cleared wherever it occurs, not just around the edge. With a
        // transparent bottom-left corner the key is the white fill, so white inside the picture
        // vanishes too.
        BitmapAlphaChanelSet(Bitmap, Bitmap.pixel(0, Bitmap.height() - 1));
        FPictureBitmap = Bitmap;
    }
    EffectFramesRebuild();
    Changed();
}

void TdobImagePicture::EffectFramesRebuild() {
    if (!FEffectEnabled) {
        FEffectFrames.reset();
        return;
    }
    std::unique_ptr<TdobImageEffect> Effect;
    if (FEffectType == ietFade)
        Effect = std::make_unique<TdobImageEffectFade>();
    else if (FEffectType == ietTransGrow)
        Effect = std::make_unique<TdobImageEffectTransGrow>();
    if (!FEffectFrames) FEffectFrames = std::make_unique<TdobImageEffectFrames>();
    FEffectFrames->Clear();
    if (!Effect) {
        AssertEx_Log(QStringLiteral("Effect %1 is not supported").arg(int(FEffectType)));
        return;
    }
    // Frame i - 1 holds i steps. With 20 frames and a step of 3 they run from 3 to 60 percent;
    // with a step of 10 the loop ends after ten frames, at 100.
    for (int i = 1; i <= FEffectFrameCount && i * FEffectPercentStep <= 100; ++i) {
        QImage Frame;
        Effect->Transform(FPictureBitmap, Frame, i * FEffectPercentStep);
        FEffectFrames->Add(std::move(Frame));
    }
}

// Without a container, or with a name it does not hold, the current picture stays.
void TdobImagePicture::LoadFromContainer() {
    TdobImageContainer* Container = ImageContainer();
    if (Container == nullptr) return;
    const int Index = Container->ImageCollection().IndexOfDisplayName(FPictureName);
    if (Index < 0) return;
    SetPicture(Container->ImageCollection().Items(Index)->Picture());
}

// A call during a run keeps the current index, so a reversed effect goes on from the frame on
// view. Otherwise show starts at n - 1 and hide at -1, and the first step is taken at once. With
// no frames that step already ends the run, and OnEffectComplete fires before this returns.
void TdobImagePicture::EffectExecute(TdobEffectDirection Direction) {
    FEffectDirection = Direction;
    TTimer& Timer = EffectTimer();
    if (!Timer.Enabled()) {
        const int n = FEffectFrames ? FEffectFrames->FrameCount() : 0;
        FPictureBitmapIndex = Direction == fedShow ? n - 1 : -1;
        Timer.SetEnabled(true);
    }
    EffectStartTime = GetTickCount();
    FEffectTimed = true;
    EffectStep();
}

// Turns the direction round and puts the index one step from that direction's end, so the single
// step below finishes the run. A hide run becomes show at index 0, steps to -1 and stops on the
// plain bitmap.
void TdobImagePicture::EffectTerminate() {
    const int n = FEffectFrames ? FEffectFrames->FrameCount() : 0;
    if (FEffectDirection == fedShow) {
        FEffectDirection = fedHide;
        FPictureBitmapIndex = n - 1;
    } else {
        FEffectDirection = fedShow;
        FPictureBitmapIndex = 0;
    }
    // Must be cleared before the step: with the time limit passed, EffectStep would call back here
    // without end.
    FEffectTimed = false;
    EffectStep();
}

void TdobImagePicture::EffectStep() {
    // The unsigned difference stays right when the tick counter wraps. Each EffectExecute restarts
    // the count.
    if (FEffectTimed && GetTickCount() - EffectStartTime > kEffectCutOff) {
        // Terminating ends the run and reports it; the run is over.
        EffectTerminate();
        return;
    }
    const int n = FEffectFrames ? FEffectFrames->FrameCount() : 0;
    if (FEffectDirection == fedShow) {
        --FPictureBitmapIndex;
        if (FPictureBitmapIndex >= 0) {
            Changed();
            return;
        }
        FPictureBitmapIndex = -1;
    } else {
        ++FPictureBitmapIndex;
        if (FPictureBitmapIndex < n) {
            Changed();
            return;
        }
        FPictureBitmapIndex = n - 1;
    }
    EffectStop();
}

// The timer stops before the event, so a handler that calls EffectExecute starts a fresh run. The
// picture is used again after the handler, which therefore must not destroy it.
void TdobImagePicture::EffectStop() {
    if (FEffectTimer) FEffectTimer->SetEnabled(false);
    if (OnEffectComplete) OnEffectComplete(this);
    Changed();
}

void TdobImagePicture::Changed() {
    if (OnChange) OnChange(this);
}
