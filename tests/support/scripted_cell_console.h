// A CellConsole for tests, as ScriptedTerminal is a Terminal: key records released
// one chunk at each wait, a virtual clock, and what it was told to show (every write,
// the grid of cells and the cursor). The cell console's tests and the tests of the
// game's words play the game on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/keys/key_record.h"
#include "console/screen_buffer.h"
#include "console/windows/cell_console.h"
#include "support/scripted_terminal.h"

namespace testsupport {

// One WriteCells call: where and how many cells.
struct CellWrite {
  int column, row, count;
  bool operator==(const CellWrite&) const = default;
};

class ScriptedCellConsole : public console::CellConsole {
 public:
  ScriptedCellConsole() { Resize(120, 30); }

  void WriteCells(int column, int row, const console::Cell* cells, int count) override {
    writes.push_back({column, row, count});
    for (int i = 0; i < count; ++i) grid[static_cast<std::size_t>(row)][column + i] = cells[i];
    if (onShow) onShow();
  }
  void PlaceCursor(int column, int row, bool visible) override {
    cursorColumn = column;
    cursorRow = row;
    cursorVisible = visible;
    if (onShow) onShow();
  }
  bool ReadKey(console::KeyRecord& key) override {
    if (next_ == pending_.size()) return false;
    key = pending_[next_++];
    return true;
  }
  bool WaitInput(std::uint32_t ms) override {
    clock += ms;
    Release();
    return next_ < pending_.size();
  }
  bool Sleep(std::uint32_t ms) override {
    if (onSleep) onSleep(ms);
    clock += ms;
    Release();
    return true;
  }
  std::uint64_t NowMs() override { return clock; }
  console::WindowSize Size() override { return size_; }
  bool TakeRepaint() override {
    const bool repaint = repaint_;
    repaint_ = false;
    return repaint;
  }
  [[noreturn]] void Exit(int code) override { throw ProcessExited{code}; }

  // Replaces the chunks not yet released.
  void Script(std::vector<std::vector<console::KeyRecord>> chunks) {
    chunks_ = std::move(chunks);
    chunk_ = 0;
  }
  // Chunks not yet released.
  std::size_t ChunksLeft() const { return chunks_.size() - chunk_; }
  void Resize(std::uint16_t columns, std::uint16_t rows) {
    size_ = {columns, rows};
    grid.assign(rows, std::vector<console::Cell>(columns));
    repaint_ = true;
  }
  std::string Text(int column, int row, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += static_cast<char>(grid[static_cast<std::size_t>(row)][column + i].character);
    }
    return text;
  }

  std::vector<CellWrite> writes;
  std::vector<std::vector<console::Cell>> grid;
  int cursorColumn = -1, cursorRow = -1;
  bool cursorVisible = true;
  std::uint64_t clock = 0;
  // Called after every write of cells and every placing of the cursor.
  std::function<void()> onShow;
  // Called by every Sleep before it releases a chunk, with the pause's length.
  std::function<void(std::uint32_t)> onSleep;

 private:
  void Release() {
    if (chunk_ == chunks_.size()) throw ScriptExhausted{};
    pending_.insert(pending_.end(), chunks_[chunk_].begin(), chunks_[chunk_].end());
    ++chunk_;
  }

  std::vector<std::vector<console::KeyRecord>> chunks_;
  std::size_t chunk_ = 0;
  std::vector<console::KeyRecord> pending_;
  std::size_t next_ = 0;
  console::WindowSize size_{120, 30};
  bool repaint_ = false;
};

}  // namespace testsupport
