/*
 * Runs the version reader over PE images built in memory. The first test extracts the resource
 * from an image and queries the block for its fixed info, translation and strings. The second
 * feeds images that have to be refused, each with its own error. The third puts images on a
 * simulated machine as files and makes the size, read and query calls in the order a program
 * would.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include "platform/files.h"
#include "platform/version_resource.h"
#include "platform/version_resource_image.h"
#include "support/machine_fixture.h"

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
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(qFromLittleEndian<quint16>(value), 0x0409);
    // The block stores this key as 040904b0, so the upper-case path is found only if keys are
    // compared without case.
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

TEST(VersionResource, DamagedOrMissing) {
    QByteArray truncated = PeImage(VersionBlock());
    // The section starts at 0x200, so 0x40 of its bytes remain. That cuts the language table right
    // after its 16-byte header at 0x30, before its only entry.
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
    // Starts nonzero so that the zero expected below proves the call wrote it.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW("C:\\App\\app.exe", &handle);
    EXPECT_EQ(size, DWORD(VersionBlock().size()));
    EXPECT_EQ(handle, 0u);
    QByteArray block(int(size), '\0');
    ASSERT_TRUE(GetFileVersionInfoW("C:\\App\\app.exe", 0, size, block.data()));
    EXPECT_EQ(VerQueryString(block.constData(), "\\StringFileInfo\\040904b0\\CompanyName"), "Vexlo");
    EXPECT_EQ(GetFileVersionInfoSizeW("C:\\App\\missing.exe", nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}
