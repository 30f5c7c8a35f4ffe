// Application title, failure report text and settings.
#include "app/ApplicationTitle.h"
#include "app/FailureReport.h"
#include "lookup/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace nifcheck {

namespace {

// Each expected title is the file name up to its first dot, with the first character kept as it is
// and the rest in lower case: MyTool.Beta.exe gives Mytool, while x.exe stays x. A name that
// begins with a dot leaves an empty title.
TEST(ApplicationTitle, ComesFromTheExecutableName)
{
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/nifcheck", "nifcheck"}, {"C:/Tools/MyTool.Beta.exe", "Mytool"},
        {"/opt/ABC.Tool.exe", "Abc"},      {"x.exe", "x"},
        {"/home/u/NIFCheck", "Nifcheck"},  {"/home/u/.hidden", ""},
        {"/tmp/Évora.bin", "Évora"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationTitleFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.title))
            << c.path;
}

std::exception_ptr failureWith(const char* message)
{
    return std::make_exception_ptr(std::runtime_error(message));
}

std::exception_ptr wrapped(const char* outer, const char* inner)
{
    try {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            // throw_with_nested stores the exception being handled at this point, so it has to run
            // inside the handler; elsewhere the outer error would carry no inner one.
            std::throw_with_nested(std::runtime_error(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(FailureReportText, AddsAFullStopAfterLettersAndDigitsOnly)
{
    // A final slash gets a full stop as well, while a blank or the other punctuation shown here
    // does not, and an empty message stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Host field is empty", "Host field is empty."},
        {"Cannot remove shell notification icon", "Cannot remove shell notification icon."},
        {"ends in 5", "ends in 5."},
        {"already.", "already."},
        {"shout!", "shout!"},
        {"(aside)", "(aside)"},
        {"blank ", "blank "},
        {"comma,", "comma,"},
        {"slash/", "slash/."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureReportText(failureWith(c.message)), QString::fromUtf8(c.shown))
            << c.message;
}

TEST(FailureReportText, ShowsTheInnermostNonEmptyMessage)
{
    EXPECT_EQ(FailureReportText(wrapped("outer", "inner")), u"inner.");
    EXPECT_EQ(FailureReportText(wrapped("outer", "")), u"outer.");
    // An int carries no message, so the expected text is empty.
    EXPECT_EQ(FailureReportText(std::make_exception_ptr(42)), u"");
}

class SettingsTest : public testing::Test {
protected:
    // The environment belongs to the whole process, so values set by one test would reach the
    // next. Both overrides are removed before each test, and the configuration folder is a new
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qunsetenv("NIFCHECK_LOOKUP_HOST");
        qunsetenv("NIFCHECK_ACCESS_KEY");
    }
    void writeFile(const QByteArray& contents)
    {
        QDir(config.path()).mkpath(QStringLiteral("nifcheck"));
        QFile file(config.filePath(QStringLiteral("nifcheck/nifcheck.conf")));
        // A failed assertion returns from this helper only; the calling test goes on. The
        // destructor closes the file, so the contents are written out before the settings are
        // read.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QTemporaryDir config;
};

TEST_F(SettingsTest, MissingFileGivesEmptySettings)
{
    const Settings settings = ReadSettings();
    EXPECT_TRUE(settings.LookupHost.isEmpty());
    EXPECT_TRUE(settings.AccessKey.isEmpty());
}

TEST_F(SettingsTest, FileIsReadAndEnvironmentOverridesIt)
{
    writeFile("LookupHost=lookup.example\nAccessKey=0123456789abcdef0123456789abcdef\n");
    Settings settings = ReadSettings();
    EXPECT_EQ(settings.LookupHost, u"lookup.example");
    EXPECT_EQ(settings.AccessKey, u"0123456789abcdef0123456789abcdef");

    qputenv("NIFCHECK_LOOKUP_HOST", "127.0.0.1:8080");
    // A variable that is set but empty still overrides: the key from the file is not used.
    qputenv("NIFCHECK_ACCESS_KEY", "");
    settings = ReadSettings();
    EXPECT_EQ(settings.LookupHost, u"127.0.0.1:8080");
    EXPECT_TRUE(settings.AccessKey.isEmpty());
}

TEST_F(SettingsTest, GarbageFileGivesEmptySettings)
{
    const char garbage[] = "\xff\xfe\x00[[[=\n==\x01";
    // The length is given because a plain C string would end at the NUL, after two bytes; the
    // minus one leaves out the literal's own terminator.
    writeFile(QByteArray(garbage, sizeof garbage - 1));
    const Settings settings = ReadSettings();
    EXPECT_TRUE(settings.LookupHost.isEmpty());
    EXPECT_TRUE(settings.AccessKey.isEmpty());
}

} // namespace

} // namespace nifcheck
