// The settings dialog as the user meets it: opened with Ctrl+, over the real window, by
// the failure notice's action, at the first start without a host and by
// `nifcheck --settings`; typed into with the keyboard; what it saves read back from the
// settings file and from the next lookup's request. The test's private session bus has
// no keyring, so the key goes to the private settings file.
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NotificationRecorder.h"
#include "tests/support/SettingsDialogDriver.h"
#include "tests/support/UserSettingsFolder.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/X11Client.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace nifcheck {

namespace {

const QString KeyInFile = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString NewKey = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString ValidNumber = QStringLiteral("123456789");
constexpr int WaitMs = 20'000;

class WindowSettingsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(configuration.isValid()); }

    QString settingsFile() const { return configuration.settingsFile(); }
    void writeSettings(const QString& host, const QString& key) const
    {
        configuration.setSetting("LookupHost", host);
        configuration.setSetting("AccessKey", key);
    }
    QString setting(const char* name) const { return configuration.setting(name).toString(); }

    // The window on the user's settings.
    TForm2& openWindow()
    {
        window = std::make_unique<TForm2>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    UserSettingsFolder configuration;
    NotificationRecorder recorder{true};
    std::unique_ptr<TForm2> window;
};

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
    return control ? control->text(QAccessible::Name) : QStringLiteral("(not accessible)");
}

TEST_F(WindowSettingsTest, CtrlCommaOpensASheetWithTheValuesInForceAndEscapeCancels)
{
    writeSettings(QStringLiteral("lookup.example"), KeyInFile);
    SettingsDialogDriver driver = SettingsDialogDriver::openedFrom(openWindow());
    ASSERT_TRUE(driver.isOpen());
    SettingsDialog* dialog = driver.dialog();
    EXPECT_EQ(dialog->windowTitle(), u"Configurações");
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(driver.host(), u"lookup.example");
    EXPECT_EQ(driver.accessKey(), KeyInFile);
    EXPECT_TRUE(driver.keyPlace().contains(settingsFile())) << driver.keyPlace().toStdString();

    auto* key = dialog->findChild<QLineEdit*>(QStringLiteral("accessKey"));
    auto* show = dialog->findChild<QCheckBox*>(QStringLiteral("showKey"));
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);

    // Tab goes top to bottom, each control named by its text.
    QStringList names;
    QWidget* focused = dialog->findChild<QLineEdit*>(QStringLiteral("host"));
    focused->setFocus();
    for (int step = 0; step < 8; ++step) {
        focused = dialog->focusWidget();
        names << accessibleName(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(names, QStringList({"Servidor", "Chave de acesso", "Mostrar", "Limite de pedidos",
                                  "Consultar o VIES (UE) quando o serviço de consulta não "
                                  "responder",
                                  "O seu NIF para o VIES", "Guardar", "Cancelar"}));

    driver.type(QStringLiteral("other.example"), NewKey);
    driver.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !driver.isOpen(); }, WaitMs));
    EXPECT_EQ(setting("LookupHost"), u"lookup.example");
    EXPECT_EQ(setting("AccessKey"), KeyInFile);
}

