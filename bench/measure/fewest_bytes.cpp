// The search, row by row from the top. Within a row it is a shortest path over
// (column, colours set, what an erase to the end of the row left): every cell left of
// the column shows what it should, the cursor is on the column. From a state the
// stream may write the cell's glyph (also over a cell that already shows it, which is
// how a short gap is crossed), set other colours, repeat the glyph over a run, erase a
// run of blanks (ECH, then a move past them), erase to the end of the row (EL, after
// which the rest of the row only needs its glyphs), or move to the next cell that is
// wrong. Between rows it keeps, for every place the cursor may end a row and every
// colour set, the cheapest way there, and enters the next changed row with the
// cheapest motion from each. An erase to the end of the screen (ED from the start of
// a row, or the whole screen) is tried for the backgrounds most of the changed blanks
// have.
//
// What it does not try, so that its figure is a little above the true minimum: moving
// left inside a row (to come back to cells after an erase), an erase in the middle of
// a row that later text overwrites (only an erase to the end of the row is
// overwritten), a second erase to the end of the same row, a repeat of a glyph written
// earlier than the cell before, and rows in another order than top to bottom. It also
// leaves out the screen erase for a background fewer than 16 changed cells need.
#include "fewest_bytes.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace bench {

namespace {

constexpr int kInfinite = 1 << 29;
// The screen erase is only worth trying for this many blanks that change.
constexpr int kEraseScreenCells = 16;

struct Pen {
  int fg = -1;
  int bg = -1;
  bool operator==(const Pen&) const = default;
};

bool Blank(const ShownCell& cell) {
  return cell.text.empty() || cell.text == " ";
}

// The bytes of a cell's glyph (a blank is sent as a space).
std::string Glyph(const ShownCell& cell) {
  return Blank(cell) ? std::string(" ") : cell.text;
}

std::string Number(int n) {
  return std::to_string(n);
}

// "ESC [ n X", n left out when it is 1.
std::string Sequence(int n, char final) {
  std::string out = "\x1b[";
  if (n != 1) out += Number(n);
  out += final;
  return out;
}

// Column- or row-absolute, "ESC [ n G" / "ESC [ n d", n left out for the first.
std::string Absolute(int index, char final) {
  std::string out = "\x1b[";
  if (index != 0) out += Number(index + 1);
  out += final;
  return out;
}

std::string Cup(int column, int row) {
  std::string out = "\x1b[";
  if (row != 0) out += Number(row + 1);
  if (column != 0) {
    out += ';';
    out += Number(column + 1);
  }
  out += 'H';
  return out;
}

// The shortest motion from (fromColumn, fromRow) to (column, row); a negative
// fromColumn is an unknown column (a wrap pending), a negative fromRow an unknown
// place.
std::string Move(int fromColumn, int fromRow, int column, int row) {
  std::string best = Cup(column, row);
  if (fromRow < 0) return best;
  if (fromColumn == column && fromRow == row) return "";
  std::vector<std::string> vertical;
  const int down = row - fromRow;
  if (down == 0) {
    vertical.push_back("");
  } else {
    // Raw mode: a line feed only moves down.
    if (down > 0 && down <= 4)
      vertical.push_back(std::string(static_cast<std::size_t>(down), '\n'));
    vertical.push_back(down > 0 ? Sequence(down, 'B') : Sequence(-down, 'A'));
    vertical.push_back(Absolute(row, 'd'));
  }
  std::vector<std::string> horizontal;
  if (fromColumn == column) {
    horizontal.push_back("");
  } else {
    if (column == 0) horizontal.push_back("\r");
    horizontal.push_back(Absolute(column, 'G'));
    if (column > 0) horizontal.push_back(std::string("\r").append(Sequence(column, 'C')));
    if (fromColumn >= 0 && column > fromColumn) {
      horizontal.push_back(Sequence(column - fromColumn, 'C'));
    }
    if (fromColumn >= 0 && column < fromColumn) {
      if (fromColumn - column <= 4) {
        horizontal.push_back(std::string(static_cast<std::size_t>(fromColumn - column), '\b'));
      }
      horizontal.push_back(Sequence(fromColumn - column, 'D'));
    }
  }
  for (const std::string& v : vertical) {
    for (const std::string& h : horizontal) {
      if (v.size() + h.size() < best.size()) best = v + h;
    }
  }
  return best;
}

bool Bright(int colour) {
  return colour >= 8 && colour < 16;
}

std::string ColourCode(int colour, bool background) {
  if (colour >= 16) return std::string(background ? "48;5;" : "38;5;").append(Number(colour));
  const int base = (colour >= 8 ? 90 : 30) + (background ? 10 : 0);
  return Number(base + (colour & 7));
}

// The shortest SGR from `from` to `to` in the renderer's family: the colours that
// change, or a reset (its 0 left out, as ECMA-48 allows) and the colours that are not
// the terminal's own. As in the renderer, dropping from a bright colour to a normal one
// starts from a reset (the Linux console shows bright as bold and blink, which 30-37
// and 40-47 do not clear), and the terminal's own colours come back only by a reset.
std::string Sgr(Pen from, Pen to) {
  if (from == to) return "";
  std::string reset = "\x1b[";
  if (to.fg >= 0) reset.append(";").append(ColourCode(to.fg, false));
  if (to.bg >= 0) reset.append(";").append(ColourCode(to.bg, true));
  reset += 'm';
  const bool needsReset = (to.fg < 0 && from.fg >= 0) || (to.bg < 0 && from.bg >= 0) ||
                          (Bright(from.fg) && !Bright(to.fg)) ||
                          (Bright(from.bg) && !Bright(to.bg));
  if (needsReset) return reset;
  std::string plain = "\x1b[";
  if (to.fg != from.fg) plain += ColourCode(to.fg, false);
  if (to.fg != from.fg && to.bg != from.bg) plain += ';';
  if (to.bg != from.bg) plain += ColourCode(to.bg, true);
  plain += 'm';
  return plain.size() <= reset.size() ? plain : reset;
}

enum class Op : std::uint8_t {
  kStart,
  kSgr,        // a, b: pens
  kWrite,      // a: row, b: column
  kRepeat,     // a: row, b: column, c: repeats
  kErase,      // a: cells (ECH to the row's end, the cursor stays)
  kEraseMove,  // a: cells, b: from column, c: to column, d: row
  kEraseLine,  // EL
  kMove,       // a, b: from column and row; c, d: to
  kEraseDown,  // ED from the cursor
  kEraseAll,   // ED 2
};

struct Step {
  int cost = kInfinite;
  int pred = -1;
  Op op = Op::kStart;
  std::int16_t a = 0, b = 0, c = 0, d = 0;
};

class Search {
 public:
  Search(const ShownScreen& before, const ShownScreen& after, int columns, int rows,
         TerminalClass terminal, const StreamState& start, const SearchOptions& options)
      : before_(before),
        after_(after),
        w_(columns),
        h_(rows),
        terminal_(terminal),
        start_(start),
        options_(options) {}

