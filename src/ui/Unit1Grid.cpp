// The pin control grid's handlers and the indicator refresh. Every binding
// is made by the window description; the pin operations behind the cells
// come with the pin control.
#include "ui/Unit1.h"

#define LPT_FORM1_NOT_YET(name)                                                                              \
    void TForm1::name(ui::TObject*) {}
LPT_FORM1_PANEL_HANDLERS(LPT_FORM1_NOT_YET)
#undef LPT_FORM1_NOT_YET

void TForm1::Timer1Timer(ui::TObject*) {}
