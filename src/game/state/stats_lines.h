// The hero's two statistics lines on screen rows 12 and 13: every map screen draws
// them on each frame, and the level-up writes them under its message line.
#pragma once

namespace state {

// The two statistics lines from (0, 12), level, attack and defense on the first; the
// cursor stays behind the last value. DrawStats is this and the cursor sent home.
void WriteStatsLines();
void DrawStats();

}  // namespace state
