#include "editor/data_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "text/text_helpers.h"

namespace {

// A fixed-pitch font whose characters advance by a whole number of pixels,
// so that a row drawn as one string lines up with the layout's cells.
QFont EditorFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(8);
  // The spacing rounds each advance up to a whole pixel: an advance of 6.6 gets 0.4 more and
  // becomes 7. Otherwise the error would add up along the row and the highlight would miss its
  // digits.
  const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
  font.setLetterSpacing(QFont::AbsoluteSpacing, std::ceil(advance) - advance);
  return font;
}

// Whole-pixel metrics are exact here only because EditorFont has already rounded the advance.
EditorLayout LayoutFor(const QFont& font) {
  const QFontMetrics metrics(font);
  return EditorLayout(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height());
}

// One row's text: the offset, the 16 hex cells and the characters.
QString RowText(const ByteBuffer& buffer, std::size_t row) {
  constexpr int kRow = EditorLayout::kBytesPerRow;
  const std::size_t first = row * kRow;
  const std::size_t count =
      std::min<std::size_t>(kRow, buffer.Size() - std::min(first, buffer.Size()));
  char text[EditorLayout::kOffsetCells + EditorLayout::kGapAfterOffset +
            kRow * EditorLayout::kCellsPerHexByte + EditorLayout::kGapAfterHex + kRow];
  std::fill(std::begin(text), std::end(text), ' ');
  const std::uint64_t offset = first;
  for (int i = 0; i < EditorLayout::kOffsetCells; ++i)
    text[EditorLayout::kOffsetCells - 1 - i] = kHexDigits[(offset >> (4 * i)) & 0xF];
  char* hex = text + EditorLayout::kOffsetCells + EditorLayout::kGapAfterOffset;
  char* chars = hex + kRow * EditorLayout::kCellsPerHexByte + EditorLayout::kGapAfterHex;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = buffer.At(first + i);
    hex[i * EditorLayout::kCellsPerHexByte] = kHexDigits[byte >> 4];
    hex[i * EditorLayout::kCellsPerHexByte + 1] = kHexDigits[byte & 0xF];
    chars[i] = (byte >= 0x20 && byte < 0x7F) ? char(byte) : '.';
  }
  return QString::fromLatin1(text, sizeof text);
}

}  // namespace

// buffer_ is declared before cursor_ and therefore exists when the cursor is built on it. The
// layout is measured from the same font that is then set for drawing; if they differed, clicks and
// highlights would miss the text.
TTessarel::TTessarel(QWidget* owner)
    : QAbstractScrollArea(owner), cursor_(buffer_), layout_(LayoutFor(EditorFont())) {
  setFont(EditorFont());
  // A painter opened on the viewport takes the viewport's font, so it is set there too.
  viewport()->setFont(EditorFont());
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  // A bar that is always present keeps the viewport's width from changing as the buffer grows.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  UpdateScrollBars();
}

std::uint32_t TTessarel::GetBufSize() const { return std::uint32_t(buffer_.Size()); }

std::uint8_t* TTessarel::GetBuf() { return buffer_.Data(); }

void TTessarel::InsertBuf(std::uint32_t position, const std::uint8_t* data, std::int32_t length) {
  // Tested while still signed: a negative length would become a huge count in the cast below.
  if (length <= 0 || data == nullptr) return;
  buffer_.Insert(position, data, std::size_t(length));
  // The cursor keeps its index, not its byte: after 4 bytes are inserted at 0, a cursor at 10
  // stands on the byte that was at 6.
  BufferChanged();
}

void TTessarel::Clear() {
  buffer_.Clear();
  cursor_.MoveTo(0, false);
  BufferChanged();
}

// Only edits through the cursor are held back; InsertBuf and Clear still work, so a page can fill
// a read-only editor.
void TTessarel::SetReadOnly(bool readOnly) { cursor_.ReadOnly = readOnly; }

std::size_t TTessarel::FirstRow() const {
  return std::size_t(std::max(0, verticalScrollBar()->value()));
}

void TTessarel::BufferChanged() {
  // Clamping comes first, since painting and scrolling both rely on a cursor within the buffer.
  cursor_.Clamp();
  UpdateScrollBars();
  viewport()->update();
}

