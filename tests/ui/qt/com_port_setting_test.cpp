// The COM port setting as the main window runs it: the dialog starts from the
// window's number and only OK changes it.
#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "GuiFixture.h"
#include "ui/qt/programs/SerialProgramLink.h"
#include "ui/qt/programs/TdlgCom.h"

namespace linamp {
namespace {

TEST(ComPortSetting, OkTakesThePositionCancelKeepsTheNumber) {
    SerialProgramLink link;
    test::FormFixture f(SerialProfile(), &link);
    f.form->show();
    struct Case {
        int stored;
        int moveTo;  // -1: leave the bar where the dialog put it
        bool ok;
        int expected;
        const char* readoutOnShow;
        const char* panel;
    };
    const Case cases[] = {
        {0, 12, true, 12, "NONE", "Virtual Com Port: COM12"},
        {12, 200, false, 12, "COM12", "Virtual Com Port: COM12"},
        {7, 0, true, 0, "COM7", "Virtual Com Port: NONE"},
        {999, -1, false, 999, "COM256", "Virtual Com Port: COM999"},  // shown at the nearer end
        {999, -1, true, 256, "COM256", "Virtual Com Port: COM256"},
    };
    for (const auto& c : cases) {
        f.form->Session().EditSettings().comId = c.stored;
        QString shown;
        f.dialogs.onExec = [&](QDialog& d) {
            auto& dlg = static_cast<TdlgCom&>(d);
            shown = dlg.stReadout->text();
            if (c.moveTo >= 0) dlg.sbSet->setValue(c.moveTo);
            return c.ok ? QDialog::Accepted : QDialog::Rejected;
        };
        f.form->actConfigureConnection->trigger();
        EXPECT_EQ(shown, c.readoutOnShow) << c.stored;
        EXPECT_EQ(f.form->Settings().comId, c.expected) << c.stored;
        EXPECT_EQ(f.form->PanelText(4), c.panel) << c.stored;
    }
    EXPECT_EQ(f.dialogs.shownDialogs.size(), 5);
}

}  // namespace
}  // namespace linamp
