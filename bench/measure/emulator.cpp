#include "emulator.h"

#include <vterm.h>

#include <cstdint>
#include <string>

#include "fewest_bytes.h"
#include "harness/utf8.h"

namespace bench {

namespace {

int Index(const VTermColor& colour, bool foreground) {
  const bool isDefault =
      foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
  if (isDefault || !VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return colour.indexed.idx;
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

}  // namespace

Emulator::Emulator(int columns, int rows)
    : columns_(columns), rows_(rows), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks all{};
    all.settermprop = OnTermProp;
    return all;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, &cursorVisible_);
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() {
  vterm_free(vt_);
}

void Emulator::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

ShownScreen Emulator::Shown() const {
  ShownScreen shown;
  shown.cells.resize(static_cast<std::size_t>(columns_ * rows_));
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      ShownCell& out = shown.cells[static_cast<std::size_t>(row * columns_ + column)];
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        e2e::AppendUtf8(out.text, cell.chars[i]);
      }
      out.foreground = Index(cell.fg, true);
      out.background = Index(cell.bg, false);
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
  shown.cursorColumn = cursor.col;
  shown.cursorRow = cursor.row;
  shown.cursorVisible = cursorVisible_;
  return shown;
}

std::string FirstDifference(const ShownScreen& a, const ShownScreen& b, int columns, int rows) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row * columns + column);
      if (!LooksSame(a.cells[i], b.cells[i])) {
        return std::to_string(column) + "," + std::to_string(row);
      }
    }
  }
  if (a.cursorVisible != b.cursorVisible) return "cursor";
  if (a.cursorVisible && (a.cursorColumn != b.cursorColumn || a.cursorRow != b.cursorRow)) {
    return "cursor";
  }
  return "";
}

}  // namespace bench