void TTessarel::UpdateScrollBars() {
  const std::size_t rows = EditorLayout::RowCount(buffer_.Size());
  const int visible = layout_.VisibleRows(viewport()->height());
  // The largest value is the top row that still fills the view: 100 rows with 20 visible give 80.
  // The comparison avoids an unsigned wrap when all rows fit.
  const std::size_t maximum = rows > std::size_t(visible) ? rows - std::size_t(visible) : 0;
  verticalScrollBar()->setRange(0, int(std::min<std::size_t>(maximum, std::size_t(INT32_MAX))));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  // This bar counts pixels, whereas the vertical one counts rows.
  horizontalScrollBar()->setRange(0, std::max(0, layout_.ContentWidth() - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(layout_.CellWidth());
}

// Scrolls by the least amount that shows the cursor's row. With 20 rows visible from row 0, a
// cursor on row 25 sets the top to 6, making 25 the last visible row.
void TTessarel::EnsureCursorVisible() {
  const std::size_t row = EditorLayout::RowOf(cursor_.Position());
  const std::size_t first = FirstRow();
  const int visible = layout_.VisibleRows(viewport()->height());
  if (row < first)
    verticalScrollBar()->setValue(int(row));
  else if (row >= first + std::size_t(visible))
    verticalScrollBar()->setValue(int(row - std::size_t(visible) + 1));
}

void TTessarel::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.translate(-horizontalScrollBar()->value(), 0);
  const QPalette& colours = palette();
  const std::size_t first = FirstRow();
  std::size_t begin = 0;
  std::size_t end = 0;
  layout_.PaintedRows(first, viewport()->height(), buffer_.Size(), begin, end);
  const int ascent = painter.fontMetrics().ascent();
  const int cell = layout_.CellWidth();
  const int rowHeight = layout_.RowHeight();
  const bool selection = cursor_.HasSelection();
  const std::size_t selectionBegin = cursor_.SelectionBegin();
  const std::size_t selectionEnd = cursor_.SelectionEnd();

  // The offset column's band, then the visible rows.
  painter.fillRect(QRect(0, 0, layout_.HexX(0) - cell, viewport()->height()),
                   colours.alternateBase());
  for (std::size_t row = begin; row < end; ++row) {
    const int y = layout_.RowY(row, first);
    const QString text = RowText(buffer_, row);
    painter.setPen(colours.text().color());
    painter.drawText(layout_.OffsetX(), y + ascent, text);
    if (selection) {
      // Selected cells: highlighted background, the same text in the highlight's colour.
      const std::size_t rowFirst = row * EditorLayout::kBytesPerRow;
      const std::size_t from = std::max(selectionBegin, rowFirst);
      const std::size_t to = std::min(selectionEnd, rowFirst + EditorLayout::kBytesPerRow);
      if (from < to) {
        const int a = EditorLayout::ColumnOf(from);
        const int b = int(to - rowFirst);
        const QRect cells[2] = {
            QRect(layout_.HexX(a), y, layout_.HexX(b) - layout_.HexX(a) - cell, rowHeight),
            QRect(layout_.CharX(a), y, (b - a) * cell, rowHeight)};
        painter.setPen(colours.highlightedText().color());
        for (const QRect& rect : cells) {
          painter.save();
          painter.setClipRect(rect);
          painter.fillRect(rect, colours.highlight());
          painter.drawText(layout_.OffsetX(), y + ascent, text);
          painter.restore();
        }
      }
    }
  }

  // The cursor: a bar in the active area, a frame in the other one.
  if (hasFocus()) {
    const std::size_t position = cursor_.Position();
    const int y = layout_.RowY(EditorLayout::RowOf(position), first);
    const int column = EditorLayout::ColumnOf(position);
    const int hexX = layout_.HexX(column, cursor_.Nibble());
    const int charX = layout_.CharX(column);
    painter.setPen(colours.text().color());
    if (cursor_.Area() == EditorArea::kHex) {
      painter.fillRect(QRect(hexX, y + rowHeight - 2, cell, 2), colours.text());
      painter.drawRect(QRect(charX, y, cell - 1, rowHeight - 1));
    } else {
      painter.fillRect(QRect(charX, y + rowHeight - 2, cell, 2), colours.text());
      painter.drawRect(QRect(layout_.HexX(column), y, 2 * cell - 1, rowHeight - 1));
    }
  }
}

void TTessarel::keyPressEvent(QKeyEvent* event) {
  const bool select = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  bool changed = false;
  bool handled = true;
  if (event->matches(QKeySequence::Copy)) {
    CopyToClipboard();
  } else if (event->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
    return;
  } else if (event->matches(QKeySequence::Cut)) {
    CopyToClipboard();
    changed = cursor_.HasSelection() && cursor_.DeleteForward();
  } else if (event->matches(QKeySequence::SelectAll)) {
    cursor_.SelectAll();
  } else {
    switch (event->key()) {
      case Qt::Key_Left:
        cursor_.Left(select);
        break;
      case Qt::Key_Right:
        cursor_.Right(select);
        break;
      case Qt::Key_Up:
        cursor_.Up(select);
        break;
      case Qt::Key_Down:
        cursor_.Down(select);
        break;
      case Qt::Key_PageUp:
        cursor_.PageUp(layout_.VisibleRows(viewport()->height()), select);
        break;
      case Qt::Key_PageDown:
        cursor_.PageDown(layout_.VisibleRows(viewport()->height()), select);
        break;
      case Qt::Key_Home:
        control ? cursor_.BufferStart(select) : cursor_.RowStart(select);
        break;
      case Qt::Key_End:
        control ? cursor_.BufferEnd(select) : cursor_.RowEnd(select);
        break;
      case Qt::Key_Insert:
        cursor_.InsertMode = !cursor_.InsertMode;
        break;
      case Qt::Key_Delete:
        changed = cursor_.DeleteForward();
        break;
      case Qt::Key_Backspace:
        changed = cursor_.DeleteBackward();
        break;
      default: {
        const QString text = event->text();
        handled = false;
        if (text.size() == 1 && !control) {
          const char16_t c = text.front().unicode();
          if (cursor_.Area() == EditorArea::kHex) {
            const int value = HexDigitValue(c);
            handled = value >= 0;
            changed = handled && cursor_.TypeHexDigit(value);
          } else if (c >= 0x20 && c < 0x7F) {
            handled = true;
            changed = cursor_.TypeCharacter(std::uint8_t(c));
          }
        }
      }
    }
  }
  if (!handled) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
  if (changed) UpdateScrollBars();
  EnsureCursorVisible();
  viewport()->update();
}

void TTessarel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const EditorHit hit = layout_.HitTest(point.x() + horizontalScrollBar()->value(), point.y(),
                                        FirstRow(), buffer_.Size());
  const bool select = event->modifiers() & Qt::ShiftModifier;
  // The area is set before MoveTo, which uses it to decide whether the clicked digit counts. With
  // Shift the area stays, so a selection can be extended from either column.
  if (!select) cursor_.SetArea(hit.area);
  cursor_.MoveTo(hit.position, select, hit.nibble);
  viewport()->update();
}

