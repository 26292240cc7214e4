// The toolkit on Win32: every control a window, texts converted from CP1251
// at this boundary and shown through the W functions, so the window reads
// right whatever the system's ANSI code page is.
#pragma once

#include <map>
#include <memory>

#include "Toolkit.h"

namespace ui {

// comctl32, which is no known DLL, is loaded at run time from the system
// directory (os/TWin32SystemLibrary.h), and these names looked up in it.
inline constexpr const char* LPT_COMCTL32_ENTRIES[] = {"InitCommonControlsEx"};

class TWin32Backend final : public TBackend {
public:
    // instance: the HINSTANCE of the program.
    explicit TWin32Backend(void* instance);
    ~TWin32Backend() override;

    std::unique_ptr<TPeer> Realise(TComponent& component) override;
    void Run(TForm& mainForm) override;
    void Terminate() override;
    int MessageBox(std::string_view text, std::string_view caption, unsigned flags, TBoxOwner owner) override;

    struct TState;

private:
    std::unique_ptr<TState> FState;
};

} // namespace ui