TEST_F(WindowSettingsTest, GuardarRefusesAMalformedHostOrKeyAndWritesNothing)
{
    SettingsDialogDriver driver = SettingsDialogDriver::openedFrom(openWindow());
    ASSERT_TRUE(driver.isOpen());
    const struct {
        const char* host;
        const char* key;
    } refused[] = {
        {"lookup.example", ""},
        {"lookup.example", "0123456789abcdef0123456789abcde"},   // 31
        {"lookup.example", "0123456789abcdef0123456789abcdef0"}, // 33
        {"lookup.example", "0123456789abcdef0123456789abcdeg"},
        {"lookup.example", "0123456789abcdef 0123456789abcde"},
        {"", "0123456789abcdef0123456789abcdef"},
        {"lookup example", "0123456789abcdef0123456789abcdef"},
        {" lookup.example", "0123456789abcdef0123456789abcdef"},
        {"lookup.example ", "0123456789abcdef0123456789abcdef"},
        {"htps://lookup.example", "0123456789abcdef0123456789abcdef"},
        {"http://alice:PASS@lookup.example", "0123456789abcdef0123456789abcdef"},
    };
    for (const auto& input : refused) {
        SCOPED_TRACE(std::string(input.host) + " / " + input.key);
        driver.type(QString::fromUtf8(input.host), QString::fromUtf8(input.key));
        EXPECT_FALSE(driver.save());
        EXPECT_FALSE(driver.message().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(settingsFile()));
    }

    // Blanks at both ends go, upper case becomes lower case.
    driver.type(QStringLiteral("https://lookup.example:8443"),
                QStringLiteral("  FEDCBA9876543210fedcba9876543210 "));
    EXPECT_TRUE(driver.save());
    EXPECT_EQ(setting("LookupHost"), u"https://lookup.example:8443");
    EXPECT_EQ(setting("AccessKey"), NewKey);
    EXPECT_EQ(UserSettingsFolder::modeOf(settingsFile()), 0600);
    EXPECT_EQ(UserSettingsFolder::modeOf(QFileInfo(settingsFile()).absolutePath()), 0700);
}

// The quota: a malformed one is refused with nothing written, a good one is saved, and an
// empty field means none.
TEST_F(WindowSettingsTest, GuardarRefusesAMalformedQuotaAndSavesAGoodOne)
{
    SettingsDialogDriver driver = SettingsDialogDriver::openedFrom(openWindow());
    ASSERT_TRUE(driver.isOpen());
    auto* quota = driver.dialog()->findChild<QLineEdit*>(QStringLiteral("quota"));
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(quota->accessibleName(), u"Limite de pedidos");
    EXPECT_FALSE(quota->placeholderText().isEmpty());
    const struct {
        const char* typed;
        const char* saved; // nullptr: refused
    } cases[] = {
        {"1/fortnight", nullptr},
        {"1/min;10/h", nullptr},
        {"0/min", nullptr},
        {" 1/min,10/h ", "1/min,10/h"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        quota->setText(QString::fromUtf8(c.typed));
        driver.type(QStringLiteral("lookup.example"), NewKey);
        EXPECT_EQ(driver.save(), c.saved != nullptr);
        if (!c.saved) {
            EXPECT_FALSE(driver.message().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(settingsFile()));
            continue;
        }
        EXPECT_EQ(configuration.setting("Quota").toStringList().join(u','), c.saved);
        driver = SettingsDialogDriver::openedFrom(openWindow());
        ASSERT_TRUE(driver.isOpen());
        quota = driver.dialog()->findChild<QLineEdit*>(QStringLiteral("quota"));
        EXPECT_EQ(quota->text(), c.saved) << "the dialog opens with the quota in force";
    }
}

// The office's VIES address ticks the box; unticking it saves an empty ViesService, which
// wins over the office's; a requester that is not a valid NIF is refused.
TEST_F(WindowSettingsTest, GuardarSavesWhetherViesIsAskedAndTheRequester)
{
    QSettings(configuration.officeSettingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("ViesService"), QStringLiteral("http://127.0.0.1:9/vies"));
    SettingsDialogDriver driver = SettingsDialogDriver::openedFrom(openWindow());
    ASSERT_TRUE(driver.isOpen());
    auto* askVies = driver.dialog()->findChild<QCheckBox*>(QStringLiteral("askVies"));
    auto* requester = driver.dialog()->findChild<QLineEdit*>(QStringLiteral("viesRequester"));
    ASSERT_NE(askVies, nullptr);
    ASSERT_NE(requester, nullptr);
    EXPECT_EQ(askVies->text(), u"Consultar o VIES (UE) quando o serviço de consulta não responder");
    EXPECT_TRUE(askVies->isChecked());

    requester->setText(QStringLiteral("509442014"));
    driver.type(QStringLiteral("lookup.example"), NewKey);
    EXPECT_FALSE(driver.save());
    EXPECT_FALSE(driver.message().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(settingsFile()));

    requester->setText(QStringLiteral(" 509442013 "));
    EXPECT_TRUE(driver.save());
    EXPECT_EQ(setting("ViesService"), u"http://127.0.0.1:9/vies");
    EXPECT_EQ(setting("ViesRequester"), u"509442013");

    driver = SettingsDialogDriver::openedFrom(openWindow());
    ASSERT_TRUE(driver.isOpen());
    askVies = driver.dialog()->findChild<QCheckBox*>(QStringLiteral("askVies"));
    askVies->setChecked(false);
    EXPECT_TRUE(driver.save());
    EXPECT_EQ(setting("ViesService"), u"");
    EXPECT_TRUE(configuration.setting("ViesService").isValid());

    driver = SettingsDialogDriver::openedFrom(openWindow());
    ASSERT_TRUE(driver.isOpen());
    askVies = driver.dialog()->findChild<QCheckBox*>(QStringLiteral("askVies"));
    EXPECT_FALSE(askVies->isChecked());
    askVies->setChecked(true);
    EXPECT_TRUE(driver.save());
    EXPECT_EQ(setting("ViesService"), u"https://ec.europa.eu/taxation_customs/vies/rest-api");
}

// Both the host and the key saved are those of the very next lookup, without a restart.
// Without a keyring the line names the file and says why, before and after a save.
TEST_F(WindowSettingsTest, KeyLineSaysTheFileWithoutAKeyring)
{
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "no key yet" : "a key saved");
        SettingsDialog dialog;
        dialog.show();
        SettingsDialogDriver driver(&dialog);
        const QString before = driver.keyPlace();
        EXPECT_TRUE(before.contains(settingsFile())) << before.toStdString();
        EXPECT_TRUE(before.contains(u"não há porta-chaves")) << before.toStdString();
        driver.type(QStringLiteral("lookup.example"), NewKey);
        ASSERT_TRUE(driver.save()) << driver.message().toStdString();
        EXPECT_EQ(driver.keyPlace(), before);
    }
    EXPECT_EQ(setting("AccessKey"), NewKey);
}

