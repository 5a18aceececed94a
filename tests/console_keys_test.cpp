// Keys: the key decoder's sequences, TranslateKey's table, and how PollKey and
// WaitKey hand key presses to the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/console_testing.h"
#include "console/keys/key_decoder.h"
#include "console/keys/key_queue.h"
#include "console/layer.h"
#include "support/game_test.h"
#include "support/keys.h"

namespace {

using console::KeyDecoder;
using console::KeyRecord;
using console::kLeftAltPressed;
using console::kLeftCtrlPressed;
using console::kShiftPressed;

constexpr std::uint32_t kCtrl = kLeftCtrlPressed;
constexpr std::uint32_t kAlt = kLeftAltPressed;
constexpr std::uint32_t kShift = kShiftPressed;

// A decoder and the queue it fills, as the layer has them.
struct Decoding {
  KeyDecoder decoder;
  console::KeyQueue keys;
};

// Feeds `bytes` at `now` and takes every key that is complete.
std::vector<KeyRecord> Decode(Decoding& decoding, const std::string& bytes, std::uint64_t now) {
  console::FeedBytes(decoding.decoder, decoding.keys,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), now);
  std::vector<KeyRecord> keys;
  KeyRecord key;
  while (console::TakeKey(decoding.keys, key)) keys.push_back(key);
  return keys;
}

