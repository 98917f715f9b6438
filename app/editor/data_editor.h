#pragma once
// TTessarel: the data editor of the I2C and SPI pages. A thin painting and
// input widget over a ByteBuffer (the bytes), an EditorLayout (where things
// are drawn) and an EditorCursor (what keys and the mouse do); it paints only
// the rows that are visible, so its cost does not grow with the buffer.

#include <QAbstractScrollArea>
#include <cstdint>

#include "editor/byte_buffer.h"
#include "editor/editor_cursor.h"
#include "editor/editor_layout.h"

class TTessarel : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TTessarel(QWidget* owner = nullptr);

  // The four operations the pages rely on.
  std::uint32_t GetBufSize() const;
  // The editor's own contiguous buffer; valid until the editor next changes.
  std::uint8_t* GetBuf();
  // Inserts `length` bytes at byte `position` (the size appends, 0 puts
  // them in front); a position past the end appends, a length of 0 or less
  // inserts nothing.
  void InsertBuf(std::uint32_t position, const std::uint8_t* data, std::int32_t length);
  void Clear();

  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return cursor_.ReadOnly; }

  const ByteBuffer& Buffer() const { return buffer_; }
  const EditorCursor& Cursor() const { return cursor_; }
  const EditorLayout& Layout() const { return layout_; }
  // The row shown at the top of the viewport.
  std::size_t FirstRow() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void BufferChanged();
  void UpdateScrollBars();
  void EnsureCursorVisible();
  void CopyToClipboard() const;
  void PasteFromClipboard();

  ByteBuffer buffer_;
  EditorCursor cursor_;
  EditorLayout layout_;
};
