// The window description of TForm1, as the designer left it: one row per
// control, built in this order. Siblings stack in row order, the later on
// top, so the grid's rows follow the stacking of GroupBox1's children, each
// container followed by its four cells in pin order. Geometry is in pixels
// at 96 DPI, in the client area of the parent; the form's own row gives its
// screen position and client size.
#include "Cp1251.h"
#include "Unit1.h"

using namespace ui;

namespace {

// Colour first, then the bold flag, as in every font constant here. Only the Form1 row uses this
// one. A row that leaves out .Font, such as Label1 or Panel104, does not pick up REGULAR: the
// language gives an omitted member its default from TControlDescription. Changing this constant
// therefore edits the form's own font entry and no other row. By the usual VCL convention
// clWindowText is the user's window text colour, while clBlack stays fixed, so the two are not
// interchangeable even where they look alike.
constexpr TFontDescription REGULAR = {clWindowText, false};
// Only Panel1 uses it, as light text over that panel's clGreen background. Label1, Label6 and
// ComboBox1 sit directly in Panel1 and name no font of their own, so this row is the nearest
// ancestor that states one for them. Keep it readable against clGreen if either colour changes.
constexpr TFontDescription WHITE = {clWhite, false};
// Only GroupBox1 uses it, where the font changes from the white of the surrounding Panel1 to
// black, because the box has its own light background, clHighlightText. The heading labels inside
// it (Label2, Label3, Label9, Label10, Label4, Label5) and the sweep panels Panel104 to Panel107
// state no font, which makes GroupBox1 the nearest ancestor that does. Those rows need an entry of
// their own if they are ever to differ from the box.
constexpr TFontDescription BLACK = {clBlack, false};
// Only Panel14 uses it, the container of the switch cells for pins 5 to 8. Its caption is a single
// space, so the font draws no visible text there, and its four children each name CELL_BLACK
// explicitly. The values equal those of DISPLAY, but the two are separate constants: recolouring
// the delay displays through DISPLAY leaves Panel14 alone, and the reverse holds too.
constexpr TFontDescription NAVY_BOLD = {clNavy, true};
// The bold font of 55 of the 60 clickable grid cells; the other five take CELL_BLACK. It covers
// pin numbers as well as the "+100" and "-100" captions, which are the widest text it has to fit:
// those cells are 41 pixels wide, against 25 for a pin number. Cells are 25 pixels high but step
// by only 24, so neighbours share one pixel row: a cell at Top 8 ends at 8 + 25 = 33 while the
// next begins at 32, and the later row is drawn over the shared edge. A larger font needs both
// sizes and steps checked.
constexpr TFontDescription CELL = {clWindowText, true};
// Five cells use it: the switch cells of pins 5 to 8 (Panel15 to Panel18) and the cycle cell of
// pin 5 (Panel3). The rest of that cycle column, Panel5, Panel7 and Panel8, uses CELL. The two
// constants differ only in colour, clBlack against clWindowText, so the cells match while window
// text is black and can part when it is not. A change meant for the whole grid has to be made in
// both constants.
constexpr TFontDescription CELL_BLACK = {clBlack, true};
// The twelve delay displays use it, one per pin: Panel76 to Panel79 for pins 1 to 4, Panel52 to
// Panel55 for pins 5 to 8, and Panel81 to Panel84 for pins 9, 14, 16 and 17. Navy sets them apart
// from the cells that can be clicked, and none of these rows names an OnClick. Their captions
// start as a single space because the delay is only known at run time. At 49 pixels wide they are
// the widest cells of the grid, so a font change must still leave room for the longest delay
// shown.
constexpr TFontDescription DISPLAY = {clNavy, true};
// The four delay presets, Panel108 to Panel111, use it. It has the same values as CELL_BLACK but
// stands alone, so the presets can be restyled without touching the grid. All four rows start with
// this font and clBtnFace, which means that no preset stands out before the first click, whatever
// delays are then in force.
constexpr TFontDescription PRESET = {clBlack, true};

// clang-format off
const TControlDescription ROWS[] = {
    // The frame.
    {.Name = "Form1", .Kind = TKind::Form, .Left = 261, .Top = 62, .Width = 551, .Height = 555, .Caption = "Устанавить/Cнять напряжение 5вольт на ножках LPT с различной длительностью"_cp, .Color = clLime, .Font = REGULAR, .BorderStyle = TBorderStyle::bsSingle, .Menu = "MainMenu1", .OnCreate = "FormCreate", .OnDestroy = "FormDestroy"},
    {.Name = "Panel1", .Kind = TKind::Panel, .Parent = "Form1", .Left = 24, .Top = 24, .Width = 505, .Height = 513, .Caption = "", .Color = clGreen, .Font = WHITE, .BorderStyle = TBorderStyle::bsSingle},
    {.Name = "ComboBox1", .Kind = TKind::ComboBox, .Parent = "Panel1", .Left = 16, .Top = 13, .Width = 57, .Height = 21, .Caption = "<...>", .Color = clInfoBk, .Hint = "Адрес текущего базового порта LPT"_cp, .ItemHeight = 13},
    {.Name = "Label1", .Kind = TKind::Label, .Parent = "Panel1", .Left = 83, .Top = 17, .Width = 141, .Height = 13, .Caption = "Установленные  порты LPT"_cp},
    {.Name = "Label6", .Kind = TKind::Label, .Parent = "Panel1", .Left = 320, .Top = 8, .Width = 114, .Height = 13, .Caption = "Константы  задержки "_cp},
    // Delay presets, under Label6.
    {.Name = "Panel108", .Kind = TKind::Panel, .Parent = "Panel1", .Left = 280, .Top = 24, .Width = 41, .Height = 25, .Caption = "250", .Color = clBtnFace, .Font = PRESET, .OnClick = "Panel108Click"},
    {.Name = "Panel109", .Kind = TKind::Panel, .Parent = "Panel1", .Left = 328, .Top = 24, .Width = 41, .Height = 25, .Caption = "500", .Color = clBtnFace, .Font = PRESET, .OnClick = "Panel109Click"},
    {.Name = "Panel110", .Kind = TKind::Panel, .Parent = "Panel1", .Left = 376, .Top = 24, .Width = 41, .Height = 25, .Caption = "1000", .Color = clBtnFace, .Font = PRESET, .OnClick = "Panel110Click"},
    {.Name = "Panel111", .Kind = TKind::Panel, .Parent = "Panel1", .Left = 424, .Top = 24, .Width = 41, .Height = 25, .Caption = "2000", .Color = clBtnFace, .Font = PRESET, .OnClick = "Panel111Click"},
    {.Name = "GroupBox1", .Kind = TKind::GroupBox, .Parent = "Panel1", .Left = 16, .Top = 56, .Width = 465, .Height = 433, .Caption = "  Установить/снять напряжение 5вольт  "_cp, .Color = clHighlightText, .Font = BLACK},
    // The pin control grid, bottom of the stack first.
    {.Name = "Label2", .Kind = TKind::Label, .Parent = "GroupBox1", .Left = 24, .Top = 24, .Width = 216, .Height = 13, .Caption = "Устанавить или снять напряжение 5вольт"_cp},
    {.Name = "Label3", .Kind = TKind::Label, .Parent = "GroupBox1", .Left = 24, .Top = 40, .Width = 204, .Height = 13, .Caption = "на 1,2,3,4,5,6,7,8,9,14,16,17  ножках LPT"_cp},
    {.Name = "Label9", .Kind = TKind::Label, .Parent = "GroupBox1", .Left = 24, .Top = 64, .Width = 22, .Height = 13, .Caption = "Вкл."_cp},
    {.Name = "Label10", .Kind = TKind::Label, .Parent = "GroupBox1", .Left = 80, .Top = 64, .Width = 26, .Height = 13, .Caption = "Цикл"_cp},
    {.Name = "Label4", .Kind = TKind::Label, .Parent = "GroupBox1", .Left = 112, .Top = 64, .Width = 143, .Height = 13, .Caption = "Измениние  длит. задержки"_cp},
    {.Name = "Label5", .Kind = TKind::Label, .Parent = "GroupBox1", .Left = 280, .Top = 64, .Width = 24, .Height = 13, .Caption = "Стоп"_cp},
    {.Name = "Panel14", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 16, .Top = 192, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia, .Font = NAVY_BOLD},
    {.Name = "Panel15", .Kind = TKind::Panel, .Parent = "Panel14", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = " 5", .Color = clBtnFace, .Font = CELL_BLACK, .OnClick = "Panel15Click"},
    {.Name = "Panel16", .Kind = TKind::Panel, .Parent = "Panel14", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "6", .Color = clBtnFace, .Font = CELL_BLACK, .OnClick = "Panel16Click"},
    {.Name = "Panel17", .Kind = TKind::Panel, .Parent = "Panel14", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "7", .Color = clBtnFace, .Font = CELL_BLACK, .OnClick = "Panel17Click"},
    {.Name = "Panel18", .Kind = TKind::Panel, .Parent = "Panel14", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "8", .Color = clBtnFace, .Font = CELL_BLACK, .OnClick = "Panel18Click"},
    // Ring A: Panel25 stands beside Panel24, above it, not inside it.
    {.Name = "Panel24", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 328, .Top = 64, .Width = 113, .Height = 121, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel25", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 344, .Top = 80, .Width = 81, .Height = 89, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel26", .Kind = TKind::Panel, .Parent = "Panel25", .Left = 16, .Top = 16, .Width = 49, .Height = 57, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel27", .Kind = TKind::Panel, .Parent = "Panel26", .Left = 16, .Top = 16, .Width = 17, .Height = 25, .Caption = " ", .Color = clBtnFace},
    // Ring B.
    {.Name = "Panel28", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 328, .Top = 184, .Width = 113, .Height = 121, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel29", .Kind = TKind::Panel, .Parent = "Panel28", .Left = 16, .Top = 16, .Width = 81, .Height = 89, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel30", .Kind = TKind::Panel, .Parent = "Panel29", .Left = 16, .Top = 16, .Width = 49, .Height = 57, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel31", .Kind = TKind::Panel, .Parent = "Panel30", .Left = 16, .Top = 16, .Width = 17, .Height = 25, .Caption = " ", .Color = clBtnFace},
    // Ring C.
    {.Name = "Panel32", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 328, .Top = 304, .Width = 113, .Height = 121, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel33", .Kind = TKind::Panel, .Parent = "Panel32", .Left = 16, .Top = 16, .Width = 81, .Height = 89, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel34", .Kind = TKind::Panel, .Parent = "Panel33", .Left = 16, .Top = 16, .Width = 49, .Height = 57, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel35", .Kind = TKind::Panel, .Parent = "Panel34", .Left = 16, .Top = 16, .Width = 17, .Height = 25, .Caption = " ", .Color = clBtnFace},
    {.Name = "Panel40", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 192, .Top = 192, .Width = 65, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel52", .Kind = TKind::Panel, .Parent = "Panel40", .Left = 8, .Top = 8, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel53", .Kind = TKind::Panel, .Parent = "Panel40", .Left = 8, .Top = 32, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel54", .Kind = TKind::Panel, .Parent = "Panel40", .Left = 8, .Top = 56, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel55", .Kind = TKind::Panel, .Parent = "Panel40", .Left = 8, .Top = 80, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel2", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 72, .Top = 192, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel3", .Kind = TKind::Panel, .Parent = "Panel2", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = " 5", .Color = clBtnFace, .Font = CELL_BLACK, .OnClick = "Panel3Click"},
    {.Name = "Panel5", .Kind = TKind::Panel, .Parent = "Panel2", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "6", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel5Click"},
    {.Name = "Panel7", .Kind = TKind::Panel, .Parent = "Panel2", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "7", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel7Click"},
    {.Name = "Panel8", .Kind = TKind::Panel, .Parent = "Panel2", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "8", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel8Click"},
    {.Name = "Panel36", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 112, .Top = 192, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel37", .Kind = TKind::Panel, .Parent = "Panel36", .Left = 0, .Top = 8, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel37Click"},
    {.Name = "Panel38", .Kind = TKind::Panel, .Parent = "Panel36", .Left = 0, .Top = 32, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel38Click"},
    {.Name = "Panel39", .Kind = TKind::Panel, .Parent = "Panel36", .Left = 0, .Top = 56, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel39Click"},
    {.Name = "Panel41", .Kind = TKind::Panel, .Parent = "Panel36", .Left = 0, .Top = 80, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel41Click"},
    {.Name = "Panel42", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 152, .Top = 192, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel43", .Kind = TKind::Panel, .Parent = "Panel42", .Left = 0, .Top = 8, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel43Click"},
    {.Name = "Panel44", .Kind = TKind::Panel, .Parent = "Panel42", .Left = 0, .Top = 32, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel44Click"},
    {.Name = "Panel45", .Kind = TKind::Panel, .Parent = "Panel42", .Left = 0, .Top = 56, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel45Click"},
    {.Name = "Panel46", .Kind = TKind::Panel, .Parent = "Panel42", .Left = 0, .Top = 80, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel46Click"},
    {.Name = "Panel47", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 272, .Top = 192, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel48", .Kind = TKind::Panel, .Parent = "Panel47", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = " 5", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel48Click"},
    {.Name = "Panel49", .Kind = TKind::Panel, .Parent = "Panel47", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "6", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel49Click"},
    {.Name = "Panel50", .Kind = TKind::Panel, .Parent = "Panel47", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "7", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel50Click"},
    {.Name = "Panel51", .Kind = TKind::Panel, .Parent = "Panel47", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "8", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel51Click"},
    {.Name = "Panel56", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 72, .Top = 80, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel57", .Kind = TKind::Panel, .Parent = "Panel56", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = "1", .Color = clInactiveBorder, .Font = CELL, .OnClick = "Panel57Click"},
    {.Name = "Panel58", .Kind = TKind::Panel, .Parent = "Panel56", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "2", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel58Click"},
    {.Name = "Panel59", .Kind = TKind::Panel, .Parent = "Panel56", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "3", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel59Click"},
    {.Name = "Panel60", .Kind = TKind::Panel, .Parent = "Panel56", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "4", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel60Click"},
    {.Name = "Panel61", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 112, .Top = 80, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel62", .Kind = TKind::Panel, .Parent = "Panel61", .Left = 0, .Top = 8, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel62Click"},
    {.Name = "Panel63", .Kind = TKind::Panel, .Parent = "Panel61", .Left = 0, .Top = 32, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel63Click"},
    {.Name = "Panel64", .Kind = TKind::Panel, .Parent = "Panel61", .Left = 0, .Top = 56, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel64Click"},
    {.Name = "Panel65", .Kind = TKind::Panel, .Parent = "Panel61", .Left = 0, .Top = 80, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel65Click"},
    {.Name = "Panel66", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 152, .Top = 80, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel67", .Kind = TKind::Panel, .Parent = "Panel66", .Left = 0, .Top = 8, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel67Click"},
    {.Name = "Panel68", .Kind = TKind::Panel, .Parent = "Panel66", .Left = 0, .Top = 32, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel68Click"},
    {.Name = "Panel69", .Kind = TKind::Panel, .Parent = "Panel66", .Left = 0, .Top = 56, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel69Click"},
    {.Name = "Panel70", .Kind = TKind::Panel, .Parent = "Panel66", .Left = 0, .Top = 80, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel70Click"},
    {.Name = "Panel71", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 272, .Top = 80, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel72", .Kind = TKind::Panel, .Parent = "Panel71", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = "1", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel72Click"},
    {.Name = "Panel73", .Kind = TKind::Panel, .Parent = "Panel71", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "2", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel73Click"},
    {.Name = "Panel74", .Kind = TKind::Panel, .Parent = "Panel71", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "3", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel74Click"},
    {.Name = "Panel75", .Kind = TKind::Panel, .Parent = "Panel71", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "4", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel75Click"},
    {.Name = "Panel4", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 192, .Top = 80, .Width = 65, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel76", .Kind = TKind::Panel, .Parent = "Panel4", .Left = 8, .Top = 8, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel77", .Kind = TKind::Panel, .Parent = "Panel4", .Left = 8, .Top = 32, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel78", .Kind = TKind::Panel, .Parent = "Panel4", .Left = 8, .Top = 56, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel79", .Kind = TKind::Panel, .Parent = "Panel4", .Left = 8, .Top = 80, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel80", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 192, .Top = 304, .Width = 65, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel81", .Kind = TKind::Panel, .Parent = "Panel80", .Left = 8, .Top = 8, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel82", .Kind = TKind::Panel, .Parent = "Panel80", .Left = 8, .Top = 32, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel83", .Kind = TKind::Panel, .Parent = "Panel80", .Left = 8, .Top = 56, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel84", .Kind = TKind::Panel, .Parent = "Panel80", .Left = 8, .Top = 80, .Width = 49, .Height = 25, .Caption = " ", .Color = clBtnFace, .Font = DISPLAY},
    {.Name = "Panel6", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 16, .Top = 80, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel9", .Kind = TKind::Panel, .Parent = "Panel6", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = "1", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel9Click"},
    {.Name = "Panel10", .Kind = TKind::Panel, .Parent = "Panel6", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "2", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel10Click"},
    {.Name = "Panel11", .Kind = TKind::Panel, .Parent = "Panel6", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "3", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel11Click"},
    {.Name = "Panel12", .Kind = TKind::Panel, .Parent = "Panel6", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "4", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel12Click"},
    {.Name = "Panel13", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 16, .Top = 304, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel19", .Kind = TKind::Panel, .Parent = "Panel13", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = "9", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel19Click"},
    {.Name = "Panel20", .Kind = TKind::Panel, .Parent = "Panel13", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "14", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel20Click"},
    {.Name = "Panel21", .Kind = TKind::Panel, .Parent = "Panel13", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "16", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel21Click"},
    {.Name = "Panel22", .Kind = TKind::Panel, .Parent = "Panel13", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "17", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel22Click"},
    {.Name = "Panel23", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 72, .Top = 304, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel85", .Kind = TKind::Panel, .Parent = "Panel23", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = "9", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel85Click"},
    {.Name = "Panel86", .Kind = TKind::Panel, .Parent = "Panel23", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "14", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel86Click"},
    {.Name = "Panel87", .Kind = TKind::Panel, .Parent = "Panel23", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "16", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel87Click"},
    {.Name = "Panel88", .Kind = TKind::Panel, .Parent = "Panel23", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "17", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel88Click"},
    {.Name = "Panel89", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 112, .Top = 304, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel90", .Kind = TKind::Panel, .Parent = "Panel89", .Left = 0, .Top = 8, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel90Click"},
    {.Name = "Panel91", .Kind = TKind::Panel, .Parent = "Panel89", .Left = 0, .Top = 32, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel91Click"},
    {.Name = "Panel92", .Kind = TKind::Panel, .Parent = "Panel89", .Left = 0, .Top = 56, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel92Click"},
    {.Name = "Panel93", .Kind = TKind::Panel, .Parent = "Panel89", .Left = 0, .Top = 80, .Width = 41, .Height = 25, .Caption = "+100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel93Click"},
    {.Name = "Panel94", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 152, .Top = 304, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel95", .Kind = TKind::Panel, .Parent = "Panel94", .Left = 0, .Top = 8, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel95Click"},
    {.Name = "Panel96", .Kind = TKind::Panel, .Parent = "Panel94", .Left = 0, .Top = 32, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel96Click"},
    {.Name = "Panel97", .Kind = TKind::Panel, .Parent = "Panel94", .Left = 0, .Top = 56, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel97Click"},
    {.Name = "Panel98", .Kind = TKind::Panel, .Parent = "Panel94", .Left = 0, .Top = 80, .Width = 41, .Height = 25, .Caption = "-100", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel98Click"},
    {.Name = "Panel99", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 272, .Top = 304, .Width = 41, .Height = 113, .Caption = " ", .Color = clFuchsia},
    {.Name = "Panel100", .Kind = TKind::Panel, .Parent = "Panel99", .Left = 8, .Top = 8, .Width = 25, .Height = 25, .Caption = "9", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel100Click"},
    {.Name = "Panel101", .Kind = TKind::Panel, .Parent = "Panel99", .Left = 8, .Top = 32, .Width = 25, .Height = 25, .Caption = "14", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel101Click"},
    {.Name = "Panel102", .Kind = TKind::Panel, .Parent = "Panel99", .Left = 8, .Top = 56, .Width = 25, .Height = 25, .Caption = "16", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel102Click"},
    {.Name = "Panel103", .Kind = TKind::Panel, .Parent = "Panel99", .Left = 8, .Top = 80, .Width = 25, .Height = 25, .Caption = "17", .Color = clBtnFace, .Font = CELL, .OnClick = "Panel103Click"},
    // Sweeps.
    {.Name = "Panel104", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 256, .Top = 16, .Width = 137, .Height = 17, .Caption = "Перекл. с лево на право"_cp, .Color = clBtnFace, .OnClick = "Panel104Click"},
    {.Name = "Panel105", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 256, .Top = 40, .Width = 137, .Height = 17, .Caption = "Перекл. с право на лево "_cp, .Color = clBtnFace, .OnClick = "Panel105Click"},
    {.Name = "Panel106", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 400, .Top = 16, .Width = 41, .Height = 17, .Caption = "Стоп"_cp, .Color = clBtnFace, .OnClick = "Panel106Click"},
    {.Name = "Panel107", .Kind = TKind::Panel, .Parent = "GroupBox1", .Left = 400, .Top = 40, .Width = 41, .Height = 17, .Caption = "Стоп"_cp, .Color = clBtnFace, .OnClick = "Panel107Click"},
    // Information menu and refresh timer.
    {.Name = "MainMenu1", .Kind = TKind::MainMenu, .Parent = "Form1"},
    {.Name = "N1", .Kind = TKind::MenuItem, .Parent = "MainMenu1", .Caption = "О программе"_cp, .OnClick = "N1Click"},
    {.Name = "N2", .Kind = TKind::MenuItem, .Parent = "MainMenu1", .Caption = "Автор "_cp, .OnClick = "N2Click"},
    {.Name = "N3", .Kind = TKind::MenuItem, .Parent = "MainMenu1", .Caption = "Сотрудничество "_cp, .OnClick = "N3Click"},
    {.Name = "Timer1", .Kind = TKind::Timer, .Parent = "Form1", .Interval = 20, .OnTimer = "Timer1Timer"},
};
// clang-format on

} // namespace

// Defined outside the unnamed namespace, since inside it this would be a different object and
// users of the header's declaration would fail to link. A const at namespace scope normally has
// internal linkage; the extern declaration in Unit1.h, included above, is what makes this one
// visible elsewhere. It must also follow ROWS, because objects of one source file are initialised
// in the order they are defined. The array is passed whole, with its length in its type, so adding
// a row needs no count to be updated.
const TDescription FORM1_DESCRIPTION = ROWS;
