#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tavel::testing {

// A terminal as far as the status lines need one: a grid of a given width
// that grows downward without limit, a cursor, printable UTF-8 code points one
// column each with automatic wrap at the last column (xterm's delayed wrap),
// '\r', '\n' as a tty sends it (to the start of the next row), ESC[<n>A,
// ESC[K / ESC[1K / ESC[2K and ESC[J. Any other byte or escape throws
// std::runtime_error, so a test fails on what the model cannot judge.
class TerminalModel {
 public:
  explicit TerminalModel(int columns);

  void Write(std::string_view bytes);
  // A new width: rows rewrap as most terminals do now (VTE, Konsole, kitty,
  // Windows' console): a line that wrapped is one line again, cut anew at the
  // new width, and the cursor stays after the same text.
  void Resize(int columns);

  int Columns() const { return columns_; }
  // Every row from the top, trailing blanks dropped.
  std::vector<std::string> Rows() const;
  // The rows joined where one wrapped onto the next; the empty ones left out.
  std::vector<std::string> Lines() const;

 private:
  struct Row {
    std::vector<std::string> cells;  // one code point each, empty when blank
    bool wrapped = false;            // text ran on into the next row
  };
  void Take(const std::string& unit);
  void Escape(const std::string& parameter, char command);
  void Print(const std::string& codePoint);
  Row& At(std::size_t row);

  int columns_;
  std::vector<Row> rows_;
  std::size_t row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;  // the last column written: the next code point wraps
  std::string partial_;       // an escape or code point split between writes
};

// A program's stream onto the terminal: it holds what is written until
// flushed, as std::cout does, so output that is not flushed before another
// stream writes shows up out of order.
class TerminalStream : public std::ostream {
 public:
  explicit TerminalStream(TerminalModel& terminal);

 private:
  class Buffer : public std::stringbuf {
   public:
    explicit Buffer(TerminalModel& terminal) : terminal_(terminal) {}
    int sync() override;

   private:
    TerminalModel& terminal_;
  };
  Buffer buffer_;
};

}  // namespace tavel::testing