  FewestStream Run();

 private:
  const ShownCell& Target(int row, int column) const {
    return after_.cells[static_cast<std::size_t>(row * w_ + column)];
  }
  const ShownCell& Before(int row, int column) const {
    return before_.cells[static_cast<std::size_t>(row * w_ + column)];
  }
  bool Compatible(int pen, const ShownCell& cell) const {
    const Pen& p = pens_[static_cast<std::size_t>(pen)];
    if (Blank(cell)) return p.bg == cell.background;
    return p.fg == cell.foreground && p.bg == cell.background;
  }
  // The background an erase fills with in colours `pen`; -2 when it may not be used.
  int EraseBackground(int pen) const {
    const Pen& p = pens_[static_cast<std::size_t>(pen)];
    if (terminal_ == TerminalClass::kSafe) return p == Pen{} ? -1 : -2;
    return p.bg;
  }
  int Add(const Step& step) {
    steps_.push_back(step);
    return static_cast<int>(steps_.size()) - 1;
  }
  // Keeps the cheaper of the step in `slot` (a state of a row, which the search only
  // reads once it is final) and a new one.
  void Relax(int& slot, int cost, int pred, Op op, int a = 0, int b = 0, int c = 0, int d = 0) {
    if (slot >= 0 && steps_[static_cast<std::size_t>(slot)].cost <= cost) return;
    const Step step{cost,
                    pred,
                    op,
                    static_cast<std::int16_t>(a),
                    static_cast<std::int16_t>(b),
                    static_cast<std::int16_t>(c),
                    static_cast<std::int16_t>(d)};
    if (slot >= 0) {
      steps_[static_cast<std::size_t>(slot)] = step;
    } else {
      slot = Add(step);
    }
  }
  int Cost(int step) const {
    return step < 0 ? kInfinite : steps_[static_cast<std::size_t>(step)].cost;
  }

