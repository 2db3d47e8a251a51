// PLACEHOLDER: the configuration block, its form mapping, files and input rules.
#include "app/main_window.h"

// Has an empty body, as do the other void handlers here, so calling it changes nothing.
void TForm1::Write_conf() {}
void TForm1::Read_conf() {}
void TForm1::Open_fileClick() {}
void TForm1::Save_fileClick() {}
void TForm1::KeyPressDigit(QObject*, QChar&) {}
// Returns true for every character without looking at it.
bool TForm1::KeyPressHex(QObject*, QChar&) { return true; }
void TForm1::iButtonKeyPress(QObject*, QChar&) {}
void TForm1::Edit_val_1_255(QObject*) {}
void TForm1::Oh_numChange(QObject*) {}
void TForm1::Num_devChange(QObject*) {}
void TForm1::RELE_REJChange() {}
void TForm1::connectConfigRules() {}
// Returns false for any object and event, leaving both untouched.
bool TForm1::filterConfigKeys(QObject*, QEvent*) { return false; }
