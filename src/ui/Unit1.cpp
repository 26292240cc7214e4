#include "Unit1.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "Cp1251.h"

using namespace ui::literals;

TForm1* Form1 = nullptr;

namespace {

constexpr std::string_view STARTUP_MESSAGE = "Ошибка при создании объекта Lpt,  драйвер ERROR,  код = "_cp;
constexpr std::string_view STARTUP_CAPTION = "ERROR";
// After the code, when the program's folder has no name the service manager
// could be given: the folder, and what to do.
constexpr std::string_view UNSPELLED_FOLDER_HEAD = "\n\nИмя папки программы "_cp;
constexpr std::string_view UNSPELLED_FOLDER_TAIL =
    " не записывается в кодовой странице Windows, и короткого имени у неё нет: драйвер не зарегистрирован. "
    "Перенесите программу в папку с латинским именем."_cp;

// The information boxes. The pieces in capitals are settings of the build.
constexpr std::string_view ABOUT_CAPTION = " Сообщение о программе "_cp;
constexpr std::string_view ABOUT_TEXT =
    "Для написания программы использована информация с сайта " LPT_CREDIT_NAME " " LPT_CREDIT_SITE "     "
    "В бесконечный цикл вставлена задержка и процедура переключения . "
    "Вот и весь алгоритм программы "_cp;
constexpr std::string_view AUTHOR_CAPTION = " Сообщение о авторе "_cp;
constexpr std::string_view AUTHOR_TEXT = "Автор: " LPT_AUTHOR_NAME ". Мой майл:  " LPT_AUTHOR_EMAIL
                                         "  " LPT_AUTHOR_IM_SERVICE ": " LPT_AUTHOR_IM_NUMBER "  "_cp;
constexpr std::string_view COOPERATION_CAPTION = " Сообщение о сотрудничестве "_cp;
constexpr std::string_view COOPERATION_TEXT =
    "Заинтересованным вышлю исходный код программы и дам консультацию всего за 1 у.е."
    "  Мой кошелёк " LPT_AUTHOR_WALLET " на " LPT_PAYMENT_SERVICE ". "_cp;

template <class T> void Bind(const TForm1& form, T*& field, const char* name) {
    // The cast covers both failures, no such name and the wrong kind. A throw here stops
    // construction, so the form never runs with a null field.
    field = dynamic_cast<T*>(form.FindComponent(name));
    if (!field)
        throw std::logic_error(std::string("window description: no ") + name + " of its kind");
}

} // namespace

TForm1::TForm1(ui::TComponent* owner, lpt::TOsApi& os, lpt::TDiagLog* log)
    : TForm(owner), FOs(os), FLog(log) {
    FPins.SetLog(log);
    // Called here and not in the base constructor, where the virtual MethodAddress would reach
    // TForm's empty version.
    LoadDescription(FORM1_DESCRIPTION);
// Uses the field's name both as the variable and as the text to look up, so a field and its
// component must be named alike.
#define LPT_FORM1_BIND(name) Bind(*this, name, #name);
    LPT_FORM1_PANELS(LPT_FORM1_BIND)
    LPT_FORM1_LABELS(LPT_FORM1_BIND)
    LPT_FORM1_MENU_ITEMS(LPT_FORM1_BIND)
    LPT_FORM1_BIND(ComboBox1)
    LPT_FORM1_BIND(GroupBox1)
    LPT_FORM1_BIND(MainMenu1)
    LPT_FORM1_BIND(Timer1)
#undef LPT_FORM1_BIND
    ComboBox1->OnTextChanged = {this, &TForm1::SelectorTextChanged};
}

TForm1::~TForm1() = default;

ui::TNotifyEvent TForm1::MethodAddress(std::string_view name) {
#define LPT_FORM1_PUBLISH(method)                                                                            \
    if (name == #method)                                                                                     \
        return {this, &TForm1::method};
    LPT_FORM1_HANDLERS(LPT_FORM1_PUBLISH)
#undef LPT_FORM1_PUBLISH
    return {};
}

void TForm1::FormCreate(ui::TObject*) {
    FConnection = std::make_unique<lpt::TLptPortConnection>(FOs, FLog);
    const bool open = FConnection->IsOpen();
    // Nothing may reach the system between the failed open and this read.
    const std::uint32_t error = open ? 0 : FOs.GetLastError();
    FPins.SetConnection(FConnection.get());
    if (!open) {
        std::string text = std::string(STARTUP_MESSAGE) + std::to_string(error);
        // A bare code would not tell the operator that the folder is the
        // cause, nor which one.
        const std::string& folder = FConnection->UnspelledFolder();
        if (!folder.empty())
            text += std::string(UNSPELLED_FOLDER_HEAD) + ui::cp1251::FromUtf8(folder) +
                    std::string(UNSPELLED_FOLDER_TAIL);
        Note("start: the start-up message shows code " + std::to_string(error) +
             (folder.empty() ? "" : " and names the program's folder") + "; the program ends");
        // In front even when the start was slow and the system gave the
        // foreground to another program meanwhile: else the box waits
        // behind it and the program seems not to start.
        ui::Application->MessageBox(text, STARTUP_CAPTION, ui::MB_OK_ONLY | ui::MB_IN_FRONT);
        ui::Application->Terminate();
    }
    ComboBox1->ClearItems();
    ComboBox1->SetText("");
    std::string found;
    for (const lpt::TPortText& entry : lpt::PresentPorts(*FConnection)) {
        ComboBox1->AddItem(entry.Text);
        found += ' ';
        found += entry.Text;
    }
    if (!ComboBox1->Items().empty())
        ComboBox1->SetItemIndex(0);
    Note("start: port list:" + (found.empty() ? std::string(" empty") : found));
}

void TForm1::FormDestroy(ui::TObject*) {
    Note("close: the window is closing");
    // No worker may be in a transfer when the connection goes.
    FPins.Shutdown();
    FConnection.reset();
}

void TForm1::Note(const std::string& line) const {
    if (FLog)
        FLog->Write(line);
}

void TForm1::SelectorTextChanged(ui::TObject*) {
    FPins.SetSelectorText(ComboBox1->Text());
}

// This box has no owner, so the window stays usable while it is open; the start-up error box
// belongs to the application and blocks it.
void TForm1::N1Click(ui::TObject*) {
    ui::MessageBox(ABOUT_TEXT, ABOUT_CAPTION, ui::MB_OK_ONLY);
}

void TForm1::N2Click(ui::TObject*) {
    ui::MessageBox(AUTHOR_TEXT, AUTHOR_CAPTION, ui::MB_OK_ONLY);
}

void TForm1::N3Click(ui::TObject*) {
    ui::MessageBox(COOPERATION_TEXT, COOPERATION_CAPTION, ui::MB_OK_ONLY);
}
