/*
 * Checks reading of version resources at two levels: directly from the bytes of an image, and
 * through the Win32 file calls on a fixture machine that holds such images as files. Images are
 * built in memory from version blocks, so a test knows the exact bytes to expect and can damage
 * chosen fields. A block is first extracted or copied out, then queried by path, and the query
 * calls receive no buffer size. They can rely only on the lengths written inside the block, which
 * is why the later tests concentrate on those.
 */
#include <gtest/gtest.h>

#include <QtEndian>
#include <vector>

#include "platform/files.h"
#include "platform/version_resource.h"
#include "support/machine_fixture.h"
#include "support/wine/version_resource_image.h"

using namespace version_image;

TEST(VersionResource, FixedInfoStringsAndTranslation) {
    QByteArray resource;
    DWORD error = 0;
    ASSERT_TRUE(ExtractVersionResource(PeImage(VersionBlock()), resource, error));
    EXPECT_EQ(resource, VersionBlock());
    const void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(resource.constData(), "\\", &value, &length));
    ASSERT_EQ(length, 52u);
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x0003000Au);
    ASSERT_TRUE(VerQueryValueW(resource.constData(), "\\VarFileInfo\\Translation", &value, &length));
    // Four bytes are one translation entry, two 16-bit words with the language first.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(qFromLittleEndian<quint16>(value), 0x0409);
    // The table key is written 040904B0 here and 040904b0 in the next query; both must match,
    // since the lookup ignores case.
    EXPECT_EQ(VerQueryString(resource.constData(), "\\StringFileInfo\\040904B0\\CompanyName"), "Vexlo");
    EXPECT_EQ(VerQueryString(resource.constData(), "\\StringFileInfo\\040904b0\\FileVersion"), "1.2.3.10");
    EXPECT_FALSE(
        VerQueryValueW(resource.constData(), "\\StringFileInfo\\040904b0\\Missing", &value, &length));
}

struct TBadImage {
    const char* what;
    QByteArray image;
    DWORD error;
};

