// The key guide: which keys the screen in play takes, told to the host only when it
// changes, so that a screen's step may set it every frame and a host that shows it
// hears of each change once.
#include "console/layer.h"

namespace console {

void ShowGuide(KeyGuide guide) {
  layer.wantedKeyGuide = guide;
  // Under the small-window notice no key acts: no keys are named.
  const KeyGuide told = layer.noticeShown ? KeyGuide::kNone : guide;
  if (told == layer.shownKeyGuide || !consoleState.consoleReady) return;
  layer.shownKeyGuide = told;
  layer.host->ShowKeyGuide(static_cast<std::uint8_t>(told));
}

// Takes nothing over: a guide set before the game's first look at the console is told
// when the console is taken (ConsoleInit), so that the start-up waits for the
// terminal's answers just as long as without a guide.
void SetKeyGuide(KeyGuide guide) {
  layer.keyGuide = guide;
  ShowGuide(guide);
}

GuideDuringMessage::GuideDuringMessage() {
  ShowGuide(KeyGuide::kMessage);
}

GuideDuringMessage::~GuideDuringMessage() {
  ShowGuide(layer.keyGuide);
}

}  // namespace console
