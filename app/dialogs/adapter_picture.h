#pragma once
// The About dialog's picture, drawn here: the adapter's board with its USB
// plug, controller chip, status light and pin header, on a clear background.

#include <QPixmap>
#include <QSize>

QPixmap DrawAdapterPicture(const QSize& size);
