#include "unit2.h"

#include "unit1.h"

TForm2::TForm2(TForm1* owner) : QDialog(owner) {}
