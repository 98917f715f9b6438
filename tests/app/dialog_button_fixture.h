#pragma once
// The main window's dialog buttons: each case connects the window to an
// adapter in a given state (or to none), presses the button, and checks that
// it either shows its one message or opens its modal dialog, which is gone
// again once the handler returns.

#include <QPushButton>
#include <functional>
#include <initializer_list>

#include "form_sim_fixture.h"
#include "modal_dialog.h"

struct ButtonCase {
  const char* serial;        // null: no adapter connected
  bool upgrade;              // the adapter runs its firmware loader
  bool failedWorkModeQuery;  // the window holds work mode 0 for it
  const char* message;       // null: the dialog opens
};

class DialogButtonTest : public ConnectedFormTest {
 protected:
  template <class Dialog>
  void ExpectOpening(QPushButton* button, std::initializer_list<ButtonCase> cases,
                     const std::function<void(const ButtonCase&, Dialog&)>& inspect) {
    for (const ButtonCase& c : cases) {
      SCOPED_TRACE(c.serial ? c.serial : "no adapter");
      if (c.serial) {
        PlugAndWait(c.serial, c.upgrade);
        Connect();
        if (c.failedWorkModeQuery) form->workMode = 0;
      }
      seams.messages.clear();
      const ModalRun run = RunModal<Dialog>([button] { button->click(); },
                                            [&](Dialog& shown) { inspect(c, shown); });
      if (c.message) {
        EXPECT_EQ(seams.messages, QStringList{QString::fromLatin1(c.message)});
        EXPECT_FALSE(run.shown);
      } else {
        EXPECT_TRUE(seams.messages.isEmpty());
        EXPECT_TRUE(run.shown);
        EXPECT_TRUE(run.deleted);
      }
      if (c.serial) {
        form->Button41->click();
        ASSERT_TRUE(sim.Unplug(c.serial));
      }
    }
  }
};
