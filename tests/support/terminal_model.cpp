/*
 * Emulates a small terminal screen so that tests can check what the tool drew. Write buffers bytes
 * across calls and hands each complete unit to Take: a character, CR, LF or an ESC[ sequence.
 * Print places characters with a deferred wrap that marks rows as wrapped, Escape handles
 * cursor-up and erasing, and Resize reflows wrapped rows to a new width. Rows and Lines read the
 * screen back, and any input the model does not know throws. TerminalStream lets a test write
 * through an ostream, sending what was buffered to Write on each flush.
 */
#include "tests/support/terminal_model.h"

#include <algorithm>
#include <stdexcept>

namespace tavel::testing {
namespace {

// The length of a UTF-8 sequence by its first byte; 0 when it cannot start one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // Continuation bytes 0x80..0xBF and bytes 0xF8 and above start no sequence.
  return 0;
}

std::string Shown(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) text += cell.empty() ? " " : cell;
  // Empty cells show as spaces and trailing spaces are trimmed; an all-blank row gives npos + 1,
  // which wraps to 0, so the result is "".
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

// Makes row 0 exist, so the cursor always points at a row.
TerminalModel::TerminalModel(int columns) : columns_(columns) { At(0); }

TerminalModel::Row& TerminalModel::At(std::size_t row) {
  while (rows_.size() <= row) rows_.push_back({std::vector<std::string>(static_cast<std::size_t>(columns_))});
  return rows_[row];
}

void TerminalModel::Write(std::string_view bytes) {
  partial_ += bytes;
  std::size_t at = 0;
  while (at < partial_.size()) {
    const auto lead = static_cast<unsigned char>(partial_[at]);
    std::size_t length = SequenceLength(lead);
    if (lead == 0x1B) {
      // A lone ESC at the end waits for more bytes.
      if (at + 1 == partial_.size()) break;
      if (partial_[at + 1] != '[')
        throw std::runtime_error("unknown escape ESC " + partial_.substr(at + 1, 1));
      // The sequence runs through the first byte that is neither a digit nor ';', its command;
      // "\x1b[12A" is five bytes long.
      const std::size_t end = partial_.find_first_not_of("0123456789;", at + 2);
      // A sequence still missing its command byte is kept for the next Write, so "\x1b[2" then "K"
      // forms ESC[2K.
      if (end == std::string::npos) break;
      length = end + 1 - at;
    } else if (length == 0) {
      throw std::runtime_error("a byte that starts no UTF-8 sequence");
    }
    // A multi-byte character cut off at the end also waits in partial_.
    if (at + length > partial_.size()) break;
    Take(partial_.substr(at, length));
    at += length;
  }
  // Drops only what was taken, keeping any incomplete tail.
  partial_.erase(0, at);
}

void TerminalModel::Take(const std::string& unit) {
  const char first = unit[0];
  // Passes the text between "ESC[" and the command byte, for example "12" and 'A'.
  if (first == '\x1b') return Escape(unit.substr(2, unit.size() - 3), unit.back());
  if (first == '\r') {
    column_ = 0;
    wrapPending_ = false;
    return;
  }
  if (first == '\n') {
    // LF also returns to column 0 and makes the new row exist.
    At(++row_);
    column_ = 0;
    wrapPending_ = false;
    return;
  }
  // Every other control byte, tab and backspace among them, throws.
  if (static_cast<unsigned char>(first) < 0x20 || first == 0x7F) {
    throw std::runtime_error("unknown control byte " + std::to_string(static_cast<int>(first)));
  }
  for (std::size_t i = 1; i < unit.size(); ++i) {
    if ((static_cast<unsigned char>(unit[i]) & 0xC0) != 0x80) throw std::runtime_error("broken UTF-8");
  }
  Print(unit);
}

void TerminalModel::Print(const std::string& codePoint) {
  // The wrap happens only when another character follows, and that is when the full row is marked
  // wrapped; CR or LF cancels it.
  if (wrapPending_) {
    At(row_).wrapped = true;
    At(++row_);
    column_ = 0;
    wrapPending_ = false;
  }
  At(row_).cells[static_cast<std::size_t>(column_)] = codePoint;
  // With 4 columns, "abcde" fills row 0 with "abcd", which ends up wrapped, and puts "e" at row 1,
  // column 0.
  if (column_ == columns_ - 1) {
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

void TerminalModel::Escape(const std::string& parameter, char command) {
  if (parameter.find(';') != std::string::npos)
    throw std::runtime_error("unknown escape ESC[" + parameter + command);
  // An empty parameter counts as 0.
  const int n = parameter.empty() ? 0 : std::stoi(parameter);
  Row& row = At(row_);
  const auto cursor = row.cells.begin() + column_;
  // Cleared before the command runs, even for one that then throws.
  wrapPending_ = false;
  if (command == 'A') {
    // Moves up n rows, at least one, and stops at row 0.
    row_ -= std::min<std::size_t>(row_, static_cast<std::size_t>(std::max(n, 1)));
  } else if (command == 'K' && n == 0) {
    std::fill(cursor, row.cells.end(), std::string());
    row.wrapped = false;
  } else if (command == 'K' && n == 1) {
    // Clears through the cursor's cell but keeps the wrapped mark.
    std::fill(row.cells.begin(), cursor + 1, std::string());
  } else if (command == 'K' && n == 2) {
    std::fill(row.cells.begin(), row.cells.end(), std::string());
    row.wrapped = false;
  } else if (command == 'J' && n == 0) {
    std::fill(cursor, row.cells.end(), std::string());
    row.wrapped = false;
    // Erases to the end of the screen by dropping every row below the cursor.
    rows_.resize(row_ + 1);
  } else {
    throw std::runtime_error("unknown escape ESC[" + parameter + command);
  }
}

void TerminalModel::Resize(int columns) {
  const auto width = static_cast<std::size_t>(columns);
  std::vector<Row> rows;
  std::size_t cursorRow = 0;
  int cursorColumn = 0;
  for (std::size_t first = 0; first < rows_.size();) {
    std::size_t last = first;
    while (rows_[last].wrapped && last + 1 < rows_.size()) ++last;
    std::vector<std::string> text;
    for (std::size_t r = first; r <= last; ++r)
      text.insert(text.end(), rows_[r].cells.begin(), rows_[r].cells.end());
    while (!text.empty() && text.back().empty()) text.pop_back();
    std::size_t needed = std::max<std::size_t>(1, (text.size() + width - 1) / width);
    if (row_ >= first && row_ <= last) {
      // The cursor keeps its place in the logical line. With old width 4, row 1, column 2, the
      // offset is 6, so at width 3 it lands at row 2, column 0, and `needed` grows to 3.
      const std::size_t offset = (row_ - first) * static_cast<std::size_t>(columns_) + column_;
      needed = std::max(needed, offset / width + 1);
      cursorRow = rows.size() + offset / width;
      cursorColumn = static_cast<int>(offset % width);
    }
    // Pads with empty cells to whole rows.
    text.resize(needed * width);
    for (std::size_t r = 0; r < needed; ++r) {
      const auto begin = text.begin() + static_cast<std::ptrdiff_t>(r * width);
      // Every new row in a run but the last is marked wrapped.
      rows.push_back({std::vector<std::string>(begin, begin + columns), r + 1 < needed});
    }
    first = last + 1;
  }
  rows_ = std::move(rows);
  columns_ = columns;
  row_ = cursorRow;
  column_ = cursorColumn;
  // A pending wrap is dropped, since the cursor was placed from its offset.
  wrapPending_ = false;
}

std::vector<std::string> TerminalModel::Rows() const {
  std::vector<std::string> rows;
  // One entry per screen row, blank rows included.
  for (const Row& row : rows_) rows.push_back(Shown(row.cells));
  return rows;
}

std::vector<std::string> TerminalModel::Lines() const {
  std::vector<std::string> lines;
  std::vector<std::string> cells;
  for (const Row& row : rows_) {
    cells.insert(cells.end(), row.cells.begin(), row.cells.end());
    // A wrapped row continues into the next one before the joined text is shown.
    if (row.wrapped) continue;
    // Blank logical lines are left out.
    if (const std::string line = Shown(cells); !line.empty()) lines.push_back(line);
    cells.clear();
  }
  // Flushes a run whose final row is still marked wrapped.
  if (const std::string line = Shown(cells); !line.empty()) lines.push_back(line);
  return lines;
}

// The std::ostream base is built before buffer_, so it starts with no buffer and gets buffer_ once
// that exists.
TerminalStream::TerminalStream(TerminalModel& terminal) : std::ostream(nullptr), buffer_(terminal) {
  rdbuf(&buffer_);
}

int TerminalStream::Buffer::sync() {
  // The model keeps incomplete sequences across flushes, so a flush in the middle of one is
  // harmless.
  terminal_.Write(str());
  str(std::string());
  return 0;
}

}  // namespace tavel::testing
