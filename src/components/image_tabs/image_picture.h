#pragma once
// One picture of the image tab control, turned into a premultiplied alpha
// bitmap to draw: a PNG keeps its alpha; any other picture is drawn on white
// and the colour of its bottom-left pixel is keyed out. A picture can instead
// be taken by name from a shared image container, and can fade or grow
// itself in and out on a 10 ms platform timer (the virtual clock in tests).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/timer.h"
#include "platform/win_types.h"

enum TdobEffectDirection { fedHide = 0, fedShow = 1 };
enum TdobImageEffectType { ietFade = 0, ietTransGrow = 1 };

// A picture as it was read: the image and the format it came in ("png",
// "ico", … as QImageReader names them). A null image is no picture.
struct TdobGraphic {
    QImage Image;
    QByteArray Format;
    bool Empty() const { return Image.isNull(); }
};
// Reads a picture with QImageReader; one that cannot be read comes back empty.
TdobGraphic GraphicFromData(const QByteArray& Data);
TdobGraphic GraphicFromFile(const QString& FileName);

class TdobImageEffectFrames {
public:
    int FrameCount() const { return int(FFrames.size()); }
    const QImage& Frame(int Index) const { return *FFrames[size_t(Index)]; }
    void Add(QImage Frame) { FFrames.push_back(std::make_unique<QImage>(std::move(Frame))); }
    void Clear() { FFrames.clear(); }

private:
    std::vector<std::unique_ptr<QImage>> FFrames;
};

class TdobImageEffect {
public:
    virtual ~TdobImageEffect() = default;
    virtual void Transform(const QImage& Source, QImage& Result, int Percent) = 0;
};

// The source made Percent more transparent.
class TdobImageEffectFade final : public TdobImageEffect {
public:
    void Transform(const QImage& Source, QImage& Result, int Percent) override;
};

// A faded copy of the source grown around it (the less the percent, the
// larger and fainter), with the source itself drawn unchanged in the middle.
class TdobImageEffectTransGrow final : public TdobImageEffect {
public:
    void Transform(const QImage& Source, QImage& Result, int Percent) override;
};

class TdobImageCollection;

class TdobImageCollectionItem {
public:
    TdobImageCollectionItem(TdobImageCollection* Collection, int ID) : FCollection(Collection), FID(ID) {}
    int ID() const { return FID; }
    const QString& DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& Value);
    // The display name, else "Image" and the item's id.
    QString GetDisplayName() const;
    const TdobGraphic& Picture() const { return FPicture; }
    void SetPicture(const TdobGraphic& Value);

private:
    TdobImageCollection* FCollection;
    int FID;
    QString FDisplayName;
    TdobGraphic FPicture;
    void Changed();
};

class TdobImageCollection {
public:
    TdobImageCollectionItem* Add();
    void Delete(int Index);
    int Count() const { return int(FItems.size()); }
    TdobImageCollectionItem* Items(int Index) const { return FItems[size_t(Index)].get(); }
    // The first item whose display name equals Name, ignoring ASCII case; -1 when none.
    int IndexOfDisplayName(const QString& Name) const;

    // Fired after every change of the collection or of an item.
    std::function<void(TdobImageCollection* Sender)> OnChange;

private:
    friend class TdobImageCollectionItem;
    std::vector<std::unique_ptr<TdobImageCollectionItem>> FItems;
    int FNextID = 0;
    void Changed();
};

class TdobImageContainerDispatcher;

// Pictures shared by name. Every dispatcher registered with it is told of
// each change of the collection.
class TdobImageContainer {
public:
    TdobImageContainer();
    ~TdobImageContainer();
    TdobImageContainer(const TdobImageContainer&) = delete;
    TdobImageContainer& operator=(const TdobImageContainer&) = delete;

    TdobImageCollection& ImageCollection() { return FImageCollection; }
    void ChangeNotificationAdd(TdobImageContainerDispatcher* Dispatcher);
    void ChangeNotificationRemove(TdobImageContainerDispatcher* Dispatcher);
    void ChangeNotify();

private:
    std::vector<TdobImageContainerDispatcher*> FChangeNotifies;
    TdobImageCollection FImageCollection;
};