// `bytes` fed in two reads, split before byte `split`, the second 10 ms later; the
// keys of both.
std::vector<KeyRecord> DecodeSplit(Decoding& decoding, const std::string& bytes,
                                   std::size_t split) {
  std::vector<KeyRecord> keys = Decode(decoding, bytes.substr(0, split), 0);
  const std::vector<KeyRecord> rest = Decode(decoding, bytes.substr(split), 10);
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

void Expire(Decoding& decoding, std::uint64_t now) {
  console::ExpireTail(decoding.decoder, decoding.keys, now);
}

struct DecoderRow {
  const char* name;
  std::string bytes;
  std::uint16_t virtualKeyCode;
  std::uint8_t scanCode;
  std::uint8_t character;
  std::uint32_t modifiers;
};

const DecoderRow kDecoderRows[] = {
    {"csi up", "\x1b[A", 0x26, 0x48, 0, 0},
    {"csi down", "\x1b[B", 0x28, 0x50, 0, 0},
    {"csi right", "\x1b[C", 0x27, 0x4D, 0, 0},
    {"csi left", "\x1b[D", 0x25, 0x4B, 0, 0},
    {"ss3 up", "\x1bOA", 0x26, 0x48, 0, 0},
    {"ss3 left", "\x1bOD", 0x25, 0x4B, 0, 0},
    {"ss3 with the modifier first", "\x1bO5A", 0x26, 0x48, 0, kCtrl},
    {"ctrl up", "\x1b[1;5A", 0x26, 0x48, 0, kCtrl},
    {"shift alt right", "\x1b[1;4C", 0x27, 0x4D, 0, kShift | kAlt},
    {"meta left", "\x1b[1;9D", 0x25, 0x4B, 0, kAlt},
    {"rxvt shift up", "\x1b[a", 0x26, 0x48, 0, kShift},
    {"rxvt ctrl down", "\x1bOb", 0x28, 0x50, 0, kCtrl},
    {"home", "\x1b[H", 0x24, 0x47, 0, 0},
    {"end ss3", "\x1bOF", 0x23, 0x4F, 0, 0},
    {"home tilde", "\x1b[1~", 0x24, 0x47, 0, 0},
    {"rxvt end", "\x1b[8~", 0x23, 0x4F, 0, 0},
    {"delete", "\x1b[3~", 0x2E, 0x53, 0, 0},
    {"ctrl page up", "\x1b[5;5~", 0x21, 0x49, 0, kCtrl},
    {"rxvt shift insert", "\x1b[2$", 0x2D, 0x52, 0, kShift},
    {"rxvt ctrl delete", "\x1b[3^", 0x2E, 0x53, 0, kCtrl},
    {"rxvt ctrl shift delete", "\x1b[3@", 0x2E, 0x53, 0, kCtrl | kShift},
    {"f1", "\x1bOP", 0x70, 0x3B, 0, 0},
    {"shift f1", "\x1b[1;2P", 0x70, 0x3B, 0, kShift},
    {"rxvt f1", "\x1b[11~", 0x70, 0x3B, 0, 0},
    {"linux f1", "\x1b[[A", 0x70, 0x3B, 0, 0},
    {"linux f5", "\x1b[[E", 0x74, 0x3F, 0, 0},
    {"linux f broken off by a sequence", "\x1b[[\x1b[A", 0x26, 0x48, 0, 0},
    {"f5", "\x1b[15~", 0x74, 0x3F, 0, 0},
    {"f10", "\x1b[21~", 0x79, 0x44, 0, 0},
    {"f12", "\x1b[24~", 0x7B, 0x58, 0, 0},
    {"shift tab", "\x1b[Z", 0x09, 0x0F, '\t', kShift},
    {"linux shift tab", "\x1b\t", 0x09, 0x0F, '\t', kShift},
    {"keypad enter", "\x1bOM", 0x0D, 0x1C, '\r', 0},
    {"keypad plus", "\x1bOk", 0x6B, 0x4E, '+', 0},
    {"z", "z", 'Z', 0x2C, 'z', 0},
    {"shift z", "Z", 'Z', 0x2C, 'Z', kShift},
    {"alt z", "\x1bz", 'Z', 0x2C, 'z', kAlt},
    {"digit", "1", '1', 0x02, '1', 0},
    {"alt digit",
     "\x1b"
     "1",
     '1', 0x02, '1', kAlt},
    {"bang", "!", '1', 0x02, '!', kShift},
    {"minus", "-", 0xBD, 0x0C, '-', 0},
    {"space", " ", 0x20, 0x39, ' ', 0},
    {"ctrl a", "\x01", 'A', 0x1E, 0x01, kCtrl},
    {"ctrl u", "\x15", 'U', 0x16, 0x15, kCtrl},
    {"ctrl space", std::string("\0", 1), 0x20, 0x39, 0, kCtrl},
    {"tab", "\t", 0x09, 0x0F, '\t', 0},
    {"cr", "\r", 0x0D, 0x1C, '\r', 0},
    {"lf", "\n", 0x0D, 0x1C, '\n', 0},
    {"del", "\x7f", 0x08, 0x0E, 0x08, 0},
    {"backspace", "\x08", 0x08, 0x0E, 0x08, 0},
    {"escape escape", "\x1b\x1b", 0x1B, 0x01, 0x1B, 0},
    // A sequence broken off: a control byte is read afresh, an ESC starts anew.
    {"cr breaking a sequence off", "\x1b[1\r", 0x0D, 0x1C, '\r', 0},
    {"a sequence broken off by another", "\x1b[1\x1b[A", 0x26, 0x48, 0, 0},
    {"e acute", "\xc3\xa9", 0, 0, 0x82, 0},
    {"box corner", "\xe2\x94\x8c", 0, 0, 0xDA, 0},
    {"no code page glyph", "\xe2\x82\xac", 0, 0, '?', 0},
    {"four-byte character", "\xf0\x9f\x98\x80", 0, 0, '?', 0},
    // Keys spelt as the terminal's answers are: F3 with a modifier is a position
    // report's shape from row 1, rxvt's '$' keys a mode report's start.
    {"shift f3", "\x1b[1;2R", 0x72, 0x3D, 0, kShift},
    {"alt f3", "\x1b[1;3R", 0x72, 0x3D, 0, kAlt},
    {"rxvt shift end", "\x1b[8$", 0x23, 0x4F, 0, kShift},
};

// The Alt keys whose ESC and character also start a terminal's string (OSC, DCS,
// SOS, APC, PM): the key once nothing follows within the escape time-out.
const DecoderRow kStringStartRows[] = {
    {"alt bracket", "\x1b]", 0xDD, 0x1B, ']', kAlt},
    {"alt shift p", "\x1bP", 'P', 0x19, 'P', kShift | kAlt},
    {"alt shift x", "\x1bX", 'X', 0x2D, 'X', kShift | kAlt},
    {"alt underscore", "\x1b_", 0xBD, 0x0C, '_', kShift | kAlt},
    {"alt caret", "\x1b^", '6', 0x07, '^', kShift | kAlt},
};

void ExpectKey(const KeyRecord& key, const DecoderRow& row) {
  EXPECT_EQ(key.virtualKeyCode, row.virtualKeyCode);
  EXPECT_EQ(key.scanCode, row.scanCode);
  EXPECT_EQ(key.character, row.character);
  EXPECT_EQ(key.modifiers, row.modifiers);
}

// An Alt key is complete at once: a key typed a moment later is a key of its own.
TEST(KeyDecoder, AKeyTypedAfterAnAltKeyIsNotSwallowed) {
  Decoding decoding;
  std::vector<KeyRecord> keys = Decode(decoding, "\x1bz", 0);
  const std::vector<KeyRecord> later = Decode(decoding, "z", 20);
  keys.insert(keys.end(), later.begin(), later.end());
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].modifiers, kAlt);
  EXPECT_EQ(keys[1].character, 'z');
  EXPECT_EQ(keys[1].modifiers, 0u);
}

// ESC ] and the like wait as a lone ESC does: alone they are the Alt key at the
// time-out; followed by a byte no terminal's string starts with (Enter, Backspace,
// an arrow) they are the Alt key and that key; followed by text, a string.
TEST(KeyDecoder, AnAltKeyThatCouldStartATerminalStringWaitsForTheTimeOut) {
  for (const DecoderRow& row : kStringStartRows) {
    SCOPED_TRACE(row.name);
    Decoding decoding;
    EXPECT_TRUE(Decode(decoding, row.bytes, 100).empty());
    Expire(decoding, 100 + console::kEscapeTimeoutMs - 1);
    EXPECT_FALSE(console::HasKey(decoding.keys));
    Expire(decoding, 100 + console::kEscapeTimeoutMs);
    std::vector<KeyRecord> keys = Decode(decoding, "z", 200);
    ASSERT_EQ(keys.size(), 2u);
    ExpectKey(keys[0], row);
    EXPECT_EQ(keys[1].character, 'z');
    EXPECT_EQ(keys[1].modifiers, 0u);

    for (const char* next : {"\r", "\x7f", "\x1b[A"}) {
      SCOPED_TRACE(::testing::PrintToString(std::string(next)));
      keys = Decode(decoding, row.bytes, 300);
      const std::vector<KeyRecord> later = Decode(decoding, next, 320);
      keys.insert(keys.end(), later.begin(), later.end());
      ASSERT_EQ(keys.size(), 2u);
      ExpectKey(keys[0], row);
      EXPECT_EQ(keys[1].modifiers, 0u);
      EXPECT_FALSE(console::HasTail(decoding.decoder));
    }
  }
}

