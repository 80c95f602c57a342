/*
 * Reads a machine folder's three hive files into one registry tree and writes them back. Load
 * builds the tree, fills it hive by hive and, on a 64-bit machine, adds the WOW64 keys and links
 * that are absent. Save then writes the hives whose Dirty flag is set, while SaveCopyTo writes all
 * three to another folder; both hold the tree's lock shared meanwhile. A process-wide pointer
 * names the current registry without owning it, and the destructor withdraws it. Once the registry
 * is held elsewhere, Save reports success and writes nothing.
 */
#include "platform/machine_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/own_files.h"
#include "platform/registry_hive_internal.h"
#include "platform/registry_tree_internal.h"
#include "platform/win_registry_types.h"

namespace {

// Not owned, and it does not keep the registry alive: whoever uses the pointer must be done before
// the registry is destroyed.
std::atomic<TMachineRegistry*> GCurrent{nullptr};

bool WriteHiveAtomically(const THive& Hive, const QString& Base, const QString& Path, QString& Error) {
    return WriteOwnFile(
        Base, Path, [&](QIODevice& File) { return WriteHive(Hive, File); }, Error);
}

// The whole of a file, read into memory that is given back at once afterwards.
class TFileText {
public:
    TFileText() = default;
    // A copy would unmap the same memory a second time.
    TFileText(const TFileText&) = delete;
    TFileText& operator=(const TFileText&) = delete;
    ~TFileText() {
        if (FData) munmap(FData, FMapped);
    }
    // Meant for one call per object, as a second would replace FData without unmapping it. It
    // fails when the file ends before the size taken at the start or goes on past it, so a
    // half-read text is never reported as good.
    bool Read(QFile& File) {
        const qint64 size = File.size();
        // mmap refuses a length of 0, so an empty file still maps one byte; the text itself then
        // has length 0.
        FMapped = size_t(std::max<qint64>(size, 1));
        void* mapped = mmap(nullptr, FMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return false;
        FData = static_cast<char*>(mapped);
        // Only a hint to the kernel; the result is ignored because reading works the same without
        // huge pages.
        madvise(FData, FMapped, MADV_HUGEPAGE);
        qint64 done = 0;
        while (done < size) {
            const qint64 got = File.read(FData + done, size - done);
            if (got <= 0) return false;
            done += got;
        }
        // No copy is made, so the text is valid only while this object lives. Nor is a zero byte
        // certain to follow it: a file of exactly 4096 bytes can fill its page.
        FText = QByteArray::fromRawData(FData, qsizetype(size));
        return File.atEnd() || File.read(1).isEmpty();
    }
    const QByteArray& Text() const { return FText; }

private:
    char* FData = nullptr;
    size_t FMapped = 0;
    QByteArray FText;
};

// Windows 7 shares these keys of HKLM\Software between the two views; a
// win64 Wine prefix keeps them as links below Software\Wow6432Node.
const char16_t* const kSharedKeys[] = {
    u"Clients",
    u"Microsoft\\COM3",
    u"Microsoft\\Cryptography\\Calais\\Current",
    u"Microsoft\\Cryptography\\Calais\\Readers",
    u"Microsoft\\Cryptography\\Services",
    u"Microsoft\\CTF\\SystemShared",
    u"Microsoft\\CTF\\TIP",
    u"Microsoft\\DFS",
    u"Microsoft\\Driver Signing",
    u"Microsoft\\EnterpriseCertificates",
    u"Microsoft\\EventSystem",
    u"Microsoft\\MSMQ",
    u"Microsoft\\Non-Driver Signing",
    u"Microsoft\\Notepad\\DefaultFonts",
    u"Microsoft\\OLE",
    u"Microsoft\\RAS",
    u"Microsoft\\RPC",
    u"Microsoft\\Shared Tools\\MSInfo",
    u"Microsoft\\SystemCertificates",
    u"Microsoft\\TermServLicensing",
    u"Microsoft\\Transaction Server",
    u"Microsoft\\Windows\\CurrentVersion\\App Paths",
    u"Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
    u"Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
    u"Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
    u"Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
    u"Microsoft\\Windows\\CurrentVersion\\Group Policy",
    u"Microsoft\\Windows\\CurrentVersion\\Policies",
    u"Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
    u"Microsoft\\Windows\\CurrentVersion\\Setup",
    u"Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations",
    u"Microsoft\\Windows NT\\CurrentVersion\\Console",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontDpi",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontLink",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
    u"Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    u"Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
    u"Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
    u"Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    u"Microsoft\\Windows NT\\CurrentVersion\\LanguagePack",
    u"Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    u"Microsoft\\Windows NT\\CurrentVersion\\Perflib",
    u"Microsoft\\Windows NT\\CurrentVersion\\Ports",
    u"Microsoft\\Windows NT\\CurrentVersion\\Print",
    u"Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
    u"Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
    u"Policies",
    u"RegisteredApplications",
};
// The class keys the 32-bit view shares through links.
const char16_t* const kLinkedClasses[] = {u"AppId", u"Protocols", u"TypeLib"};

// Makes the keys of Path that are missing, marked as the layer's own; nullptr
// when the path runs through a link.
TRegKey* MakeImplied(TRegistryTree& Tree, TRegKey* Base, QStringView Path, QWORD Time) {
    // An empty Path returns Base itself. The link test comes before each step down, so a link in
    // the middle gives nullptr, but a link as the last key is returned as it is and the caller has
    // to test for it. Keys already there keep their time and are not marked as implied.
    for (QStringView name : Path.split(u'\\', Qt::SkipEmptyParts)) {
        if (Base->Link) return nullptr;
        TRegKey* child = Base->FindChild(name);
        if (!child) {
            child = Tree.AddChild(Base, name, true);
            child->Modified = Time;
            child->Implied = true;
        }
        Base = child;
    }
    return Base;
}

// Leaves any key or link that already has this name untouched, so what the machine's own hive says
// wins over the implied layout.
void MakeImpliedLink(TRegistryTree& Tree, TRegKey* Base, QStringView Path, const QString& Target,
                     QWORD Time) {
    // Splits at the last backslash: "Microsoft\COM3" gives the parent "Microsoft" and the name
    // "COM3". For "Clients" lastIndexOf is -1, which max turns into an empty parent path, so the
    // parent is Base and the name is the whole of Path.
    TRegKey* parent =
        MakeImplied(Tree, Base, Path.left(std::max<qsizetype>(0, Path.lastIndexOf(u'\\'))), Time);
    if (!parent || parent->Link || parent->FindChild(Path.mid(Path.lastIndexOf(u'\\') + 1))) return;
    TRegKey* link = MakeImplied(Tree, parent, Path.mid(Path.lastIndexOf(u'\\') + 1), Time);
    link->Link = true;
    parent->HoldsImpliedLinks = true;
    // The target is stored as UTF-16 without a terminating zero, two bytes a character:
    // "\Registry\Machine\Software\Classes\AppId" has 40 characters and makes 80 bytes.
    Tree.SetValue(link, u"SymbolicLinkValue", REG_LINK,
                  QByteArray(reinterpret_cast<const char*>(Target.utf16()), Target.size() * 2));
}

// The WOW64 layout of a fresh win64 prefix, where a machine lacks it (one
// not made by Wine, or a part Wine does not share), so that both views
// behave as on Windows 7. What is added this way is not a change of the
// machine: it is not saved unless something changes it.
void EnsureWowLayout(TRegistryTree& Tree, QWORD Time) {
    TRegKey* software = MakeImplied(Tree, Tree.Machine(), u"Software", Time);
    TRegKey* wow = MakeImplied(Tree, software, u"Wow6432Node", Time);
    if (!software || !wow) return;
    const QString machine = QStringLiteral("\\Registry\\Machine\\Software\\");
    for (const char16_t* shared : kSharedKeys)
        MakeImpliedLink(Tree, wow, QStringView(shared), machine + QStringView(shared).toString(), Time);
    // Unlike the shared keys, the 32-bit Classes does not lead to the key of the same name but to
    // a separate branch below the 64-bit Classes.
    MakeImpliedLink(Tree, wow, u"Classes", machine + QStringLiteral("Classes\\Wow6432Node"), Time);
    // Reached through Software, not through Wow6432Node\Classes: that one is normally a link by
    // now, and MakeImplied does not walk through links. The result is nullptr when
    // Software\Classes is itself a link.
    TRegKey* classesWow = MakeImplied(Tree, software, u"Classes\\Wow6432Node", Time);
    if (!classesWow) return;
    // These become real keys of the 32-bit branch, with contents of their own; the linked ones
    // below lead back to the 64-bit Classes.
    for (const char16_t* name : kRedirectedClasses) MakeImplied(Tree, classesWow, QStringView(name), Time);
    for (const char16_t* name : kLinkedClasses) {
        const QString target = machine + QStringLiteral("Classes\\") + QStringView(name).toString();
        MakeImpliedLink(Tree, classesWow, QStringView(name), target, Time);
    }
}

}  // namespace

TMachineRegistry::TMachineRegistry() = default;

TMachineRegistry::~TMachineRegistry() {
    TMachineRegistry* self = this;
    // Clears the pointer only if it still names this registry; another one made current in the
    // meantime stays current.
    GCurrent.compare_exchange_strong(self, nullptr);
    // Has to happen here, while the tree still exists: the member itself is destroyed after this
    // body.
    if (FTree) ForgetHandlesOfTree(FTree.get());
}

// Returns nullptr with Error set on failure, and the partly filled registry is destroyed with its
// pointer. A hive file that does not exist is no failure.
std::unique_ptr<TMachineRegistry> TMachineRegistry::Load(const QString& MachineFolder,
                                                         const TRegistryLoadOptions& Options,
                                                         QString& Error) {
    if (!QFileInfo(MachineFolder).isDir()) {
        Error = QStringLiteral("\"%1\" is not a folder.").arg(MachineFolder);
        return nullptr;
    }
    std::unique_ptr<TMachineRegistry> registry(new TMachineRegistry);
    registry->FFolder = QDir(MachineFolder).absolutePath();
    const QString sid = Options.UserSid.isEmpty() ? TRegistryLoadOptions().UserSid : Options.UserSid;
    registry->FTree = std::make_unique<TRegistryTree>(sid, Options.Win64WhenNew, Options.ReadOnlyReason);
    registry->FTree->SetOwner(registry.get());
    TRegistryTree& tree = *registry->FTree;
    const QWORD loadTime = TRegistryTree::NowFileTime();
    const struct {
        THive* Hive;
        const char* File;
        QString RelativeTo;
    } hives[] = {
        {&tree.SystemHive(), "system.reg", QStringLiteral("REGISTRY\\Machine")},
        {&tree.UserHive(), "user.reg", QStringLiteral("REGISTRY\\User\\") + sid},
        {&tree.DefaultHive(), "userdef.reg", QStringLiteral("REGISTRY\\User\\.Default")},
    };
    // The system hive must come first: its bitness is passed to the tree at the end of its turn,
    // and the headers made for a missing user.reg or userdef.reg take theirs from the tree.
    for (const auto& item : hives) {
        THive& hive = *item.Hive;
        // Names the file in the machine folder even when the hive is read from Options.HiveFolder,
        // so Save writes to the machine and not to where the text came from.
        hive.FileName = registry->FFolder + QLatin1Char('/') + QLatin1String(item.File);
        const QString readFrom = Options.HiveFolder.isEmpty()
                                     ? hive.FileName
                                     : QDir(Options.HiveFolder).filePath(QLatin1String(item.File));
        QFile file(readFrom);
        if (!file.exists()) {
            hive.Header = NewHiveHeader(item.RelativeTo, tree.Is64Bit());
            hive.Is64Bit = tree.Is64Bit();
            continue;
        }
        // A FIFO or a device in a hive's place is refused at once instead of waiting for a writer.
        const int fd = OpenRegularFile(QFile::encodeName(readFrom));
        // On success the file owns the descriptor and closes it; when open fails it is still ours
        // and is closed below.
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const QString reason =
                fd == -2 ? QStringLiteral("it is no regular file")
                         : (fd < 0 ? QString::fromLocal8Bit(strerror(errno)) : file.errorString());
            if (fd >= 0) ::close(fd);
            Error = QStringLiteral("Cannot read \"%1\": %2").arg(readFrom, reason);
            return nullptr;
        }
        // Lives for one turn of the loop, so each hive's text is unmapped before the next is read,
        // and nothing in the tree may go on pointing into it.
        TFileText text;
        if (!text.Read(file)) {
            Error = QStringLiteral("Cannot read \"%1\": %2").arg(readFrom, file.errorString());
            return nullptr;
        }
        QString fault;
        if (!ReadHive(text.Text(), hive, tree, loadTime, fault)) {
            Error = QStringLiteral("\"%1\", %2").arg(readFrom, fault);
            return nullptr;
        }
        if (&hive == &tree.SystemHive()) tree.SetIs64Bit(hive.Is64Bit);
    }
    // Runs after all hives are read, so that only keys the machine really lacks are added.
    if (tree.Is64Bit()) EnsureWowLayout(tree, loadTime);
    return registry;
}

