// The bytes a terminal sends for the keys the game reads, for scripting input to a
// ScriptedTerminal: one constant per key, as xterm sends it in normal cursor mode.
#pragma once

namespace keys {

inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kZ = "z";
inline constexpr const char* kShiftZ = "Z";
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kEscape = "\x1b";
inline constexpr const char* kSpace = " ";
// The same arrows in application cursor mode.
inline constexpr const char* kAppUp = "\x1bOA";
inline constexpr const char* kAppDown = "\x1bOB";
inline constexpr const char* kAppRight = "\x1bOC";
inline constexpr const char* kAppLeft = "\x1bOD";

}  // namespace keys