TEST(KeyDecoder, DecodesEachSequenceWholeAndSplitAtEveryByte) {
  for (const DecoderRow& row : kDecoderRows) {
    for (std::size_t split = 0; split < row.bytes.size(); ++split) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(split));
      Decoding decoding;
      const std::vector<KeyRecord> keys = DecodeSplit(decoding, row.bytes, split);
      // ESC ESC leaves the second ESC waiting: a new start, not yet a key.
      EXPECT_EQ(console::HasTail(decoding.decoder), row.bytes == "\x1b\x1b");
      ASSERT_EQ(keys.size(), 1u);
      ExpectKey(keys[0], row);
    }
  }
}

// What a terminal sends that is no key: mouse reports, focus events, key reports in
// another protocol, and the strings it answers queries with. Each is followed by a z,
// and only the z may come out, whole or split at every byte.
const std::pair<const char*, std::string> kReports[] = {
    {"x10 mouse press", "\x1b[M !!"},
    {"x10 mouse far right", "\x1b[M#\xff\xc0"},
    {"x10 mouse with a control byte", std::string("\x1b[M \x1b\0", 6)},
    // Mode 1005: a value past 95 is a two-byte character.
    {"utf-8 mouse past column 95", "\x1b[M \xc2\x80!"},
    {"utf-8 mouse far right and down", "\x1b[M#\xc2\x98\xc2\x81"},
    {"x10 mouse at column 162, a lead byte's value", "\x1b[M \xc2!"},
    {"sgr mouse press", "\x1b[<0;12;5M"},
    {"sgr mouse release", "\x1b[<0;12;5m"},
    {"urxvt mouse", "\x1b[32;12;5M"},
    {"focus in", "\x1b[I"},
    {"focus out", "\x1b[O"},
    {"extended cursor position at row 1", "\x1b[?1;2R"},  // CSI 1;2R would be Shift+F3
    {"kitty key", "\x1b[97;5u"},
    {"osc colour, bel", "\x1b]11;rgb:0000/0000/0000\x07"},
    {"osc colour, st", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"osc title with 0x9c in a character", "\x1b]l\xc3\x9c\x1b\\"},
    {"osc clipboard", "\x1b]52;c;aGVsbG8=\x07"},
    {"dcs status string", "\x1bP1$r0m\x1b\\"},
    {"dcs capability", "\x1bP1+r636f6c6f7273=323536\x1b\\"},
    {"apc graphics", "\x1b_Gi=31;OK\x1b\\"},
    {"pm", "\x1b^privacy message\x1b\\"},
    {"sos", "\x1bXstring\x07"},
    // 8-bit controls: 0x9B is CSI, 0x9D OSC, 0x90 DCS, 0x9C ST.
    {"8-bit csi attributes", "\x9b?64;1;2c"},
    {"8-bit csi mouse", "\x9b<0;12;5M"},
    {"8-bit osc, 8-bit st",
     "\x9d"
     "11;rgb:0000/0000/0000\x9c"},
    {"8-bit osc, 7-bit st",
     "\x9d"
     "10;rgb:ffff/ffff/ffff\x1b\\"},
    {"7-bit osc, 8-bit st", "\x1b]11;rgb:0000/0000/0000\x9c"},
    {"8-bit osc title with 0x9c in a character", "\x9dl\xc3\x9c\x9c"},
    {"8-bit dcs status string",
     "\x90"
     "1$r0m\x9c"},
    {"8-bit dcs broken off by an 8-bit csi",
     "\x90"
     "1$r\x9b?6c"},
};

TEST(KeyDecoder, DropsTerminalReportsWholeAndSplitAtEveryByte) {
  for (const auto& [name, report] : kReports) {
    const std::string bytes = report + "z";
    for (std::size_t split = 0; split < bytes.size(); ++split) {
      SCOPED_TRACE(std::string(name) + " split at " + std::to_string(split));
      Decoding decoding;
      const std::vector<KeyRecord> keys = DecodeSplit(decoding, bytes, split);
      EXPECT_FALSE(console::HasTail(decoding.decoder));
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys[0].character, 'z');
      EXPECT_EQ(keys[0].modifiers, 0u);
    }
  }
}

