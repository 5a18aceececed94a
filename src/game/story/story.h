// The intro and ending stories: plain text screens that print their lines with
// pauses between them, wait for Enter and clear the console again. The naming
// shows the intro once; the level-up shows the ending once, after the boss's fall.
#pragma once

namespace story {

void ShowIntroStory(const char* name);
void ShowEndingStory();

}  // namespace story