// A picture's link to a container; fires OnChange when the link changes,
// when the container's pictures change and when the container goes.
class TdobImageContainerDispatcher {
public:
    TdobImageContainerDispatcher() = default;
    ~TdobImageContainerDispatcher();
    TdobImageContainerDispatcher(const TdobImageContainerDispatcher&) = delete;
    TdobImageContainerDispatcher& operator=(const TdobImageContainerDispatcher&) = delete;

    TdobImageContainer* ImageContainer() const { return FImageContainer; }
    void SetImageContainer(TdobImageContainer* Value);
    void DoChange();

    std::function<void(TdobImageContainerDispatcher* Sender)> OnChange;

private:
    friend class TdobImageContainer;
    TdobImageContainer* FImageContainer = nullptr;
    void ContainerFreed();
};

class TdobImagePicture {
public:
    TdobImagePicture();
    ~TdobImagePicture();
    TdobImagePicture(const TdobImagePicture&) = delete;
    TdobImagePicture& operator=(const TdobImagePicture&) = delete;

    // Copies effect type, effect on/off, frame count, percent step, timer
    // interval, container, picture and picture name into Dest. Events stay.
    void AssignTo(TdobImagePicture& Dest) const;
    void Assign(const TdobImagePicture& Source) { Source.AssignTo(*this); }

    const TdobGraphic& Picture() const { return FPicture; }
    // Rebuilds the bitmap and fires OnChange, also for an empty picture.
    void SetPicture(const TdobGraphic& Value);
    // Reads the picture; one that cannot be read leaves an empty picture
    // (and fires OnChange). False when it could not be read.
    bool LoadFromData(const QByteArray& Data);
    bool LoadFromFile(const QString& FileName);

    const QString& PictureName() const { return FPictureName; }
    // Stores the name and loads the container's picture of that name, if any.
    void SetPictureName(const QString& Value);
    TdobImageContainer* ImageContainer() const { return FImageContainerDispatcher.ImageContainer(); }
    void SetImageContainer(TdobImageContainer* Value);

    const QImage& PictureBitmap() const { return FPictureBitmap; }
    // The bitmap, or the effect frame being shown while an effect runs.
    const QImage& PictureBitmapToDraw() const;
    int PictureBitmapIndex() const { return FPictureBitmapIndex; }

    TdobImageEffectType EffectType() const { return FEffectType; }
    void SetEffectType(TdobImageEffectType Value);
    bool EffectEnabled() const { return FEffectEnabled; }
    void SetEffectEnabled(bool Value);
    quint8 EffectFrameCount() const { return FEffectFrameCount; }
    void SetEffectFrameCount(quint8 Value);
    quint8 EffectPercentStep() const { return FEffectPercentStep; }
    void SetEffectPercentStep(quint8 Value);
    DWORD EffectTimerInterval() const;
    void SetEffectTimerInterval(DWORD Value);
    TdobEffectDirection EffectDirection() const { return FEffectDirection; }
    // Null while the effect is off.
    const TdobImageEffectFrames* EffectFrames() const { return FEffectFrames.get(); }
    TTimer& EffectTimer();
    bool EffectRunning() const { return FEffectTimer && FEffectTimer->Enabled(); }

    // Runs the effect towards the bitmap (fedShow, from the most faded
    // frame) or away from it (fedHide); a run still going 800 ms after it
    // was started is ended.
    void EffectExecute(TdobEffectDirection Direction);
    // Ends the running effect at once at the other direction's end.
    void EffectTerminate();

    std::function<void(TdobImagePicture* Sender)> OnChange;
    std::function<void(TdobImagePicture* Sender)> OnEffectComplete;

private:
    bool FEffectEnabled = false;
    quint8 FEffectFrameCount = 20;
    std::unique_ptr<TdobImageEffectFrames> FEffectFrames;
    quint8 FEffectPercentStep = 3;
    TdobEffectDirection FEffectDirection = fedHide;
    std::unique_ptr<TTimer> FEffectTimer;
    TdobImageEffectType FEffectType = ietFade;
    TdobImageContainerDispatcher FImageContainerDispatcher;
    TdobGraphic FPicture;
    QImage FPictureBitmap;
    int FPictureBitmapIndex = -1;
    QString FPictureName;
    DWORD EffectStartTime = 0;
    bool FEffectTimed = false;

    void PictureChanged();
    void EffectFramesRebuild();
    void LoadFromContainer();
    void EffectStep();
    void EffectStop();
    void Changed();
};