// Typed characters whose UTF-8 bytes look like C1 controls (0x9B and 0x9C as
// continuations) stay characters, next to real 8-bit reports; whole and split at
// every byte, the typed text comes out and nothing else.
TEST(KeyDecoder, TypedCharactersStayCharactersAroundEightBitControls) {
  struct TypedRow {
    const char* name;
    std::string bytes;
    std::string typed;  // the code page bytes
  };
  const TypedRow kTyped[] = {
      {"e grave and euro around an 8-bit csi", "\xc3\xa8\x9b?6c\xe2\x82\xac", "\x8a?"},
      {"u umlaut and u circumflex (0x9c, 0x9b continuations)", "\xc3\x9c\xc3\x9bz", "\x9a?z"},
      {"e grave after an 8-bit osc",
       "\x9d"
       "0;t\xc3\x9b\x9c\xc3\xa8",
       "\x8a"},
      {"euro after an 8-bit dcs",
       "\x90"
       "1$r\x9c\xe2\x82\xacz",
       "?z"},
  };
  for (const TypedRow& row : kTyped) {
    for (std::size_t split = 0; split < row.bytes.size(); ++split) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(split));
      Decoding decoding;
      const std::vector<KeyRecord> keys = DecodeSplit(decoding, row.bytes, split);
      std::string typed;
      for (const KeyRecord& key : keys) typed += static_cast<char>(key.character);
      EXPECT_EQ(typed, row.typed);
      EXPECT_FALSE(console::HasTail(decoding.decoder));
    }
  }
}

// The terminal's answers to the questions asked at the start (escape_codes.h's
// kQuestions), as the terminals measured send them: data for the layer, never a key.
struct AnswerRow {
  const char* name;
  std::string bytes;
  console::TerminalAnswers answers;  // what the decoder finds in them
};

console::TerminalAnswers Position(int row, int column) {
  console::TerminalAnswers answers;
  answers.hasPosition = true;
  answers.positionRow = row;
  answers.positionColumn = column;
  return answers;
}

console::TerminalAnswers SyncMode(int state) {
  console::TerminalAnswers answers;
  answers.hasSyncMode = true;
  answers.syncMode = state;
  return answers;
}

console::TerminalAnswers CursorColour(const char* colour, bool bel) {
  console::TerminalAnswers answers;
  answers.hasCursorColour = true;
  std::strcpy(answers.cursorColour, colour);
  answers.cursorColourByBel = bel;
  return answers;
}

console::TerminalAnswers Attributes() {
  console::TerminalAnswers answers;
  answers.hasAttributes = true;
  return answers;
}

// All of xterm's answers, in the order asked.
console::TerminalAnswers XtermAnswers() {
  console::TerminalAnswers answers = Position(2, 3);
  answers.hasSyncMode = true;
  answers.hasCursorColour = true;
  std::strcpy(answers.cursorColour, "rgb:0000/0000/0000");
  answers.cursorColourByBel = true;
  answers.hasAttributes = true;
  return answers;
}

const AnswerRow kAnswerRows[] = {
    {"position, repeat drawn", "\x1b[2;3R", Position(2, 3)},
    {"position, repeat not drawn", "\x1b[2;2R", Position(2, 2)},
    {"position far down", "\x1b[24;118R", Position(24, 118)},
    {"xterm's attributes, longer than a key's room", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     Attributes()},
    {"alacritty's attributes", "\x1b[?6c", Attributes()},
    {"synchronized output known, reset", "\x1b[?2026;2$y", SyncMode(2)},
    {"synchronized output set", "\x1b[?2026;1$y", SyncMode(1)},
    {"synchronized output not known", "\x1b[?2026;0$y", SyncMode(0)},
    {"synchronized output never", "\x1b[?2026;4$y", SyncMode(4)},
    {"another private mode's report", "\x1b[?1049;1$y", {}},
    {"an ANSI mode's report (not rxvt's Shift+End)", "\x1b[4;1$y", {}},
    {"cursor colour, BEL", "\x1b]12;rgb:0000/0000/0000\a",
     CursorColour("rgb:0000/0000/0000", true)},
    {"cursor colour, ST", "\x1b]12;rgb:cccc/cccc/cccc\x1b\\",
     CursorColour("rgb:cccc/cccc/cccc", false)},
    {"cursor colour, 8-bit",
     "\x9d"
     "12;rgb:cccc/cccc/cccc\x9c",
     CursorColour("rgb:cccc/cccc/cccc", false)},
    {"cursor colour in another form", "\x1b]12;#ff00ff\a", {}},
    {"cursor colour longer than its room", "\x1b]12;rgb:ffffffff/ffffffff/ffffffff\a", {}},
    {"another colour's answer", "\x1b]11;rgb:0000/0000/0000\a", {}},
    {"xterm's answers together",
     "\x1b[2;3R\x1b]12;rgb:0000/0000/0000\a\x1b[?2026;0$y\x1b[?64;1;2;6;9;15;16;17;18;21;22c",
     XtermAnswers()},
};

