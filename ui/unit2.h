#pragma once

// The settings window.

#include <QDialog>

class TForm1;

class TForm2 : public QDialog {
public:
    explicit TForm2(TForm1* owner);
};