// Each kind of failure has its own error code, so a caller can tell a file that is no program from
// a program without a version.
TEST(VersionResource, DamagedOrMissing) {
    QByteArray truncated = PeImage(VersionBlock());
    // Keeps the first 576 bytes, enough for the image still to be taken as a program, so the error
    // concerns the data and not the format.
    truncated.truncate(0x240);
    const TBadImage cases[] = {
        {"not a program", QByteArray("plain text, no header at all"), ERROR_BAD_EXE_FORMAT},
        {"no resources", PeImage({}), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"cut short", truncated, ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        QByteArray resource;
        DWORD error = 0;
        EXPECT_FALSE(ExtractVersionResource(c.image, resource, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(VersionResource, FileCallsOnTheMachine) {
    TMachineFixture m;
    m.Windows7().File("C:\\App\\app.exe", PeImage(VersionBlock())).File("C:\\App\\plain.exe", PeImage({}));
    m.Open();
    // Starts at a nonzero value so that the zero expected below proves the call wrote to it.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW("C:\\App\\app.exe", &handle);
    EXPECT_EQ(size, DWORD(VersionBlock().size()));
    EXPECT_EQ(handle, 0u);
    QByteArray block(int(size), '\0');
    ASSERT_TRUE(GetFileVersionInfoW("C:\\App\\app.exe", 0, size, block.data()));
    EXPECT_EQ(VerQueryString(block.constData(), "\\StringFileInfo\\040904b0\\CompanyName"), "Vexlo");
    EXPECT_EQ(GetFileVersionInfoSizeW("C:\\App\\missing.exe", nullptr), 0u);
    // Read straight after the failing call, before another call can replace the thread's last
    // error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// Which of a resource's languages the version calls take.
struct TLanguageCase {
    const char* What;
    QList<quint16> Languages;  // in the order of the resource directory
    LANGID User;
    quint16 Expected;
};

// Together the rows rank the neutral language first, then the user's own, then English (US), then
// the first in the directory. For 0x0807 the low ten bits give the primary language 0x07, whose
// default form is 0x0407.
const TLanguageCase kLanguageCases[] = {
    {"English (US) where the user's language is absent", {0x0401, 0x0407, 0x0409}, 0x040C, 0x0409},
    {"the user's language", {0x0401, 0x0407, 0x0409}, 0x0407, 0x0407},
    {"the neutral language before all", {0x0000, 0x0407, 0x0409}, 0x0407, 0x0000},
    {"the user's language in its default form", {0x0401, 0x0407, 0x0409}, 0x0807, 0x0407},
    {"the first where nothing fits", {0x0401, 0x040C}, 0x0407, 0x0401},
    {"the only one", {0x0411}, 0x0409, 0x0411},
};

// Four hex digits padded with zeros, so 0x0407 gives "Product 0407" and each language has a text
// of its own.
QString ProductOf(quint16 Language) {
    return QStringLiteral("Product %1").arg(Language, 4, 16, QLatin1Char('0'));
}

QByteArray ImageOfLanguages(const QList<quint16>& Languages) {
    QList<TLanguageResource> resources;
    for (quint16 language : Languages)
        resources.append({language, LanguageBlock(language, ProductOf(language))});
    return PeImageOfLanguages(resources);
}

QString ProductName(const QByteArray& Block, quint16 Language) {
    return VerQueryString(
        Block.constData(),
        QStringLiteral("\\StringFileInfo\\%104B0\\ProductName").arg(Language, 4, 16, QLatin1Char('0')));
}

TEST(VersionResource, TakesTheLanguageWindowsWouldLoad) {
    for (const TLanguageCase& c : kLanguageCases) {
        QByteArray resource;
        DWORD error = 0;
        ASSERT_TRUE(ExtractVersionResource(ImageOfLanguages(c.Languages), resource, error, c.User)) << c.What;
        EXPECT_EQ(ProductName(resource, c.Expected), ProductOf(c.Expected)) << c.What;
    }
}

TEST(VersionResource, TheFileCallsAnswerInTheUsersLanguage) {
    const QList<quint16> languages = {0x0401, 0x0407, 0x0409, 0x040C};
    struct TUserCase {
        const char* What;
        const char* RegistryLocale;  // HKCU\Control Panel\International "Locale"; null: none
        // A locale name, unlike the registry's hex digits; fr-FR corresponds to 0x040C, which the
        // file also holds, so the first row shows that the registry wins.
        const char* FactsLocale;
        quint16 Expected;
    };
    const TUserCase cases[] = {
        {"the registry's locale", "00000407", "fr-FR", 0x0407},
        {"the machine's locale without one in the registry", nullptr, "fr-FR", 0x040C},
        {"English (US) for a locale the resource lacks", "00000411", "fr-FR", 0x0409},
    };
    for (const TUserCase& c : cases) {
        // A new machine for each row, so a registry locale set by one row cannot reach the next.
        TMachineFixture m;
        m.Windows7().File("C:\\App\\multi.dll", ImageOfLanguages(languages));
        m.Facts([&](TMachineFacts& Facts) { Facts.Locale = QString::fromLatin1(c.FactsLocale); });
        if (c.RegistryLocale)
            m.Value("HKCU\\Control Panel\\International", "Locale", QString::fromLatin1(c.RegistryLocale));
        ASSERT_TRUE(m.Open()) << c.What;
        const DWORD size = GetFileVersionInfoSizeW("C:\\App\\multi.dll", nullptr);
        ASSERT_GT(size, 0u) << c.What;
        QByteArray block(int(size), '\0');
        ASSERT_TRUE(GetFileVersionInfoW("C:\\App\\multi.dll", 0, size, block.data())) << c.What;
        EXPECT_EQ(ProductName(block, c.Expected), ProductOf(c.Expected)) << c.What;
    }
}

// Lengths a damaged block claims are bounded by the bytes it really has: no value
// handed out reaches past them (these rows run under AddressSanitizer too).
TEST(VersionResource, LengthsAreBoundedByTheRealBytes) {
    const QByteArray good = VersionBlock();
    QByteArray overlong = Node("VS_VERSION_INFO", QByteArray(16, 'v'), false);  // 48 bytes
    Put16(overlong, 0, 0x4000);
    QByteArray longText = good;
    // A node starts with three 16-bit words, its length, value length and type, and the key
    // follows at offset 6. Stepping back 6 from the key text finds the node's start. A key that is
    // not found gives -1 - 6 = -7, which the assertion below stops.
    const qsizetype company = longText.indexOf(Utf16z("CompanyName").chopped(2)) - 6;
    ASSERT_GT(company, 0);
    Put16(longText, company + 2, 0x7FFF);  // CompanyName claims 32767 characters
    QByteArray longFixed = good;
    // The root's value length is counted in bytes, so this claims 65520 of them.
    Put16(longFixed, 2, 0xFFF0);  // the fixed part claims more than the block
    // Nothing follows this text in the block, so reading beyond its real end leaves the buffer
    // instead of running into a neighbouring node.
    QByteArray lastText =
        Node("VS_VERSION_INFO", {}, false,
             {Node("StringFileInfo", {}, true,
                   {Node("040904b0", {}, true, {Node("CompanyName", Utf16z("V"), true)})})});
    const qsizetype last = lastText.indexOf(Utf16z("CompanyName").chopped(2)) - 6;
    ASSERT_GT(last, 0);
    Put16(lastText, last + 2, 0x0100);  // its one character claims to be 256, at the very end of the block
    const struct {
        const char* what;
        QByteArray block;
        const char* query;
    } rows[] = {
        {"root longer than the resource", overlong, "\\"},
        {"text value longer than its block", longText, "\\StringFileInfo\\040904b0\\CompanyName"},
        {"fixed part longer than its block", longFixed, "\\"},
        {"last text of the block", lastText, "\\StringFileInfo\\040904b0\\CompanyName"},
    };
    for (const auto& row : rows) {
        QByteArray resource;
        DWORD error = 0;
        ASSERT_TRUE(ExtractVersionResource(PeImage(row.block), resource, error)) << row.what;
        // Damaged blocks are still extracted, but the root's length word must fit the bytes
        // returned, which 0x4000 would not.
        EXPECT_LE(qFromLittleEndian<quint16>(resource.constData()), resource.size()) << row.what;
        // An exact copy, so that AddressSanitizer sees any read past it.
        std::vector<char> exact(resource.begin(), resource.end());
        const void* value = nullptr;
        UINT length = 0;
        // Refusing the query is as acceptable as answering it; only a value that is handed out has
        // to lie inside the block.
        if (VerQueryValueW(exact.data(), QString::fromLatin1(row.query), &value, &length)) {
            const char* at = static_cast<const char*>(value);
            // String values are measured in 16-bit characters and the root's fixed part in bytes,
            // hence the factor of 2 for text.
            const bool text = QByteArray(row.query).contains("StringFileInfo");
            EXPECT_GE(at, exact.data()) << row.what;
            EXPECT_LE(at + length * (text ? 2 : 1), exact.data() + exact.size()) << row.what;
        }
        const QString text = VerQueryString(exact.data(), QString::fromLatin1(row.query));
        EXPECT_LE(text.size() * 2, qsizetype(exact.size())) << row.what;
    }
}

// A buffer smaller than the resource is no failure: the call fills what fits and succeeds.
TEST(VersionResource, ACopyCutShortSaysSo) {
    TMachineFixture m;
    m.Windows7().File("C:\\App\\app.exe", PeImage(VersionBlock()));
    m.Open();
    const DWORD size = GetFileVersionInfoSizeW("C:\\App\\app.exe", nullptr);
    ASSERT_GT(size, 100u);
    std::vector<char> cut(100);
    ASSERT_TRUE(GetFileVersionInfoW("C:\\App\\app.exe", 0, DWORD(cut.size()), cut.data()));
    // The root's length is lowered to the 100 bytes copied, the only way later queries can learn
    // where this copy ends.
    EXPECT_EQ(qFromLittleEndian<quint16>(cut.data()), 100u);
    const void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(cut.data(), "\\VarFileInfo\\Translation", &value, &length)) {
        EXPECT_LE(static_cast<const char*>(value) + length, cut.data() + cut.size());
    }
    // Header, key and padding take 40 bytes and the fixed part 52, so 8 of the 100 remain, too few
    // for any string table.
    EXPECT_TRUE(VerQueryString(cut.data(), "\\StringFileInfo\\040904b0\\FileVersion").isEmpty());
}