void ExpectAnswers(const console::TerminalAnswers& got, const console::TerminalAnswers& want) {
  EXPECT_EQ(got.hasPosition, want.hasPosition);
  EXPECT_EQ(got.positionRow, want.positionRow);
  EXPECT_EQ(got.positionColumn, want.positionColumn);
  EXPECT_EQ(got.hasSyncMode, want.hasSyncMode);
  EXPECT_EQ(got.syncMode, want.syncMode);
  EXPECT_EQ(got.hasCursorColour, want.hasCursorColour);
  EXPECT_STREQ(got.cursorColour, want.cursorColour);
  EXPECT_EQ(got.cursorColourByBel, want.cursorColourByBel);
  EXPECT_EQ(got.hasAttributes, want.hasAttributes);
}

// Each answer between two typed keys, whole, split in two at every byte and fed a
// byte at a time, the clock moving between the pieces as long as the escape time-out
// allows and the tail looked at after each as the layer does: the keys come out in
// order, nothing else, and the answer as data.
TEST(KeyDecoder, TakesEachAnswerAsDataBetweenKeysWholeOrInPieces) {
  constexpr std::uint64_t kGap = console::kEscapeTimeoutMs - 1;
  for (const AnswerRow& row : kAnswerRows) {
    const std::string bytes = "a" + row.bytes + "z";
    // Each way of cutting the bytes into pieces: whole, in two, a byte at a time.
    std::vector<std::vector<std::string>> cuts = {{bytes}};
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      cuts.push_back({bytes.substr(0, split), bytes.substr(split)});
    }
    cuts.emplace_back();
    for (const char byte : bytes) cuts.back().emplace_back(1, byte);
    for (const std::vector<std::string>& pieces : cuts) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(pieces.size()) +
                   " pieces, the first " + std::to_string(pieces[0].size()) + " bytes");
      Decoding decoding;
      std::string typed;
      std::uint64_t now = 1000;
      for (const std::string& piece : pieces) {
        for (const KeyRecord& key : Decode(decoding, piece, now)) {
          typed += static_cast<char>(key.character);
        }
        Expire(decoding, now);
        now += kGap;
      }
      EXPECT_EQ(typed, "az");
      EXPECT_FALSE(console::HasTail(decoding.decoder));
      ExpectAnswers(decoding.decoder.answers, row.answers);
    }
  }
}

// A string whose end mark was lost holds the keys for half a second of silence at
// most; an ESC sequence breaks it off at once. A mouse report cut short is dropped
// at the escape time-out, as any other broken sequence.
TEST(KeyDecoder, AnUnendedReportIsDroppedAtItsTimeOut) {
  Decoding decoding;
  EXPECT_TRUE(Decode(decoding, "\x1b]11;rgb:00", 100).empty());
  Expire(decoding, 100 + console::kStringTimeoutMs - 1);
  EXPECT_TRUE(console::HasTail(decoding.decoder));
  EXPECT_TRUE(Decode(decoding, "z", 100 + console::kStringTimeoutMs - 1).empty());
  Expire(decoding, 99 + 2 * console::kStringTimeoutMs);
  EXPECT_FALSE(console::HasTail(decoding.decoder));
  EXPECT_EQ(Decode(decoding, "z", 1200).size(), 1u);

  // Typed after the silence, without a time-out seen in between: a key.
  EXPECT_TRUE(Decode(decoding, "\x1bP1$r", 2000).empty());
  std::vector<KeyRecord> keys = Decode(decoding, "z", 2000 + console::kStringTimeoutMs);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, 'z');

  keys = Decode(decoding, "\x1b]0;lost\x1b[A", 3000);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].scanCode, console::kScanUp);
  EXPECT_FALSE(console::HasTail(decoding.decoder));

  EXPECT_TRUE(Decode(decoding, "\x1b[M !", 4000).empty());
  Expire(decoding, 4000 + console::kEscapeTimeoutMs);
  EXPECT_FALSE(console::HasTail(decoding.decoder));
  keys = Decode(decoding, "z", 4100);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, 'z');
}

TEST(KeyDecoder, LoneEscapeIsReportedOnlyAtTheTimeOut) {
  Decoding decoding;
  EXPECT_TRUE(Decode(decoding, "\x1b", 100).empty());
  Expire(decoding, 100 + console::kEscapeTimeoutMs - 1);
  EXPECT_FALSE(console::HasKey(decoding.keys));
  Expire(decoding, 100 + console::kEscapeTimeoutMs);
  const std::vector<KeyRecord> keys = Decode(decoding, "", 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].virtualKeyCode, console::kVkEscape);
  EXPECT_EQ(keys[0].modifiers, 0u);
  EXPECT_FALSE(console::HasTail(decoding.decoder));

  // A sequence still incomplete at the time-out is dropped, not read as letters.
  EXPECT_TRUE(Decode(decoding, "\x1b[1;5", 200).empty());
  Expire(decoding, 300);
  EXPECT_TRUE(Decode(decoding, "", 300).empty());
  EXPECT_EQ(Decode(decoding, "a", 300).size(), 1u);
}

