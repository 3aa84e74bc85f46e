#include "query/query_dialogue.h"

#include <string>
#include <string_view>

#include "console/form_fields.h"
#include "console/pages.h"
#include "console/phrase_editor.h"
#include "console/prompt_key.h"
#include "platform/runtime/console.h"

namespace kalmir {
namespace {

bool IsYes(uint8_t key) {
  return key == 'Y' || key == 'y';
}

// The spans that are bright while phrases are typed or shown: the label
// "Session Template Input" and the column ruler.
void HighlightInputSpans(Machine& m, bool on) {
  HighlightSpan(m, 4, 11, 25, on);
  HighlightSpan(m, 4, 12, 47, on);
}

// A yes/no question on the MessageLine: its tone sounds before its text, and
// the answer is read at `key_column` of row 9. The line is cleared after it.
bool AskYesNo(Machine& m, int16_t hz, std::string_view text, int16_t last, int key_column) {
  ClearMessageLine(m);
  GotoXY(m, 3, 9);
  Beep(m, hz);
  Write(m, text);
  HighlightSpan(m, 3, 9, last, true);
  const bool yes = IsYes(ReadPromptKey(m, key_column, 9, "NYny"));
  ClearMessageLine(m);
  return yes;
}

// Types a series of phrases until one of 1 to 10 is accepted.
void EnterPhrases(Machine& m, SessionTemplate& session) {
  for (;;) {
    Beep(m, 1300);
    session.PhraseCount = 0;
    HighlightInputSpans(m, true);
    bool empty = false;
    do {
      ++session.PhraseCount;
      PhraseSlot& slot = session.Phrases[session.PhraseCount - 1];
      PhraseEditor(m, slot, session.PhraseCount);
      empty = slot.length == 0;
    } while (session.PhraseCount < kPhraseSlots && !empty);
    // The empty line ends the series and is never part of it.
    if (empty) --session.PhraseCount;
    if (session.PhraseCount > 0) return;

    // The message stays while the lines are typed again.
    ShowMessage(m, "Can't accept a Zero-Phrase Series", 42);
    Beep(m, 5000);
  }
}

// Stores the typed template under a record name in a file of the user's
// choosing. `file_opened` is set once a file may be open.
void StoreTemplate(Machine& m, const SessionTemplate& session, TemplateStore& store,
                   bool& file_opened) {
  file_opened = true;
  std::string file_name;
  for (;;) {
    FileNameField(m, file_name);
    if (OpenTemplateFile(m, store, file_name, OpenFor::kStoring) == Outcome::kDone) break;
    if (CreateTemplateFile(m, store, file_name) == Outcome::kDone) break;
  }

  std::string record_name;
  RecordNameField(m, record_name);
  ReplaceCheck(m, store, record_name);

  // What the last record read left in the buffer's spare bytes is not
  // written: the write puts zeros and spaces there.
  store.buffer.Name.Assign(record_name);
  store.buffer.Phrases = session.Phrases;
  store.buffer.PhraseCount = session.PhraseCount;
  // A failed write is told to the user by the write itself; the session goes
  // on with the typed template either way.
  static_cast<void>(WriteTemplateRecord(m, store));
}

// The Input path: always ends the dialogue.
void InputPath(Machine& m, SessionTemplate& session, TemplateStore& store, bool& file_opened) {
  EnterPhrases(m, session);
  HighlightInputSpans(m, false);
  if (AskYesNo(m, 1900, "Do you wish to store this Template?   ", 44, 39)) {
    StoreTemplate(m, session, store, file_opened);
  }
}

// The Select path. Returns true when a template was loaded, false when the
// user gave up on a file or a record and a new pass must start.
bool SelectPath(Machine& m, SessionTemplate& session, TemplateStore& store, bool& file_opened) {
  std::string file_name;
  for (;;) {
    FileNameField(m, file_name);
    if (OpenTemplateFile(m, store, file_name) == Outcome::kDone) break;
    if (!AskYesNo(m, 3100, "Want to try another File?      ", 32, 30)) return false;
  }
  file_opened = true;

  std::string record_name;
  for (;;) {
    RecordNameField(m, record_name);
    Beep(m, 2857);
    if (LoadTemplateRecord(m, store, session, record_name) == Outcome::kDone) return true;
    if (!AskYesNo(m, 400, "Want to try another Record?      ", 36, 31)) {
      CloseTemplateFile(store);
      file_opened = false;
      return false;
    }
  }
}

}  // namespace

void QueryDialogue(Machine& m, SessionTemplate& session, TemplateStore& store) {
  for (;;) {
    bool file_opened = false;
    ShowPage(m, QueryForm);

    HighlightSpan(m, 35, 3, 41, true);
    Beep(m, 600);
    const uint8_t option = ReadPromptKey(m, 43, 3, "ISis");
    HighlightSpan(m, 35, 3, 41, false);

    bool done = true;
    if (option == 'I' || option == 'i') {
      InputPath(m, session, store, file_opened);
    } else {
      done = SelectPath(m, session, store, file_opened);
    }
    if (file_opened) CloseTemplateFile(store);
    if (done) return;
  }
}

}  // namespace kalmir