TEST_F(WindowSettingsTest, SavedSettingsAreInForceFromTheNextLookup)
{
    LoopbackServer before({ExampleAnswer()});
    LoopbackServer after({ExampleAnswer(), ExampleAnswer()});
    writeSettings(QStringLiteral("127.0.0.1:%1").arg(before.port()), KeyInFile);
    configuration.setSetting("MaxAge", "0"); // every lookup asks the service
    TForm2& shown = openWindow();
    auto validate = [&] {
        auto* input = shown.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        input->selectAll();
        QTest::keyClicks(input, ValidNumber);
        QTest::mouseClick(shown.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    };
    validate();
    ASSERT_EQ(before.requests().size(), 1);
    EXPECT_TRUE(before.requests()[0].contains("&key=" + KeyInFile.toLatin1() + " "));

    SettingsDialogDriver driver = SettingsDialogDriver::openedFrom(shown);
    ASSERT_TRUE(driver.isOpen());
    driver.type(QStringLiteral("127.0.0.1:%1").arg(after.port()), NewKey);
    ASSERT_TRUE(driver.save());
    validate();
    EXPECT_EQ(before.requests().size(), 1);
    ASSERT_EQ(after.requests().size(), 1);
    EXPECT_TRUE(after.requests()[0].contains("&key=" + NewKey.toLatin1() + " "));

    // Another program (nifcheck --settings, nifcheck-cli config) saves meanwhile.
    QTest::qWait(20); // a new time of change of the file
    configuration.setSetting("AccessKey", KeyInFile);
    validate();
    ASSERT_EQ(after.requests().size(), 2);
    EXPECT_TRUE(after.requests()[1].contains("&key=" + KeyInFile.toLatin1() + " "));
}

TEST_F(WindowSettingsTest, TheFailureNoticesActionOpensTheDialog)
{
    WindowDriver driver(
        Settings{QStringLiteral("127.0.0.1:%1").arg(LoopbackServer::closedPort()), KeyInFile});
    ASSERT_TRUE(driver.shown());
    driver.validate(ValidNumber);
    ASSERT_TRUE(recorder.waitForDelivery());
    ASSERT_EQ(recorder.notifications().size(), 1);
    const NotificationRecord& notice = recorder.notifications()[0];
    EXPECT_EQ(notice.summary, FailureNotice);
    ASSERT_EQ(notice.actions.size(), 2);
    EXPECT_EQ(notice.actions[1], u"Configurar");
    EXPECT_EQ(SettingsDialogDriver::waitForDialog(0), nullptr);

    recorder.invokeAction(1, notice.actions[0]);
    SettingsDialog* dialog = SettingsDialogDriver::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &driver.window());
    SettingsDialogDriver(dialog).cancel();
}