// A paste whose closing mark was lost ends after half a second of silence: bytes that
// come then are typed, and so is the Escape key a tail left then becomes.
TEST(KeyDecoder, AnUnclosedPasteEndsAfterItsSilence) {
  Decoding decoding;
  EXPECT_TRUE(Decode(decoding, "\x1b[200~", 100).empty());
  std::vector<KeyRecord> keys = Decode(decoding, "z", 99 + console::kPasteTimeoutMs);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].pasted);
  // Silent for the time-out since that z.
  keys = Decode(decoding, "z", 99 + 2 * console::kPasteTimeoutMs);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_FALSE(keys[0].pasted);

  Decoding tail;
  EXPECT_TRUE(Decode(tail, "\x1b[200~\x1b", 100).empty());
  Expire(tail, 100 + console::kPasteTimeoutMs);
  keys = Decode(tail, "", 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].virtualKeyCode, console::kVkEscape);
  EXPECT_FALSE(keys[0].pasted);
}

TEST(KeyDecoder, DropsUnknownAndMalformedInputWhole) {
  // Each input is junk followed by "z": only the z may come out, behind the keys of
  // the bytes that the junk's end leaves to be read afresh.
  struct Junk {
    const char* bytes;
    const char* afresh = "";
  };
  const Junk kJunk[] = {
      {"\x1b[200~"},  // bracketed paste marks
      {"\x1b[201~"},
      {"\x1b[99~"},                    // unknown ~ key
      {"\x1b[<0;12;5M"},               // mouse report
      {"\x1b[?1;2c"},                  // device attributes reply
      {"\x1b[12;40R"},                 // cursor position report
      {"\x1b[1;2;3;4;5;6A"},           // too many parameters
      {"\x1b[11111111111111111111A"},  // longer than any key
      {"\x1b[3;0000000000000001~"},    // longer than a key's room, though it starts as one
      {"\x1b[4294967298~"},            // a number past any key's (and past an int)
      {"\x1b[1P"},                     // F1 comes as CSI only when modified
      {"\x1b[ q"},                     // with an intermediate byte
      {"\x1b[2 ~"},                    // an intermediate byte before a key's final
      {"\x1bO A"},                     // the same after SS3
      {"\x80\x85\x9c"},                // C1 bytes that start nothing
      {"\xc3"},                        // UTF-8 lead broken off
      {"\xe2\x28", "("},               // bad continuation: the 0x28 '(' is read afresh
      {"\xc0\xaf"},                    // overlong forms
      {"\xe0\x80\xaf"},
      {"\xf0\x80\x80\xaf"},
      {"\xed\xa0\x80"},      // surrogate
      {"\xf4\x90\x80\x80"},  // past U+10FFFF
      {"\xf5\x80\x80\x80"},  // a lead byte UTF-8 never uses
      {"\xff"},
      {"\x1b\xc3\xa9", "\x1b\x82"},  // not Alt: the Escape key, then the character
  };
  for (const Junk& junk : kJunk) {
    SCOPED_TRACE(::testing::PrintToString(std::string(junk.bytes)));
    Decoding decoding;
    const std::string input = std::string(junk.bytes) + "z";
    std::vector<KeyRecord> keys = Decode(decoding, input, 0);
    Expire(decoding, 1000);
    const std::vector<KeyRecord> late = Decode(decoding, "", 1000);
    keys.insert(keys.end(), late.begin(), late.end());
    std::string characters;
    for (const KeyRecord& key : keys) characters += static_cast<char>(key.character);
    EXPECT_EQ(characters, std::string(junk.afresh) + "z");
  }
}

struct TranslateRow {
  const char* name;
  std::uint8_t character, scanCode;
  std::uint16_t virtualKeyCode;
  std::uint32_t modifiers;
  std::uint8_t wantScan, wantCharacter;
};

const TranslateRow kTranslateRows[] = {
    {"up", 0, 0x48, 0x26, 0, 0x48, 0},
    {"ctrl up", 0, 0x48, 0x26, kCtrl, 0x8D, 0},
    {"right ctrl up", 0, 0x48, 0x26, console::kRightCtrlPressed, 0x8D, 0},
    {"alt up", 0, 0x48, 0x26, kAlt, 0x48, 0},
    {"ctrl alt left: ctrl first", 0, 0x4B, 0x25, kCtrl | kAlt, 0x73, 0},
    {"ctrl down", 0, 0x50, 0x28, kCtrl, 0x91, 0},
    {"ctrl right", 0, 0x4D, 0x27, kCtrl, 0x74, 0},
    {"ctrl page down", 0, 0x51, 0x22, kCtrl, 0x76, 0},
    {"ctrl delete", 0, 0x53, 0x2E, kCtrl, 0x93, 0},
    {"shift home keeps the character", 'x', 0x47, 0x24, kShift, 0x47, 'x'},
    {"keypad minus ctrl", 0, 0x4A, 0x6D, kCtrl, 0x8E, 0},
    {"f11", 0, 0x57, 0x7A, 0, 0x85, 0},
    {"f12 alt", 0, 0x58, 0x7B, kAlt, 0x86, 0},
    {"alt minus", '-', 0x0C, 0xBD, kAlt, 0x82, 0},
    {"alt equals", '=', 0x0D, 0xBB, kAlt, 0x83, 0},
    {"plain minus", '-', 0x0C, 0xBD, 0, 0x0C, '-'},
    {"shift f1", 0, 0x3B, 0x70, kShift, 0x54, 0},
    {"ctrl f1", 0, 0x3B, 0x70, kCtrl, 0x5E, 0},
    {"alt f10", 0, 0x44, 0x79, kAlt, 0x71, 0},
    {"f1 alone", 0, 0x3B, 0x70, 0, 0x3B, 0},
    {"alt 1", '1', 0x02, '1', kAlt, 0x78, 0},
    {"alt 0", '0', 0x0B, '0', kAlt, 0x81, 0},
    {"ctrl 1", '1', 0x02, '1', kCtrl, 0x02, '1'},
    {"shift tab", '\t', 0x0F, 0x09, kShift, 0x0F, 0},
    {"ctrl tab", '\t', 0x0F, 0x09, kCtrl, 0x0F, '\t'},
    {"z", 'z', 0x2C, 'Z', 0, 0x2C, 'z'},
    {"shift z", 'Z', 0x2C, 'Z', kShift, 0x2C, 'Z'},
    {"ctrl z", 0x1A, 0x2C, 'Z', kCtrl, 0x2C, 0x1A},
    {"alt z", 'z', 0x2C, 'Z', kAlt, 0x2C, 'z'},
    {"ctrl alt shift z", 'z', 0x2C, 'Z', kCtrl | kAlt | kShift, 0x2C, 'z'},
};