  void CollectPens(bool wholeScreen);
  // Where every row may end: a step per (column or w_ for unknown, pen), and its row.
  struct Table {
    std::vector<int> step;
    std::vector<int> row;
  };
  Table EmptyTable() const {
    return Table{std::vector<int>(static_cast<std::size_t>((w_ + 1) * pens()), -1),
                 std::vector<int>(static_cast<std::size_t>((w_ + 1) * pens()), 0)};
  }
  int pens() const { return static_cast<int>(pens_.size()); }
  // One row: from `table` (and `erased`, steps that start the row at column 0 with an
  // erase behind them), against `shown` (what the terminal shows of the row now).
  // Returns the table after the row; false in `changed` when the row needs nothing.
  Table Row(int row, const std::vector<ShownCell>& shown, const Table& table,
            const std::vector<std::pair<int, int>>& erased, bool* changed);
  std::string Emit(int step) const;

  const ShownScreen& before_;
  const ShownScreen& after_;
  int w_;
  int h_;
  TerminalClass terminal_;
  StreamState start_;
  SearchOptions options_;
  std::vector<Pen> pens_;
  std::map<std::pair<int, int>, int> penIndex_;
  std::vector<std::vector<int>> sgrCost_;
  std::vector<Step> steps_;
};

void Search::CollectPens(bool wholeScreen) {
  auto add = [&](int fg, int bg) {
    if (penIndex_.count({fg, bg}) != 0) return;
    penIndex_[{fg, bg}] = static_cast<int>(pens_.size());
    pens_.push_back(Pen{fg, bg});
  };
  add(-1, -1);
  add(start_.foreground, start_.background);
  std::vector<int> foregrounds = {-1, start_.foreground};
  std::vector<int> blankBackgrounds;
  for (int row = 0; row < h_; ++row) {
    for (int column = 0; column < w_; ++column) {
      const ShownCell& cell = Target(row, column);
      if (!wholeScreen && LooksSame(cell, Before(row, column))) continue;
      if (Blank(cell)) {
        blankBackgrounds.push_back(cell.background);
      } else {
        add(cell.foreground, cell.background);
        foregrounds.push_back(cell.foreground);
      }
    }
  }
  std::sort(foregrounds.begin(), foregrounds.end());
  foregrounds.erase(std::unique(foregrounds.begin(), foregrounds.end()), foregrounds.end());
  std::sort(blankBackgrounds.begin(), blankBackgrounds.end());
  blankBackgrounds.erase(std::unique(blankBackgrounds.begin(), blankBackgrounds.end()),
                         blankBackgrounds.end());
  // A blank may go in any foreground: the ones the stream may have set already.
  for (int bg : blankBackgrounds) {
    for (int fg : foregrounds) add(fg, bg);
  }
  sgrCost_.assign(pens_.size(), std::vector<int>(pens_.size(), 0));
  for (std::size_t i = 0; i < pens_.size(); ++i) {
    for (std::size_t j = 0; j < pens_.size(); ++j) {
      sgrCost_[i][j] = static_cast<int>(Sgr(pens_[i], pens_[j]).size());
    }
  }
}

Search::Table Search::Row(int row, const std::vector<ShownCell>& shown, const Table& table,
                          const std::vector<std::pair<int, int>>& erased, bool* changed) {
  const int w = w_;
  const int np = pens();
  // The backgrounds an erase to the end of the row may leave: those of its blanks.
  std::vector<int> overlays;
  for (int column = 0; column < w; ++column) {
    const ShownCell& cell = Target(row, column);
    if (!Blank(cell)) continue;
    if (terminal_ == TerminalClass::kSafe && cell.background != -1) continue;
    if (std::find(overlays.begin(), overlays.end(), cell.background) == overlays.end()) {
      overlays.push_back(cell.background);
    }
  }
  const int layers = 1 + static_cast<int>(overlays.size());
  // next[o][i]: the first cell from i on that is wrong in layer o (w: none).
  std::vector<std::vector<int>> next(static_cast<std::size_t>(layers),
                                     std::vector<int>(static_cast<std::size_t>(w + 1), w));
  for (int o = 0; o < layers; ++o) {
    for (int column = w - 1; column >= 0; --column) {
      const ShownCell& cell = Target(row, column);
      const bool right = o == 0 ? LooksSame(cell, shown[static_cast<std::size_t>(column)])
                                : Blank(cell) && cell.background == overlays[o - 1];
      next[o][column] = right ? next[o][column + 1] : column;
    }
  }
  Table out = EmptyTable();
  *changed = next[0][0] < w;
  if (!*changed) return out;
  // Runs of cells that look like the one they start at.
  std::vector<int> blankRun(static_cast<std::size_t>(w + 1), 0);
  std::vector<int> sameRun(static_cast<std::size_t>(w + 1), 0);
  for (int column = w - 1; column >= 0; --column) {
    const ShownCell& cell = Target(row, column);
    const bool last = column + 1 == w;
    if (Blank(cell)) {
      blankRun[column] = 1 + (!last && Blank(Target(row, column + 1)) &&
                                      Target(row, column + 1).background == cell.background
                                  ? blankRun[column + 1]
                                  : 0);
      sameRun[column] = blankRun[column];
    } else {
      const ShownCell* right = last ? nullptr : &Target(row, column + 1);
      const bool same = right != nullptr && !Blank(*right) && right->text == cell.text &&
                        right->foreground == cell.foreground &&
                        right->background == cell.background;
      sameRun[column] = 1 + (same ? sameRun[column + 1] : 0);
    }
  }
  auto at = [&](int o, int column, int pen) {
    return static_cast<std::size_t>((o * (w + 1) + column) * np + pen);
  };
  std::vector<int> arrive(static_cast<std::size_t>(layers * (w + 1) * np), -1);
  std::vector<int> ready(arrive.size(), -1);
  auto finish = [&](int column, int pen, int step) {
    int& slot = out.step[static_cast<std::size_t>(column * np + pen)];
    if (Cost(step) < Cost(slot)) {
      slot = step;
      out.row[static_cast<std::size_t>(column * np + pen)] = row;
    }
  };
  // Into the row: from where each row before ended, to the first wrong cell, to the
  // row's start, or straight down to a column left of the first wrong cell.
  const int first = next[0][0];
  std::vector<int> entries = {first};
  if (first > 0) entries.push_back(0);
  for (int column = 0; column < first; ++column) {
    for (int pen = 0; pen < np; ++pen) {
      if (table.step[static_cast<std::size_t>(column * np + pen)] >= 0) {
        entries.push_back(column);
        break;
      }
    }
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  for (int from = 0; from <= w; ++from) {
    for (int pen = 0; pen < np; ++pen) {
      const std::size_t index = static_cast<std::size_t>(from * np + pen);
      const int step = table.step[index];
      if (step < 0) continue;
      const int fromRow = table.row[index];
      const int fromColumn = from == w ? -1 : from;
      for (int column : entries) {
        const int cost =
            Cost(step) + static_cast<int>(Move(fromColumn, fromRow, column, row).size());
        Relax(arrive[at(0, column, pen)], cost, step, Op::kMove, fromColumn, fromRow, column, row);
      }
    }
  }
  for (const auto& [step, pen] : erased) {
    Relax(arrive[at(0, 0, pen)], Cost(step), step, Op::kStart);
  }
  const bool repeat = terminal_ == TerminalClass::kBackColourRepeat;
  for (int column = 0; column <= w; ++column) {
    for (int o = 0; o < layers; ++o) {
      const std::vector<int>& wrong = next[static_cast<std::size_t>(o)];
      const int hopTo = column < w ? wrong[column] : w;
      const int hop =
          hopTo > column && hopTo < w ? static_cast<int>(Move(column, row, hopTo, row).size()) : 0;
      // Where nothing more is wrong, or a wrap is pending, the row is done; else the
      // cursor may go on to the next wrong cell.
      for (int pen = 0; pen < np; ++pen) {
        const int step = arrive[at(o, column, pen)];
        if (step < 0) continue;
        if (column == w || wrong[column] == w) {
          finish(column, pen, step);
          continue;
        }
        if (hopTo > column) {
          Relax(arrive[at(o, hopTo, pen)], Cost(step) + hop, step, Op::kMove, column, row, hopTo,
                row);
        }
      }
      if (column == w) continue;
      // Colours for what may be done here: the cell's glyph, an erase.
      const ShownCell& cell = Target(row, column);
      for (int to = 0; to < np; ++to) {
        const bool useful =
            Compatible(to, cell) ||
            (o == 0 && EraseBackground(to) != -2 &&
             std::find(overlays.begin(), overlays.end(), EraseBackground(to)) != overlays.end());
        if (!useful) continue;
        int& slot = ready[at(o, column, to)];
        const int here = arrive[at(o, column, to)];
        if (here >= 0) Relax(slot, Cost(here), here, Op::kStart);
        for (int from = 0; from < np; ++from) {
          const int step = arrive[at(o, column, from)];
          if (step < 0 || from == to) continue;
          Relax(slot, Cost(step) + sgrCost_[from][to], step, Op::kSgr, from, to);
        }
      }
      const std::string glyph = Glyph(cell);
      const int glyphCost = static_cast<int>(glyph.size());
      // ECH over the run of blanks from here, then on past it.
      const int run = Blank(cell) ? blankRun[column] : 0;
      const int past = wrong[column + run];
      const int erase = static_cast<int>(Sequence(std::max(run, 1), 'X').size());
      const int pastHop =
          run > 0 && past < w ? static_cast<int>(Move(column, row, past, row).size()) : 0;
      for (int pen = 0; pen < np; ++pen) {
        const int step = ready[at(o, column, pen)];
        if (step < 0) continue;
        const int cost = Cost(step);
        if (Compatible(pen, cell)) {
          Relax(arrive[at(o, column + 1, pen)], cost + glyphCost, step, Op::kWrite, row, column);
          const int most = std::min(sameRun[column] - 1, w - 3 - column);
          if (repeat && most >= 1) {
            int lastWrong = -1;
            for (int i = column + 1; i <= column + most; ++i) {
              if (wrong[i] == i) lastWrong = i;
            }
            for (int n : {most, lastWrong - column}) {
              if (n < 1) continue;
              Relax(arrive[at(o, column + 1 + n, pen)],
                    cost + glyphCost + static_cast<int>(Sequence(n, 'b').size()), step, Op::kRepeat,
                    row, column, n);
            }
          }
        }
        const int fill = EraseBackground(pen);
        if (fill == -2 || !Blank(cell) || cell.background != fill) continue;
        if (past == w) {
          finish(column, pen,
                 Add(Step{cost + erase, step, Op::kErase, static_cast<std::int16_t>(run)}));
        } else {
          Relax(arrive[at(o, past, pen)], cost + erase + pastHop, step, Op::kEraseMove, run, column,
                past, row);
        }
        // EL, after which the rest of the row needs only what is not this blank.
        if (o == 0) {
          const auto found = std::find(overlays.begin(), overlays.end(), fill);
          const int layer = 1 + static_cast<int>(found - overlays.begin());
          Relax(arrive[at(layer, column, pen)], cost + 3, step, Op::kEraseLine);
        }
      }
    }
  }
  return out;
}

std::string Search::Emit(int step) const {
  const Step& s = steps_[static_cast<std::size_t>(step)];
  switch (s.op) {
    case Op::kStart:
      return "";
    case Op::kSgr:
      return Sgr(pens_[static_cast<std::size_t>(s.a)], pens_[static_cast<std::size_t>(s.b)]);
    case Op::kWrite:
      return Glyph(Target(s.a, s.b));
    case Op::kRepeat:
      return Glyph(Target(s.a, s.b)) + Sequence(s.c, 'b');
    case Op::kErase:
      return Sequence(s.a, 'X');
    case Op::kEraseMove:
      return Sequence(s.a, 'X') + Move(s.b, s.d, s.c, s.d);
    case Op::kEraseLine:
      return "\x1b[K";
    case Op::kMove:
      return Move(s.a, s.b, s.c, s.d);
    case Op::kEraseDown:
      return "\x1b[J";
    case Op::kEraseAll:
      return "\x1b[2J";
  }
  return "";
}

FewestStream Search::Run() {
  // The screen erases worth trying: backgrounds of enough blanks that change.
  std::map<int, int> blanks;
  for (int row = 0; row < h_; ++row) {
    for (int column = 0; column < w_; ++column) {
      const ShownCell& cell = Target(row, column);
      if (Blank(cell) && !LooksSame(cell, Before(row, column))) ++blanks[cell.background];
    }
  }
  std::vector<int> fills;
  for (const auto& [bg, count] : blanks) {
    if (count < kEraseScreenCells || !options_.eraseScreen) continue;
    if (terminal_ == TerminalClass::kSafe && bg != -1) continue;
    fills.push_back(bg);
  }
  std::sort(fills.begin(), fills.end(), [&](int a, int b) { return blanks[a] > blanks[b]; });
  if (fills.size() > 2) fills.resize(2);
  CollectPens(!fills.empty());
  const int np = pens();
  const int startPen = penIndex_.at({start_.foreground, start_.background});
  const int startColumn = start_.column < 0 ? w_ : start_.column;
  const int startStep = Add(Step{0, -1, Op::kStart});

  // Layer 0 draws over what the terminal shows; layer 1 + k over a screen erased in
  // background fills[k] at some row above.
  const int modes = 1 + static_cast<int>(fills.size());
  std::vector<Table> tables(static_cast<std::size_t>(modes), EmptyTable());
  tables[0].step[static_cast<std::size_t>(startColumn * np + startPen)] = startStep;
  tables[0].row[static_cast<std::size_t>(startColumn * np + startPen)] = start_.row;
  auto erasePens = [&](int fill) {
    std::vector<int> list;
    for (int pen = 0; pen < np; ++pen) {
      const Pen& p = pens_[static_cast<std::size_t>(pen)];
      if (terminal_ == TerminalClass::kSafe ? p == Pen{} : p.bg == fill) list.push_back(pen);
    }
    return list;
  };
  // The whole screen at once, from where the cursor is.
  for (int m = 1; m < modes; ++m) {
    for (int pen : erasePens(fills[static_cast<std::size_t>(m - 1)])) {
      const int sgr =
          Add(Step{sgrCost_[startPen][pen], startStep, Op::kSgr,
                   static_cast<std::int16_t>(startPen), static_cast<std::int16_t>(pen)});
      const int all = Add(Step{Cost(sgr) + 4, sgr, Op::kEraseAll});
      tables[m].step[static_cast<std::size_t>(startColumn * np + pen)] = all;
      tables[m].row[static_cast<std::size_t>(startColumn * np + pen)] = start_.row;
    }
  }
  for (int row = 0; row < h_; ++row) {
    std::vector<ShownCell> shown(static_cast<std::size_t>(w_));
    for (int column = 0; column < w_; ++column) shown[column] = Before(row, column);
    // An erase from this row's start down, after the rows above were drawn over.
    std::vector<std::vector<std::pair<int, int>>> erased(static_cast<std::size_t>(modes));
    for (int m = 1; m < modes; ++m) {
      const int fill = fills[static_cast<std::size_t>(m - 1)];
      // The cheapest way to the row's start in each colour set.
      std::vector<int> there(static_cast<std::size_t>(np), -1);
      for (int from = 0; from <= w_; ++from) {
        for (int pen = 0; pen < np; ++pen) {
          const std::size_t index = static_cast<std::size_t>(from * np + pen);
          const int step = tables[0].step[index];
          if (step < 0) continue;
          const int fromColumn = from == w_ ? -1 : from;
          const int fromRow = tables[0].row[index];
          const int cost = Cost(step) + static_cast<int>(Move(fromColumn, fromRow, 0, row).size());
          if (cost < Cost(there[static_cast<std::size_t>(pen)])) {
            there[static_cast<std::size_t>(pen)] =
                Add(Step{cost, step, Op::kMove, static_cast<std::int16_t>(fromColumn),
                         static_cast<std::int16_t>(fromRow), 0, static_cast<std::int16_t>(row)});
          }
        }
      }
      for (int pen : erasePens(fill)) {
        int best = -1;
        for (int from = 0; from < np; ++from) {
          const int step = there[static_cast<std::size_t>(from)];
          if (step < 0) continue;
          const int cost = Cost(step) + sgrCost_[from][pen];
          if (best < 0 || cost < Cost(best)) {
            best = from == pen ? step
                               : Add(Step{cost, step, Op::kSgr, static_cast<std::int16_t>(from),
                                          static_cast<std::int16_t>(pen)});
          }
        }
        if (best < 0) continue;
        erased[static_cast<std::size_t>(m)].push_back(
            {Add(Step{Cost(best) + 3, best, Op::kEraseDown}), pen});
      }
    }
    for (int m = 0; m < modes; ++m) {
      std::vector<ShownCell> now = shown;
      if (m > 0) {
        for (ShownCell& cell : now)
          cell = ShownCell{"", -1, fills[static_cast<std::size_t>(m - 1)]};
      }
      bool changed = false;
      Table after = Row(row, now, tables[static_cast<std::size_t>(m)],
                        erased[static_cast<std::size_t>(m)], &changed);
      if (changed) {
        tables[static_cast<std::size_t>(m)] = std::move(after);
        continue;
      }
      // Nothing to draw: the erase, if any, leaves the cursor at the row's start.
      Table& table = tables[static_cast<std::size_t>(m)];
      for (const auto& [step, pen] : erased[static_cast<std::size_t>(m)]) {
        const std::size_t index = static_cast<std::size_t>(pen);
        if (Cost(step) < Cost(table.step[index])) {
          table.step[index] = step;
          table.row[index] = row;
        }
      }
    }
  }
  int best = -1;
  StreamState end;
  for (int m = 0; m < modes; ++m) {
    for (int column = 0; column <= w_; ++column) {
      for (int pen = 0; pen < np; ++pen) {
        const std::size_t index = static_cast<std::size_t>(column * np + pen);
        const int step = tables[static_cast<std::size_t>(m)].step[index];
        if (step < 0 || (best >= 0 && Cost(step) >= Cost(best))) continue;
        best = step;
        end.column = column == w_ ? -1 : column;
        end.row = tables[static_cast<std::size_t>(m)].row[index];
        end.foreground = pens_[static_cast<std::size_t>(pen)].fg;
        end.background = pens_[static_cast<std::size_t>(pen)].bg;
      }
    }
  }
  FewestStream stream;
  stream.cost = static_cast<std::size_t>(Cost(best));
  stream.end = end;
  std::vector<int> path;
  for (int step = best; step >= 0; step = steps_[static_cast<std::size_t>(step)].pred) {
    path.push_back(step);
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) stream.bytes += Emit(*it);
  // The cursor where the player sees it: shown or hidden as after, and in its place.
  std::string cursor;
  if (after_.cursorVisible != before_.cursorVisible) {
    cursor = after_.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
  }
  if (after_.cursorVisible || options_.placeHiddenCursor) {
    cursor += Move(end.column, end.row, after_.cursorColumn, after_.cursorRow);
    stream.end.column = after_.cursorColumn;
    stream.end.row = after_.cursorRow;
  }
  stream.bytes += cursor;
  stream.cost += cursor.size();
  return stream;
}

}  // namespace

bool LooksSame(const ShownCell& a, const ShownCell& b) {
  if (Blank(a) && Blank(b)) return a.background == b.background;
  return a.text == b.text && a.foreground == b.foreground && a.background == b.background;
}

ShownScreen FreshScreen(int columns, int rows) {
  ShownScreen screen;
  screen.cells.resize(static_cast<std::size_t>(columns * rows));
  return screen;
}

FewestStream FewestBytes(const ShownScreen& before, const ShownScreen& after, int columns, int rows,
                         TerminalClass terminal, const StreamState& start,
                         const SearchOptions& options) {
  return Search(before, after, columns, rows, terminal, start, options).Run();
}

}  // namespace bench