// The real program, through the X server.
class SettingsProcessTest : public WindowSettingsTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "the keys go through an X server";
        WindowSettingsTest::SetUp();
        x11.emplace();
    }

    void start(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", configuration.path());
        environment.insert("XDG_STATE_HOME", configuration.path() + "/state");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(NIFCHECK_EXECUTABLE), arguments);
        ASSERT_TRUE(program.waitForStarted());
    }
    quint32 windowTitled(const QString& title)
    {
        quint32 window = 0;
        return QTest::qWaitFor(
                   [&] { return (window = x11->findWindow(program.processId(), title)) != 0; },
                   WaitMs)
                   ? window
                   : 0;
    }
    void type(quint32 window, const QString& text)
    {
        for (const QChar c : text)
            x11->pressKey(window, c.unicode());
    }
    ~SettingsProcessTest() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    static constexpr quint32 KeyTab = 0xff09, KeyReturn = 0xff0d, KeyEscape = 0xff1b;
    std::optional<X11Client> x11;
    QProcess program;
};

TEST_F(SettingsProcessTest, SettingsOptionExitsWithZeroAfterGuardarAndOneAfterCancelar)
{
    start({QStringLiteral("--settings")});
    quint32 dialog = windowTitled(QStringLiteral("Configurações"));
    ASSERT_NE(dialog, 0u) << "no dialog appeared";
    EXPECT_EQ(x11->findWindow(program.processId(), QStringLiteral("Validar NIF's")), 0u);
    x11->focus(dialog);
    type(dialog, QStringLiteral("lookup.example"));
    x11->pressKey(dialog, KeyTab);
    type(dialog, NewKey);
    x11->pressKey(dialog, KeyReturn);
    ASSERT_TRUE(program.waitForFinished(WaitMs));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(setting("LookupHost"), u"lookup.example");
    EXPECT_EQ(setting("AccessKey"), NewKey);

    start({QStringLiteral("--settings")});
    dialog = windowTitled(QStringLiteral("Configurações"));
    ASSERT_NE(dialog, 0u) << "no dialog appeared";
    x11->focus(dialog);
    x11->pressKey(dialog, KeyEscape);
    ASSERT_TRUE(program.waitForFinished(WaitMs));
    EXPECT_EQ(program.exitCode(), 1);
}

// --help and --version print and end without a window, so without a display too.
TEST(InformationOptions, PrintAndExitWithZeroWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    const struct {
        const char* argument;
        const char* printedStart;
    } cases[] = {
        {"--help", "Usage: nifcheck [--settings]\n"},
        {"-h", "Usage: nifcheck [--settings]\n"},
        {"--version", "nifcheck " NIFCHECK_VERSION "\n"},
        {"-v", "nifcheck " NIFCHECK_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NIFCHECK_EXECUTABLE), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(program.waitForFinished(WaitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.printedStart));
        EXPECT_EQ(program.readAllStandardError(), "");
    }
}

TEST_F(SettingsProcessTest, FirstStartWithoutAHostOpensTheDialogOverTheWindowOnce)
{
    start({});
    const quint32 window = windowTitled(QStringLiteral("Validar NIF's"));
    ASSERT_NE(window, 0u) << "no window appeared";
    const quint32 dialog = windowTitled(QStringLiteral("Configurações"));
    ASSERT_NE(dialog, 0u) << "no dialog appeared";
    x11->focus(dialog);
    x11->pressKey(dialog, KeyEscape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !x11->findWindow(program.processId(), QStringLiteral("Configurações")); },
        WaitMs));
    EXPECT_EQ(x11->findWindow(program.processId(), QStringLiteral("Validar NIF's")), window);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(settingsFile()));
}

} // namespace

} // namespace nifcheck
