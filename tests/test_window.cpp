// The window driven as a user drives it: keys, clicks, the clipboard.
#include "app/StartUp.h"
#include "app/TForm2.h"
#include "tests/support/ModalBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace nifcheck {

namespace {

const QStringList DetailFields = {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9"};
const QStringList DetailLabels = {"Nome Fiscal", "Morada",   "Localidade",
                                  "Email",       "Telefone", "Site"};

// On X11 a test can activate its window; a Wayland compositor activates windows
// only on the user's input.
bool canActivateWindows()
{
    return QGuiApplication::platformName() == u"xcb";
}

class WindowTest : public testing::Test {
protected:
    void open(const Settings& settings = {QStringLiteral("lookup.invalid"), QString()})
    {
        window = std::make_unique<TForm2>(settings);
        window->show();
        if (canActivateWindows()) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        } else {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
    }
    QLineEdit* edit(const QString& name) const { return window->findChild<QLineEdit*>(name); }
    QPushButton* button() const { return window->findChild<QPushButton*>("Button1"); }
    QString verdict() const { return edit("Edit2")->text(); }

    void typeAndClick(const QString& text)
    {
        QLineEdit* input = edit("Edit1");
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Delete);
        // Key events that carry each character, also those without a key of their own.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::mouseClick(button(), Qt::LeftButton);
    }

    std::unique_ptr<TForm2> window;
};

TEST_F(WindowTest, StartsWithItsLayout)
{
    open();
    EXPECT_EQ(window->windowTitle(), u"Validar NIF's");
    EXPECT_EQ(window->size(), QSize(497, 385));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    QLineEdit* input = edit("Edit1");
    EXPECT_EQ(input->text(), u"NIF");
    EXPECT_EQ(input->selectedText(), u"NIF");
    EXPECT_EQ(window->focusWidget(), input);
    if (canActivateWindows()) {
        EXPECT_TRUE(input->hasFocus());
    }
    EXPECT_EQ(input->pos(), QPoint(8, 4));
    EXPECT_EQ(input->width(), 312);
    EXPECT_EQ(button()->text(), u"Validar NIF");
    EXPECT_EQ(button()->geometry(), QRect(325, 3, 158, 57));
    EXPECT_FALSE(button()->isDefault());
    EXPECT_TRUE(button()->font().bold());
    EXPECT_EQ(verdict(), u"Valido/Invalido");
    EXPECT_FALSE(edit("Edit2")->isEnabled());
    EXPECT_EQ(edit("Edit2")->pos(), QPoint(8, 66));
    EXPECT_EQ(edit("Edit2")->width(), 476);
    EXPECT_EQ(edit("Edit7")->pos(), QPoint(9, 258));
    EXPECT_EQ(edit("Edit7")->width(), 474);
    for (int i = 0; i < DetailFields.size(); ++i) {
        EXPECT_EQ(edit(DetailFields[i])->text(), DetailLabels[i]);
        EXPECT_TRUE(edit(DetailFields[i])->isReadOnly());
        EXPECT_EQ(edit(DetailFields[i])->alignment(), Qt::AlignCenter);
    }
    EXPECT_EQ(window->findChild<QWidget*>("Shape1")->geometry(), QRect(8, 135, 475, 4));
    EXPECT_EQ(window->verdict(), std::nullopt);
}

// Each edit field is one line of its font high: the font's cell (Tahoma's own ascent and
// descent, not the layout's stored height) plus 8 pixels.
TEST_F(WindowTest, EditHeightsFollowTheirFonts)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        GTEST_SKIP() << "Tahoma is not installed (Debian: fonts-wine)";
    open();
    const struct {
        const char* name;
        int height;
    } heights[] = {{"Edit1", 56}, {"Edit2", 56}, {"Edit4", 28}, {"Edit5", 28},
                   {"Edit6", 28}, {"Edit7", 28}, {"Edit8", 28}, {"Edit9", 28}};
    for (const auto& h : heights)
        EXPECT_EQ(edit(h.name)->height(), h.height) << h.name;
}

TEST_F(WindowTest, TabVisitsEveryFieldButTheVerdictAndWraps)
{
    open();
    const QStringList order = {"Button1", "Edit4", "Edit5", "Edit6",
                               "Edit7",   "Edit8", "Edit9", "Edit1"};
    for (const QString& expected : order) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        ASSERT_NE(window->focusWidget(), nullptr);
        EXPECT_EQ(window->focusWidget()->objectName(), expected);
    }
}

