// Every control of both windows carries the name its window gives it, so that it can be found
// by name (findChild), and nothing the windows place is left without one.

#include "ui/app/message_box.h"
#include "ui/controls/panel.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui_fixture.h"

#include <QGroupBox>

#include <gtest/gtest.h>

#include <set>

using namespace veltrano;

namespace {

// A row of the table: the object name expected, and the very control that must answer to it.
struct Named {
    const char* name;
    QWidget* control;
};

// Each name finds its control, and every widget placed on the window or on one of its panels
// and group boxes has one of the names.
void expectNames(QWidget& window, const char* windowName, const std::vector<Named>& table)
{
    EXPECT_EQ(window.objectName().toStdString(), windowName);
    // Filled by the first loop and read by the second, so the whole table has to be gone through
    // before any container is looked at.
    std::set<QString> names;
    for (const Named& entry : table) {
        const QString name = QString::fromLatin1(entry.name);
        names.insert(name);
        // findChild searches all levels below the window, so controls on panels are found too.
        // Comparing pointers also catches a name given to the wrong widget.
        EXPECT_EQ(window.findChild<QWidget*>(name), entry.control) << entry.name;
    }
    std::vector<QWidget*> containers = {&window};
    // A work list that grows while it is walked: a panel found on the window is appended and its
    // own children are checked in a later round. The index stays good when push_back moves the
    // elements; an iterator would not.
    for (std::size_t i = 0; i < containers.size(); ++i) {
        // The null name matches every widget. Taking direct children only keeps out the inner
        // widgets that a composite control makes for itself.
        for (QWidget* placed :
             containers[i]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // An unnamed widget has an empty objectName, which is not in the table, so it fails
            // here as well.
            EXPECT_TRUE(names.count(placed->objectName()) != 0)
                << "unnamed or unexpected: '" << placed->objectName().toStdString() << "', a "
                << placed->metaObject()->className() << " on "
                << containers[i]->objectName().toStdString();
            if (dynamic_cast<TPanel*>(placed) || qobject_cast<QGroupBox*>(placed))
                containers.push_back(placed);
        }
    }
}

class ControlNames : public ::testing::Test {
protected:
    test::ProgramFixture program;
    // The fixture's members are made before the test body builds a window and destroyed after that
    // window is gone.
    test::ScopedVolumes volumes{{{"/", QStringLiteral("/"), false}}};
    MessageBoxRecorder boxes;
};

TEST_F(ControlNames, EveryControlOfTheMainWindowHasItsName)
{
    TForm1 form;
    expectNames(form, "Form1",
                {
                    {"JvDriveCombo1", form.JvDriveCombo1},
                    {"JvDirectoryListBox1", form.JvDirectoryListBox1},
                    {"JvPanel1", form.JvPanel1},
                    {"JvCheckBox2", form.JvCheckBox2},
                    {"CheckBox1", form.CheckBox1},
                    {"SpeedButton1", form.SpeedButton1},
                    {"JvSpeedButton1", form.JvSpeedButton1},
                });
}

TEST_F(ControlNames, EveryControlOfTheSettingsWindowHasItsName)
{
    TForm1 main;
    // The main window is declared first, so it outlives the settings window that is given its
    // address.
    TForm2 form(&main);
    // Names such as CheckBox1 and SpeedButton1 occur in both windows; the search starts at this
    // form, so the main window's controls cannot answer for them.
    expectNames(form, "Form2",
                {
                    {"Panel1", form.Panel1},
                    {"SpeedButton2", form.SpeedButton2},
                    {"RadioButton1", form.RadioButton1},
                    {"GroupBox1", form.GroupBox1},
                    {"CheckBox3", form.CheckBox3},
                    {"Label2", form.Label2},
                    {"CheckBox4", form.CheckBox4},
                    {"CheckBox5", form.CheckBox5},
                    {"RadioButton2", form.RadioButton2},
                    {"GroupBox2", form.GroupBox2},
                    {"CheckBox1", form.CheckBox1},
                    {"CheckBox2", form.CheckBox2},
                    {"Label1", form.Label1},
                    {"Edit1", form.Edit1},
                    {"GroupBox3", form.GroupBox3},
                    {"CheckBox6", form.CheckBox6},
                    {"JvFilenameEdit1", form.JvFilenameEdit1},
                    {"Label5", form.Label5},
                    {"Edit2", form.Edit2},
                    {"Label3", form.Label3},
                    {"SpeedButton1", form.SpeedButton1},
                });
}

} // namespace