// The order of the tests matters: a read-only machine without changes still saves successfully,
// and only pending changes make it fail with the read-only reason.
bool TMachineRegistry::Save(QString& Error) {
    if (!Modified() || HeldElsewhere()) return true;
    if (ReadOnly()) {
        Error = ReadOnlyReason();
        return false;
    }
    std::shared_lock lock(FTree->Lock);
    for (THive* hive : {&FTree->SystemHive(), &FTree->UserHive(), &FTree->DefaultHive()}) {
        if (!hive->Dirty.load(std::memory_order_acquire)) continue;
        // A failure stops here with this hive still Dirty. If system.reg was written and user.reg
        // fails, the next Save skips the first and starts again with user.reg.
        if (!WriteHiveAtomically(*hive, FFolder, hive->FileName, Error)) return false;
        // Cleared only after the write succeeded and still under the lock, so that a change made
        // under the exclusive lock cannot fall between the two and be lost.
        hive->Dirty.store(false, std::memory_order_release);
    }
    return true;
}

// Writes every hive whether changed or not, and leaves the Dirty flags alone, so a later Save
// still writes the machine's own files. Being read-only does not prevent it.
bool TMachineRegistry::SaveCopyTo(const QString& Folder, QString& Error) {
    if (!QFileInfo(Folder).isDir()) {
        Error = QStringLiteral("\"%1\" is not a folder.").arg(Folder);
        return false;
    }
    std::shared_lock lock(FTree->Lock);
    for (THive* hive : {&FTree->SystemHive(), &FTree->UserHive(), &FTree->DefaultHive()}) {
        // Keeps only the file's name: a hive at /m/system.reg goes to system.reg in Folder.
        const QString path = QDir(Folder).filePath(QFileInfo(hive->FileName).fileName());
        if (!WriteHiveAtomically(*hive, Folder, path, Error)) return false;
    }
    return true;
}

