/*
 * Runs TEnvVariableExtender against a simulated Windows 7 machine that is opened before each test.
 * The tests set variables with SetEnvironmentVariableW, then expand or contract texts and compare
 * the results. ExpandEnvVar remembers its answers while ExpandEnvironmentString sees later
 * changes, so the tests that give one variable several values read it through the latter.
 */
#include <gtest/gtest.h>

#include "foundation/env_variable_extender.h"
#include "platform/environment.h"
#include "support/machine_fixture.h"

namespace {

class EnvVariableExtenderTest : public testing::Test {
protected:
    void SetUp() override {
        FMachine.Windows7();
        ASSERT_NE(FMachine.Open(), nullptr);
    }
    // Members are built before SetUp runs, so the extender is constructed while the machine is not
    // yet open.
    TMachineFixture FMachine;
    TEnvVariableExtender FEVE;
};

TEST_F(EnvVariableExtenderTest, ExpandsToDrivePathsOnly) {
    EXPECT_EQ(FEVE.ExpandEnvVar(u"%SystemRoot%"_qs), u"C:\\windows"_qs);
    EXPECT_EQ(FEVE.ExpandEnvVar(u"%NOSUCHVAR%"_qs), QString());
    EXPECT_EQ(FEVE.ExpandEnvVar(u"%USERNAME%"_qs), QString()) << "a user name is no path";
    EXPECT_EQ(FEVE.ExpandEnvironmentString(u"  %SystemRoot%\\system32  "_qs), u"C:\\windows\\system32"_qs);
    EXPECT_EQ(FEVE.ExpandEnvironmentString(QString()), QString());
}

TEST_F(EnvVariableExtenderTest, RemembersTheFirstAnswer) {
    EXPECT_EQ(FEVE.ExpandEnvVar(u"%APPDIR%"_qs), QString());
    ASSERT_TRUE(SetEnvironmentVariableW(u"APPDIR"_qs, u"C:\\Apps"_qs));
    EXPECT_EQ(FEVE.ExpandEnvVar(u"%appdir%"_qs), QString()) << "the miss is cached, keys ignore case";
    // Expanding a whole string does not answer from the miss remembered above, so the new value
    // shows.
    EXPECT_EQ(FEVE.ExpandEnvironmentString(u"%APPDIR%"_qs), u"C:\\Apps"_qs);
}

TEST_F(EnvVariableExtenderTest, ExpansionLongerThanTheBufferGivesNothing) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"LONGDIR"_qs, u"C:\\"_qs + QString(1100, u'x')));
    EXPECT_EQ(FEVE.ExpandEnvironmentString(u"%LONGDIR%"_qs), QString());
    // The first value has 1103 characters and this one 1003, so the limit is pinned only to
    // somewhere between the two.
    ASSERT_TRUE(SetEnvironmentVariableW(u"LONGDIR"_qs, u"C:\\"_qs + QString(1000, u'x')));
    EXPECT_EQ(FEVE.ExpandEnvironmentString(u"%LONGDIR%"_qs).size(), 1003);
}

// A drive path needs at least four characters once the leading blanks are
// gone; the trailing ones count before they are trimmed.
struct DrivePathCase {
    const char16_t* Value;
    const char16_t* Expanded;
};
constexpr DrivePathCase kDrivePathCases[] = {
    {u"C:\\", u""},      {u"C:\\a", u"C:\\a"}, {u"  C:\\", u""}, {u"  C:\\a", u"C:\\a"},
    {u"C:\\ ", u"C:\\"}, {u"C:", u""},         {u"C:/x", u""},   {u"x:\\y", u"x:\\y"},
};

TEST_F(EnvVariableExtenderTest, ADrivePathHasAtLeastFourCharacters) {
    for (const auto& c : kDrivePathCases) {
        const QString value = QString::fromUtf16(c.Value);
        // One variable is rewritten for each row, which works because ExpandEnvironmentString does
        // not keep the earlier value.
        ASSERT_TRUE(SetEnvironmentVariableW(u"PATHVAR"_qs, value));
        EXPECT_EQ(FEVE.ExpandEnvironmentString(u"%PATHVAR%"_qs), QString::fromUtf16(c.Expanded))
            << "\"" << value.toStdString() << "\"";
    }
}

TEST_F(EnvVariableExtenderTest, ExpandsEveryPair) {
    // An unknown variable inside a longer text becomes nothing and the text around it stays; a
    // lone percent sign forms no pair and is kept.
    EXPECT_EQ(FEVE.ExpandEnvVars(u"%SystemRoot%\\a;%NOSUCHVAR%\\b;c"_qs), u"C:\\windows\\a;\\b;c"_qs);
    EXPECT_EQ(FEVE.ExpandEnvVars(u"50% off"_qs), u"50% off"_qs);
}

TEST_F(EnvVariableExtenderTest, ContractsAnExpansionToItsVariable) {
    // The variable's name is left open: the test asks for percent signs at both ends and an
    // expansion back to the folder.
    const QString variable = FEVE.ContractToEnvVar(u"c:\\WINDOWS"_qs);
    EXPECT_TRUE(variable.startsWith(u'%') && variable.endsWith(u'%')) << variable.toStdString();
    EXPECT_EQ(FEVE.ExpandEnvVar(variable), u"C:\\windows"_qs);
    EXPECT_EQ(FEVE.ContractToEnvVar(u"C:\\nowhere"_qs), u"C:\\nowhere"_qs);
}

TEST_F(EnvVariableExtenderTest, ContractsTheLongestLeadingFolder) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"DATADIR"_qs, u"C:\\Data\\"_qs));
    ASSERT_TRUE(SetEnvironmentVariableW(u"DEEPDIR"_qs, u"C:\\Data\\Deep\\"_qs));
    // Both folders lead this path, and the longer one must win over "%DATADIR%Deep\x.txt".
    EXPECT_EQ(FEVE.ContractToEnvVars(u"C:\\Data\\Deep\\x.txt"_qs), u"%DEEPDIR%x.txt"_qs);
    EXPECT_EQ(FEVE.ContractToEnvVars(u"C:\\Data\\y.txt"_qs), u"%DATADIR%y.txt"_qs);
    EXPECT_EQ(FEVE.ContractToEnvVars(u"D:\\other\\z.txt"_qs), u"D:\\other\\z.txt"_qs);
}

}  // namespace
