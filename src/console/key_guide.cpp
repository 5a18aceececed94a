// The key guide: which keys the screen in play takes, told to the host only when it
// changes, so that a screen's step may set it every frame and a host that shows it
// hears of each change once.
#include "console/layer.h"

namespace console {

namespace {

void ShowGuide(KeyGuide guide) {
  if (guide == layer.shownKeyGuide || layer.host == nullptr) return;
  layer.shownKeyGuide = guide;
  layer.host->ShowKeyGuide(static_cast<std::uint8_t>(guide));
}

}  // namespace

void SetKeyGuide(KeyGuide guide) {
  EnsureReady();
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
