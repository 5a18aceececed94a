// A new game in this process: every group of game variables back to its values at
// start, and the console layer fresh on the given terminal. The test fixture and the
// benchmarks start from here; it has no test-framework dependency of its own.
#pragma once

namespace console {
class Terminal;
}

namespace testsupport {

void StartFreshGame(console::Terminal* terminal);

}  // namespace testsupport
