/*
 * Parses the hexadecimal text of a command box into bytes and a memory address, leaving it to
 * callers to refuse odd or empty text.
 */
#include "pages/page_controls.h"

#include <QByteArray>

#include "text/text_helpers.h"

CommandBytes ReadCommandBox(const QLineEdit* box) {
  const QByteArray text = box->text().toLatin1();
  CommandBytes command;
  command.even = text.size() % 2 == 0;
  command.empty = text.isEmpty();
  // The extra byte keeps the output pointer valid for an empty text.
  command.bytes.resize(static_cast<std::size_t>(text.size()) / 2 + 1);
  const std::uint32_t n =
      HexToBytes(text.constData(), static_cast<std::uint32_t>(text.size()), command.bytes.data());
  command.bytes.resize(n);
  command.memoryAddress = BytesToUInt(command.bytes.data(), n);
  return command;
}
