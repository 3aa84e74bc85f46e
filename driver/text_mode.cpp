#include "driver/text_mode.h"

#include "console/pages.h"
#include "platform/runtime/console.h"
#include "query/query_dialogue.h"

namespace kalmir {

void RunTextMode(Machine& m, SessionTemplate& session, SessionClock& clock, TemplateStore& store) {
  // With the cursor in the bottom-right corner, whatever is typed on a page
  // scrolls it, and the Enter that ends it does too; the next page covers both.
  GotoXY(m, 80, 25);
  m.break_check = true;
  LocateVideoBuffer(m);  // the cells are m.text.cells whichever buffer it names

  ShowPage(m, WelcomePage);
  ReadLine(m);
  ShowPage(m, AdvicePage);
  ReadLine(m);

  QueryDialogue(m, session, store);

  EnterStageTimes(m, clock);
}

}  // namespace kalmir