// The field drops blanks, '-', '.', white space at the ends and a leading "PT" (as
// `check --compact` does), then keeps nine characters.
TEST_F(WindowTest, InputTakesTheCompactFormOfWhatIsTypedOrPastedUpToNineCharacters)
{
    open();
    QLineEdit* input = edit("Edit1");
    const struct {
        const char* entered;
        const char16_t* kept;
    } cases[] = {
        {"1234567890123", u"123456789"},
        {"PT 500.000.000", u"500000000"},
        {"500 000 000", u"500000000"},
        {" pt-123 456 789 ", u"123456789"},
        {"PT 500 000 0001", u"500000000"},
        {"P", u"P"},
        {"12 a.b-c", u"12abc"},
    };
    for (const auto& c : cases) {
        input->clear();
        QTest::keyClicks(input, QString::fromUtf8(c.entered));
        EXPECT_EQ(input->text(), QStringView(c.kept)) << "typed: " << c.entered;
    }

    QApplication::clipboard()->setText(QStringLiteral("98765432109876"));
    if (QApplication::clipboard()->text() != u"98765432109876")
        GTEST_SKIP() << "no clipboard here (a Wayland compositor without a seat has none)";
    for (const auto& c : cases) {
        QApplication::clipboard()->setText(QString::fromUtf8(c.entered));
        input->selectAll();
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(input->text(), QStringView(c.kept)) << "pasted: " << c.entered;
    }
    // Pasted into the middle, the cursor stays after what was pasted.
    input->setText(QStringLiteral("1289"));
    input->setCursorPosition(2);
    QApplication::clipboard()->setText(QStringLiteral(" 3-4.5 "));
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input->text(), u"1234589");
    EXPECT_EQ(input->cursorPosition(), 5);
}

TEST_F(WindowTest, EnterInTheInputDoesNotRunTheCommand)
{
    open();
    QSignalSpy clicks(button(), &QPushButton::clicked);
    QTest::keyClicks(edit("Edit1"), "123456789");
    QTest::keyClick(edit("Edit1"), Qt::Key_Return);
    QTest::keyClick(edit("Edit1"), Qt::Key_Enter);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(verdict(), u"Valido/Invalido");
    EXPECT_EQ(window->verdict(), std::nullopt);
}

TEST_F(WindowTest, ClickShowsTheVerdictAndSetsTheAddress)
{
    open();
    const struct {
        const char16_t* typed;
        const char16_t* verdict;
        const char16_t* address;
    } cases[] = {
        {u"NIF", u"Invalido", u"http://lookup.invalid/?json=1&q=NIF"},
        {u"", u"Invalido", u"http://lookup.invalid/?json=1&q="},
        {u"123456789", u"Valido", u"http://lookup.invalid/?json=1&q=123456789"},
        {u"123456780", u"Invalido", u"http://lookup.invalid/?json=1&q=123456780"},
        {u"300000006", u"Valido", u"http://lookup.invalid/?json=1&q=300000006"},
        {u"12 &#\u00e9x/", u"Invalido", u"http://lookup.invalid/?json=1&q=12&#\u00e9x"},
        {u"0x1234567", u"Invalido", u"http://lookup.invalid/?json=1&q=0x1234567"},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        typeAndClick(typed);
        EXPECT_EQ(verdict(), QString::fromUtf16(c.verdict)) << typed.toStdString();
        EXPECT_EQ(window->verdict(), c.verdict == std::u16string_view(u"Valido"));
        EXPECT_EQ(window->lookupAddress(), QString::fromUtf16(c.address));
    }
}

TEST_F(WindowTest, EmptyHostIsReportedAndTheProgramGoesOn)
{
    open(Settings{});
    ModalBoxCloser closer;
    typeAndClick(QStringLiteral("123456789"));
    QTRY_VERIFY_WITH_TIMEOUT(closer.seenOne(), 10000);
    EXPECT_EQ(closer.seen().text, u"Host field is empty.");
    EXPECT_EQ(closer.seen().title, u"test_window");
    EXPECT_EQ(closer.seen().icon, QMessageBox::Critical);
    EXPECT_EQ(closer.seen().buttonCount, 1);
    EXPECT_TRUE(closer.seen().modal);
    // The check did not run: the verdict keeps its earlier state.
    EXPECT_EQ(verdict(), u"Valido/Invalido");
    EXPECT_EQ(window->verdict(), std::nullopt);
    EXPECT_TRUE(window->isVisible());
}

TEST(StartUp, FailureWhileCreatingTheWindowEndsWithExitCodeOne)
{
    ModalBoxCloser closer;
    const int exitCode = RunMainWindow(*qApp, []() -> std::unique_ptr<QWidget> {
        throw std::runtime_error("Error obtaining session handle");
    });
    EXPECT_EQ(exitCode, 1);
    ASSERT_TRUE(closer.seenOne());
    EXPECT_EQ(closer.seen().title, u"Application Error");
    EXPECT_TRUE(closer.seen().text.contains(u"Error obtaining session handle"));
    EXPECT_TRUE(closer.seen().text.contains(u"test_window"));
    EXPECT_TRUE(closer.seen().text.contains(u"runtime_error"));
    EXPECT_EQ(closer.seen().icon, QMessageBox::Critical);
}

TEST(StartUp, ClosingTheWindowEndsWithExitCodeZero)
{
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
    });
    const int exitCode = RunMainWindow(*qApp, [] {
        return std::make_unique<TForm2>(Settings{QStringLiteral("h"), QString()});
    });
    EXPECT_EQ(exitCode, 0);
}

} // namespace

} // namespace nifcheck