TEST(TranslateKey, FollowsTheKeyTableAndModifierRules) {
  for (const TranslateRow& row : kTranslateRows) {
    SCOPED_TRACE(row.name);
    const console::TranslatedKey key =
        console::TranslateKey(row.character, row.scanCode, row.virtualKeyCode, row.modifiers);
    EXPECT_EQ(key.scanCode, row.wantScan);
    EXPECT_EQ(key.character, row.wantCharacter);
  }
}

class ConsoleKeysTest : public testsupport::GameTest {};

TEST_F(ConsoleKeysTest, PollKeyReportsTheFirstKeyAndDropsTheRest) {
  Script({std::string(keys::kUp) + keys::kDown + keys::kRight, ""});
  console::Pause(30);
  const console::KeyEvent first = console::PollKey();
  EXPECT_TRUE(first.hasKey);
  EXPECT_EQ(first.scanCode, console::kScanUp);
  console::Pause(30);
  const console::KeyEvent next = console::PollKey();
  EXPECT_FALSE(next.hasKey);
  EXPECT_EQ(next.scanCode, 0);
  EXPECT_EQ(next.character, 0);
}

// Keys pasted between the paste marks are no presses: a pasted "z" in a battle must
// not act. A paste whose closing mark is lost ends after half a second of silence.
TEST_F(ConsoleKeysTest, PastedTextIsNoKeyPress) {
  std::vector<std::string> chunks = {"\x1b[200~z\x1b[A", "\x1b[201~", "z", "\x1b[200~zz"};
  chunks.resize(21);  // 17 quiet frames: 510 ms
  chunks.push_back("z");
  Script(chunks);
  std::vector<console::ScanCode> seen;
  for (std::size_t poll = 0; poll < chunks.size(); ++poll) {
    console::Pause(30);
    seen.push_back(console::PollKey().scanCode);
  }
  std::vector<console::ScanCode> expected(chunks.size(), 0);
  expected[2] = console::kScanZ;      // typed after the paste closed
  expected.back() = console::kScanZ;  // typed after the unclosed paste timed out
  EXPECT_EQ(seen, expected);
}

// FlushKeys drops every key typed so far, read or not; a sequence cut off by the
// read stays and is finished by what comes after.
TEST_F(ConsoleKeysTest, FlushKeysDropsWhatWasTypedAndKeepsAnUnfinishedSequence) {
  Script({std::string("z") + keys::kUp + "\x1b[", "A"});
  console::Pause(30);
  console::FlushKeys();
  EXPECT_FALSE(console::PollKey().hasKey);
  console::Pause(30);
  EXPECT_EQ(console::PollKey().scanCode, console::kScanUp);
}

TEST_F(ConsoleKeysTest, ASequenceSplitAcrossPollsCountsOnceComplete) {
  Script({std::string("z") + "\x1b[", "A"});
  console::Pause(30);
  EXPECT_EQ(console::PollKey().scanCode, console::kScanZ);
  console::Pause(30);
  EXPECT_EQ(console::PollKey().scanCode, console::kScanUp);
}

TEST_F(ConsoleKeysTest, LoneEscapeArrivesOnceNothingFollows) {
  Script({keys::kEscape, "", "", ""});
  int polls = 0;
  console::KeyEvent key;
  while (!key.hasKey && polls < 4) {
    console::Pause(30);
    key = console::PollKey();
    ++polls;
  }
  EXPECT_EQ(key.scanCode, 0x01);
  EXPECT_EQ(key.character, 0x1B);
  EXPECT_EQ(polls, 3);  // read at 30 ms; not yet at 60, reported at 90
}

