// The main window's start-up, information menu and shutdown, over the
// scripted OS and its port model, on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "Headless.h"
#include "TFakeOs.h"
#include "Unit1.h"

using namespace ui;
using namespace ui::literals;

namespace {

// The code follows this text in decimal. The blanks inside it are doubled on purpose and count in
// the comparison.
const std::string STARTUP_TEXT("Ошибка при создании объекта Lpt,  драйвер ERROR,  код = "_cp);

// The application is optional so that a test can close the window midway with reset() or start
// again with emplace(). The OS and the backend are declared before it and outlive it, so their
// records can still be read after the close.
class Form1Start : public ::testing::Test {
protected:
    lpt::TFakeOs Os;
    THeadlessBackend Backend;
    std::optional<TApplication> App{std::in_place, Backend};

    // The driver's device opens at the first attempt, with these ports.
    void DeviceWithPorts(bool lpt1, bool lpt2, bool lpt3) {
        // Queues one successful opening, so a test that starts several times calls this before
        // each start.
        Os.Opens.Next.push_back({lpt::FAKE_DEVICE, 0});
        // All three ports are set each time, absent ones too; otherwise a port from an earlier
        // case would still answer.
        Os.SetPortPresent(lpt::LPT1, lpt1);
        Os.SetPortPresent(lpt::LPT2, lpt2);
        Os.SetPortPresent(lpt::LPT3, lpt3);
    }
    // Every open of the device fails, leaving this error.
    void NoDevice(std::uint32_t error) { Os.Opens.Default = {lpt::INVALID_HANDLE, error}; }

    // CreateForm stores the window in the global Form1. It does so before the start-up is over:
    // the failed-start test finds Form1 set while the message box is still open.
    TForm1& Start() {
        App->CreateForm(Form1, Os);
        return *Form1;
    }

