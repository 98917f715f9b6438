#include "dialogs/adapter_picture.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>

QPixmap DrawAdapterPicture(const QSize& size) {
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal w = size.width();
  const qreal h = size.height();

  // The USB plug leaves the board on the left.
  const QRectF plug(0.02 * w, 0.38 * h, 0.20 * w, 0.24 * h);
  painter.setPen(QPen(QColor(0x70, 0x70, 0x78), 1));
  painter.setBrush(QColor(0xC8, 0xCC, 0xD4));
  painter.drawRect(plug);
  painter.setBrush(QColor(0x50, 0x54, 0x5C));
  for (qreal y : {0.44, 0.52})
    painter.drawRect(QRectF(plug.left() + 0.04 * w, y * h, 0.05 * w, 0.04 * h));

  // The board.
  const QRectF board(0.20 * w, 0.12 * h, 0.76 * w, 0.76 * h);
  painter.setPen(QPen(QColor(0x0E, 0x3E, 0x34), 1.5));
  painter.setBrush(QColor(0x1F, 0x7A, 0x62));
  painter.drawRoundedRect(board, 0.06 * w, 0.06 * w);

  // Traces from the plug to the chip and from the chip to the header.
  painter.setPen(QPen(QColor(0x9C, 0xD8, 0xB8), 1));
  for (qreal y : {0.42, 0.50, 0.58})
    painter.drawLine(QPointF(0.22 * w, y * h), QPointF(0.38 * w, y * h));
  for (qreal y : {0.30, 0.42, 0.58, 0.70})
    painter.drawLine(QPointF(0.64 * w, y * h), QPointF(0.80 * w, y * h));

  // The controller chip with its legs.
  const QRectF chip(0.38 * w, 0.30 * h, 0.26 * w, 0.40 * h);
  painter.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
  for (int leg = 0; leg < 5; ++leg) {
    const qreal y = chip.top() + (leg + 0.5) * chip.height() / 5;
    painter.drawLine(QPointF(chip.left() - 0.03 * w, y), QPointF(chip.left(), y));
    painter.drawLine(QPointF(chip.right(), y), QPointF(chip.right() + 0.03 * w, y));
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x22, 0x22, 0x26));
  painter.drawRect(chip);
  painter.setBrush(QColor(0x55, 0x55, 0x5A));
  painter.drawEllipse(QPointF(chip.left() + 0.04 * w, chip.top() + 0.05 * h), 0.015 * w, 0.015 * w);

  // The status light.
  painter.setBrush(QColor(0xFF, 0xC4, 0x30));
  painter.drawEllipse(QPointF(0.30 * w, 0.22 * h), 0.03 * w, 0.03 * w);

  // The pin header: two rows of five pins.
  const QRectF header(0.80 * w, 0.20 * h, 0.12 * w, 0.60 * h);
  painter.setBrush(QColor(0x18, 0x18, 0x18));
  painter.drawRect(header);
  painter.setBrush(QColor(0xE0, 0xB8, 0x50));
  const qreal pin = 0.035 * w;
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 2; ++column)
      painter.drawRect(QRectF(header.left() + (column + 0.5) * header.width() / 2 - pin / 2,
                              header.top() + (row + 0.5) * header.height() / 5 - pin / 2, pin,
                              pin));

  // The name on the chip, where the picture is large enough to read it.
  if (h >= 48) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(static_cast<int>(0.08 * h));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xE8, 0xE8, 0xE8));
    painter.drawText(chip, Qt::AlignCenter, QStringLiteral("PLOVIX"));
  }
  return picture;
}