// A poll drops what it read itself, not a key that arrives just after its read.
TEST_F(ConsoleKeysTest, AKeyArrivingAfterThePollReadWaitsForTheNextPoll) {
  Script({std::string(keys::kUp), ""});
  bool arrived = false;
  terminal().onRead = [&] {
    if (!arrived) terminal().pending += "z";
    arrived = true;
  };
  console::Pause(30);
  EXPECT_EQ(console::PollKey().scanCode, console::kScanUp);
  console::Pause(30);
  EXPECT_EQ(console::PollKey().scanCode, console::kScanZ);
}

// A flood of input is read so much a poll at most, so that it cannot hold up a frame;
// the rest waits for the polls after it.
TEST_F(ConsoleKeysTest, APollReadsAFloodOnlyInPart) {
  terminal().pending = std::string(2 * console::kReadLimit, 'z');
  EXPECT_EQ(console::PollKey().scanCode, console::kScanZ);
  EXPECT_EQ(terminal().pending.size(), console::kReadLimit);
}

// Pasted text is read and dropped at once, so a key typed behind a long paste acts at
// the next poll, not thousands of polls later; a paste that never ends still leaves
// each poll with at most kPasteReadLimit read.
TEST_F(ConsoleKeysTest, APollDrainsAPasteAndLetsTheKeyBehindItThrough) {
  terminal().pending =
      "\x1b[200~" + std::string(64 * console::kReadLimit, 'z') + "\x1b[201~" + keys::kUp;
  int polls = 0;
  console::KeyEvent key;
  while (!key.hasKey && polls < 100) {
    key = console::PollKey();
    ++polls;
  }
  EXPECT_EQ(key.scanCode, console::kScanUp);
  EXPECT_LE(polls, 2);

  terminal().pending = "\x1b[200~" + std::string(2 * console::kPasteReadLimit, 'z');
  EXPECT_FALSE(console::PollKey().hasKey);
  EXPECT_GE(terminal().pending.size(), console::kPasteReadLimit - console::kReadChunk);
  EXPECT_LT(terminal().pending.size(), 2 * console::kPasteReadLimit - console::kReadLimit);
}

// A message waiting for its key: a resize shows the notice at once, not at the key
// (which, under the notice, could not act: it comes once the window has grown).
TEST_F(ConsoleKeysTest, AResizeWhileWaitingForAKeyShowsWithoutAKey) {
  console::WriteText("You cause 5 damage to the enemy.  > z <");
  Script({"", "", "", "q"});
  int waits = 0;
  bool noticeBeforeTheKey = false;
  terminal().onWait = [&](std::uint32_t) {
    if (++waits == 1) terminal().Resize(60, 15);
    if (waits == 3) {
      noticeBeforeTheKey = terminal().output.find("morvel needs a ") != std::string::npos;
      terminal().Resize(120, 30);
    }
  };
  EXPECT_EQ(console::WaitKey().character, 'q');
  EXPECT_TRUE(noticeBeforeTheKey);
}

// A key typed before the wait answers it at once (the wait's first poll takes Up and
// drops Down); otherwise the wait sleeps, with no time limit, until any key comes.
TEST_F(ConsoleKeysTest, WaitKeyTakesAKeyTypedBeforeItOrWaitsForAnyKey) {
  terminal().pending = std::string(keys::kUp) + keys::kDown;
  Script({""});
  EXPECT_EQ(console::WaitKey().scanCode, console::kScanUp);
  Script({"", "", "q"});
  const console::KeyEvent key = console::WaitKey();
  EXPECT_TRUE(key.hasKey);
  EXPECT_EQ(key.scanCode, 0x10);
  EXPECT_EQ(key.character, 'q');
  EXPECT_TRUE(terminal().sleeps.empty());
  EXPECT_EQ(terminal().waits, std::vector<std::uint32_t>(4, console::kNoDeadline));
}

}  // namespace

// The key guide takes nothing over: set before the game's first look at the console,
// it is told when the console is taken, so the start-up waits for the terminal's
// answers as long as a game without the guide does.
TEST_F(ConsoleKeysTest, AKeyGuideSetBeforeTheConsoleIsTakenIsToldWhenItIs) {
  ASSERT_FALSE(console::consoleState.consoleReady);
  console::SetKeyGuide(console::KeyGuide::kTitle);
  EXPECT_FALSE(console::consoleState.consoleReady);
  EXPECT_TRUE(terminal().keyGuides.empty());
  console::PollKey();
  const auto title = static_cast<std::uint8_t>(console::KeyGuide::kTitle);
  EXPECT_EQ(terminal().keyGuides, std::vector<std::uint8_t>{title});
}

// Under the small-window notice no key acts, and the guide names none; the screen's
// guide comes back with the picture.
TEST_F(ConsoleKeysTest, TheSmallWindowNoticeNamesNoKeys) {
  console::SetKeyGuide(console::KeyGuide::kMap);
  console::PollKey();
  console::testing::FlushNow();
  terminal().Resize(60, 15);
  console::testing::FlushNow();
  terminal().Resize(120, 30);
  console::testing::FlushNow();
  const auto map = static_cast<std::uint8_t>(console::KeyGuide::kMap);
  const auto none = static_cast<std::uint8_t>(console::KeyGuide::kNone);
  EXPECT_EQ(terminal().keyGuides, (std::vector<std::uint8_t>{map, none, map}));
}