void TTessarel::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  const EditorHit hit = layout_.HitTest(point.x() + horizontalScrollBar()->value(), point.y(),
                                        FirstRow(), buffer_.Size());
  // Dragging selects whole bytes, up to and including the one under the mouse.
  const std::size_t end = hit.position < buffer_.Size() && hit.position >= cursor_.SelectionBegin()
                              ? hit.position + 1
                              : hit.position;
  // The selection's end is exclusive: a drag from byte 4 forward to byte 7 puts the cursor at 8
  // and selects 4 to 7. The anchor stays where the press left it.
  cursor_.MoveTo(end, true);
  EnsureCursorVisible();
  viewport()->update();
}

void TTessarel::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Both ranges depend on the viewport's size, so they are worked out again after each resize.
  UpdateScrollBars();
}

// The cursor is drawn only with focus, so gaining or losing it needs a repaint.
void TTessarel::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TTessarel::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TTessarel::CopyToClipboard() const {
  // With nothing selected the clipboard keeps its content.
  if (cursor_.HasSelection())
    QApplication::clipboard()->setText(QString::fromLatin1(cursor_.CopyText()));
}

void TTessarel::PasteFromClipboard() {
  // The view passed to Paste points into this array, which has to live through the call.
  // Characters outside Latin-1 become '?', which the hex parser rejects.
  const QByteArray text = QApplication::clipboard()->text().toLatin1();
  if (cursor_.Paste(std::string_view(text.constData(), std::size_t(text.size())))) {
    UpdateScrollBars();
    EnsureCursorVisible();
    viewport()->update();
  }
}