    // Matches the whole text of a call. The list is held in a local so that both iterators belong
    // to the same container.
    bool Called(const std::string& call) const {
        const auto calls = Os.Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(Form1Start, TheSelectorListsThePortsThatAnswerAndSelectsTheFirst) {
    struct TCase {
        bool Lpt1, Lpt2, Lpt3;
        std::vector<std::string> Items;
        std::uint8_t Port;
    };
    // The last case has no port at all: the text is then empty, and an empty text leads the pin
    // control to LPT3, the same fallback as for an unknown name.
    const TCase cases[] = {
        {true, true, true, {"$3BC", "$378", "$278"}, lpt::LPT1},
        {false, true, false, {"$378"}, lpt::LPT2},
        {true, false, true, {"$3BC", "$278"}, lpt::LPT1},
        {false, false, false, {}, lpt::LPT3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lpt1 << c.Lpt2 << c.Lpt3);
        // Closes the previous case's window before the ports are changed, then makes a new
        // application on the same backend.
        App.emplace(Backend);
        DeviceWithPorts(c.Lpt1, c.Lpt2, c.Lpt3);
        TForm1& form = Start();
        EXPECT_EQ(form.ComboBox1->Items(), c.Items);
        // -1 is the index when nothing is selected, the only possible value for an empty list.
        EXPECT_EQ(form.ComboBox1->ItemIndex(), c.Items.empty() ? -1 : 0);
        EXPECT_EQ(form.ComboBox1->Text(), c.Items.empty() ? "" : c.Items.front())
            << "never <...> after start-up";
        EXPECT_EQ(form.Pins().CurrentPort(), c.Port) << "the pin control follows the selector";
        EXPECT_TRUE(Backend.Boxes.empty());
        EXPECT_FALSE(App->Terminated());
    }
}

TEST_F(Form1Start, AFailedStartReportsTheUnsignedErrorAndEnds) {
    for (std::uint32_t error : {2u, 4294967295u}) {
        SCOPED_TRACE(error);
        App.emplace(Backend);
        Backend.Boxes.clear();
        NoDevice(error);
        Os.SetPortPresent(lpt::LPT2, true);
        // While the box is open its loop serves the timer: the connection is
        // there, Form1 too, and the selector still shows its designed text.
        bool seenDuringBox = false;
        Backend.WhileBoxOpen = [&](const THeadlessBackend::TShownBox&) {
            seenDuringBox = Form1 != nullptr && Form1->Connection() != nullptr &&
                            Form1->ComboBox1->Text() == "<...>" && Backend.Tick(*Form1->Timer1);
            return ID_OK;
        };
        TForm1& form = Start();
        ASSERT_EQ(Backend.Boxes.size(), 1u);
        const auto& box = Backend.Boxes.front();
        EXPECT_EQ(box.Text, STARTUP_TEXT + std::to_string(error));
        // The shown text keeps the system's double blanks and ends with the
        // number after " = ", whatever the expected text above says.
        EXPECT_NE(box.Text.find("Lpt,  "), std::string::npos) << box.Text;
        EXPECT_NE(box.Text.find("ERROR,  "), std::string::npos) << box.Text;
        EXPECT_TRUE(box.Text.ends_with(" = " + std::to_string(error))) << box.Text;
        EXPECT_EQ(box.Caption, "ERROR");
        // One OK button and no icon, brought to the foreground and on top.
        EXPECT_EQ(box.Flags, MB_OK_ONLY | MB_IN_FRONT);
        EXPECT_EQ(box.Owner, TBoxOwner::Application);
        EXPECT_TRUE(seenDuringBox);
        EXPECT_TRUE(App->Terminated());
        EXPECT_TRUE(Backend.QuitRequested());
        // The selector is filled on this path too: nothing answers a closed
        // connection, so list and text are empty.
        EXPECT_TRUE(form.ComboBox1->Items().empty());
        EXPECT_EQ(form.ComboBox1->Text(), "");
        Backend.WhileBoxOpen = nullptr;
    }
}

TEST_F(Form1Start, TheConnectionIsMadeFirstAndGoesWithTheWindow) {
    DeviceWithPorts(false, true, false);
    TForm1& form = Start();
    ASSERT_NE(form.Connection(), nullptr);
    EXPECT_TRUE(form.Connection()->IsOpen());
    EXPECT_FALSE(Called("CloseHandle(DEV)"));
    // Destroys the window, so the reference form is invalid from here on; only the OS, which lives
    // on, is asked.
    App.reset();
    EXPECT_TRUE(Called("CloseHandle(DEV)"));
}

// A program whose folder the ANSI functions cannot name registers nothing;
// the box keeps its text and code, then names the folder (what CP1251 lacks
// as "?") and what to do.
TEST_F(Form1Start, AFailedStartInAFolderWithoutAnAnsiNameNamesTheFolder) {
    struct TCase {
        const char* Unicode;
        std::string Folder;
    } cases[] = {
        {"D:\\Тест\\lpttest.exe", std::string("D:\\Тест"_cp)},
        {"D:\\Δοκιμή\\Тест\\lpttest.exe", std::string("D:\\??????\\Тест"_cp)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Unicode);
        App.emplace(Backend);
        Backend.Boxes.clear();
        NoDevice(2);
        Os.ExeFileName = "";
        Os.ExeUnicodeName = c.Unicode;
        Start();
        ASSERT_EQ(Backend.Boxes.size(), 1u);
        EXPECT_EQ(Backend.Boxes.front().Text,
                  STARTUP_TEXT + std::string("2\n\nИмя папки программы "_cp) + c.Folder +
                      std::string(" не записывается в кодовой странице Windows, и короткого имени у неё нет: "
                                  "драйвер не зарегистрирован. Перенесите программу в папку с латинским "
                                  "именем."_cp));
        EXPECT_TRUE(App->Terminated());
    }
    // A name that cannot be read at all leaves the box as it was.
    App.emplace(Backend);
    Backend.Boxes.clear();
    Os.ExeFileName = "";
    Os.ExeUnicodeName = "";
    Start();
    ASSERT_EQ(Backend.Boxes.size(), 1u);
    EXPECT_EQ(Backend.Boxes.front().Text, STARTUP_TEXT + "2");
}

class Form1Menu : public Form1Start {
protected:
    // Each menu test begins with a start that succeeds, so the boxes it finds come from its own
    // clicks.
    void SetUp() override {
        DeviceWithPorts(false, true, false);
        Start();
    }
};

TEST_F(Form1Menu, EachItemShowsItsOwnerlessBox) {
    // Only the fixed parts of each sentence are compared. The text between them depends on the
    // build's settings, which the next test checks for their default values.
    struct TCase {
        TMenuItem* Item;
        std::string_view Caption;
        std::string_view Begins;
        std::string_view Contains;
        std::string_view Ends;
    };
    const TCase cases[] = {
        {Form1->N1, " Сообщение о программе "_cp,
         "Для написания программы использована информация с сайта "_cp, " ",
         "     В бесконечный цикл вставлена задержка и процедура переключения . Вот и весь алгоритм программы "_cp},
        {Form1->N2, " Сообщение о авторе "_cp, "Автор: "_cp, ". Мой майл:  "_cp, "  "},
        {Form1->N3, " Сообщение о сотрудничестве "_cp,
         "Заинтересованным вышлю исходный код программы и дам консультацию всего за 1 у.е.  Мой кошелёк "_cp,
         " на "_cp, ". "},
    };
    for (const auto& c : cases) {
        Backend.Boxes.clear();
        Backend.Click(*c.Item);
        ASSERT_EQ(Backend.Boxes.size(), 1u);
        const auto& box = Backend.Boxes.front();
        EXPECT_EQ(box.Caption, c.Caption);
        EXPECT_TRUE(box.Text.starts_with(c.Begins)) << box.Text;
        // The search starts after the opening words. For the first item the piece is a single
        // blank, which the opening sentence itself would otherwise supply.
        EXPECT_NE(box.Text.find(c.Contains, c.Begins.size()), std::string::npos) << box.Text;
        EXPECT_TRUE(box.Text.ends_with(c.Ends)) << box.Text;
        EXPECT_EQ(box.Flags, MB_OK_ONLY);
        EXPECT_EQ(box.Owner, TBoxOwner::None);
    }
    EXPECT_FALSE(App->Terminated());
}

// With the build's default settings the boxes read as whole Russian
// sentences: a placeholder that needs declining would read wrongly.
TEST_F(Form1Menu, TheDefaultSettingsReadRightInEverySentence) {
#ifndef LPT_BOX_DEFAULTS
    // With settings of the build's own the texts below cannot match, so the test is skipped
    // instead of failing.
    GTEST_SKIP() << "the build names its own people and accounts";
#else
    // Adjacent literals are joined before the suffix applies, so each text is converted as one
    // piece.
    const std::pair<TMenuItem*, std::string_view> cases[] = {
        {Form1->N1, "Для написания программы использована информация с сайта Н. Н. www.example.org     "
                    "В бесконечный цикл вставлена задержка и процедура переключения . "
                    "Вот и весь алгоритм программы "_cp},
        {Form1->N2, "Автор: Фамилия Имя Отчество. Мой майл:  author@example.org  IM: 000000000  "_cp},
        {Form1->N3, "Заинтересованным вышлю исходный код программы и дам консультацию всего за 1 у.е.  "
                    "Мой кошелёк Z000000000000 на ExamplePay. "_cp},
    };
    for (const auto& [item, text] : cases) {
        Backend.Boxes.clear();
        Backend.Click(*item);
        ASSERT_EQ(Backend.Boxes.size(), 1u);
        EXPECT_EQ(Backend.Boxes.front().Text, text);
    }
#endif
}

// Every run of blanks and line ends as one blank: how a guide quotes a box,
// wrapped to its own width.
std::string Collapsed(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// A text of the window back in UTF-8, as the guides are written.
std::string Utf8Of(std::string_view text1251) {
    std::string out;
    for (const char c : text1251) {
        const char32_t code = cp1251::CodePointOf(static_cast<unsigned char>(c));
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string GuideText(const char* name) {
    std::ifstream file(std::string(LPT_SOURCE_DIR) + "/docs/" + name, std::ios::binary);
    return Collapsed(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
}

// Both guides show each box, caption and text, as a default build shows it.
TEST_F(Form1Menu, TheGuidesQuoteEveryBoxOfTheDefaultBuild) {
#ifndef LPT_BOX_DEFAULTS
    GTEST_SKIP() << "the build names its own people and accounts";
#else
    const std::string guides[] = {GuideText("GUIDE.md"), GuideText("GUIDE.en.md")};
    ASSERT_FALSE(guides[0].empty() || guides[1].empty()) << "the guides are not in " LPT_SOURCE_DIR "/docs";
    for (TMenuItem* item : {Form1->N1, Form1->N2, Form1->N3}) {
        Backend.Boxes.clear();
        Backend.Click(*item);
        ASSERT_EQ(Backend.Boxes.size(), 1u);
        const auto& box = Backend.Boxes.front();
        const std::string quoted = Collapsed(Utf8Of(box.Caption) + "\n" + Utf8Of(box.Text));
        for (const std::string& guide : guides)
            EXPECT_NE(guide.find(quoted), std::string::npos) << quoted;
    }
#endif
}

TEST_F(Form1Menu, ASecondBoxOpensWhileTheFirstIsUp) {
    // The callback runs for the second box too. The test for one box keeps it from clicking again
    // there, which would open boxes without end.
    Backend.WhileBoxOpen = [&](const THeadlessBackend::TShownBox& shown) {
        if (Backend.Boxes.size() == 1) {
            EXPECT_EQ(shown.Caption, " Сообщение о программе "_cp);
            Backend.Click(*Form1->N2);
            // Read after the inner click has returned: the second box has come and gone while the
            // first is still open.
            EXPECT_TRUE(Backend.Boxes[0].Open);
        }
        return ID_OK;
    };
    Backend.Click(*Form1->N1);
    ASSERT_EQ(Backend.Boxes.size(), 2u);
    EXPECT_EQ(Backend.Boxes[1].Caption, " Сообщение о авторе "_cp);
}

} // namespace
