// Project1: the program entry. One application, one main window; the exit
// code is 0 on every path, a failed start included.
#include <windows.h>

#include "TOsApi.h"
#include "Toolkit.h"
#include "Unit1.h"
#include "Win32Backend.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    try {
        ui::TWin32Backend backend(instance);
        ui::TApplication application(backend);
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1, lpt::SystemOs());
        ui::Application->Run();
        // Leaving the scope destroys the window: FormDestroy, then the controls.
    } catch (...) {
    }
    return 0;
}