// Reads the flags without the tree's lock, so with other threads writing the answer may be
// outdated at once.
bool TMachineRegistry::Modified() const {
    TRegistryTree& tree = *FTree;
    return tree.SystemHive().Dirty || tree.UserHive().Dirty || tree.DefaultHive().Dirty;
}

bool TMachineRegistry::Is64BitMachine() const {
    return FTree->Is64Bit();
}

bool TMachineRegistry::Wow64Process() const {
    return FTree->Wow64Process();
}

void TMachineRegistry::SetNative64Process(bool Value) {
    FTree->SetNative64Process(Value);
}
// There is no separate flag: an empty reason means writable, so SetReadOnlyReason with an empty
// string lifts the ban.
bool TMachineRegistry::ReadOnly() const {
    return !FTree->ReadOnlyReason().isEmpty();
}
QString TMachineRegistry::ReadOnlyReason() const {
    return FTree->ReadOnlyReason();
}
void TMachineRegistry::SetReadOnlyReason(const QString& Reason) {
    FTree->SetReadOnlyReason(Reason);
}
QString TMachineRegistry::MachineFolder() const {
    return FFolder;
}
QString TMachineRegistry::UserSid() const {
    return FTree->UserSid();
}

// Flag and forwarder change under one lock, but HeldElsewhere and Forwarder each take it anew, so
// two calls are not one consistent reading.
void TMachineRegistry::HoldElsewhere(TRegistryForwarder Forwarder) {
    std::lock_guard guard(FForwarderLock);
    FHeldElsewhere = true;
    FForwarder = std::move(Forwarder);
}
bool TMachineRegistry::HeldElsewhere() const {
    std::lock_guard guard(FForwarderLock);
    return FHeldElsewhere;
}
// Returns a copy, so the caller can run it without holding the lock.
TRegistryForwarder TMachineRegistry::Forwarder() const {
    std::lock_guard guard(FForwarderLock);
    return FForwarder;
}

// The release store pairs with the acquire load in CurrentRegistry: a thread that sees the pointer
// also sees the registry as it was filled before. nullptr leaves no current registry.
void SetCurrentRegistry(TMachineRegistry* Registry) {
    GCurrent.store(Registry, std::memory_order_release);
}
TMachineRegistry* CurrentRegistry() {
    return GCurrent.load(std::memory_order_acquire);
}
